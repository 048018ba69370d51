import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Controls
import Corvane.Style
import TovStartup

// Corrects the credentials of a failed task. Every field is filled from the application's
// set at each opening and all nine values go back on OK, whichever group was shown; nothing
// is validated here, a wrong value comes back as the task's renewed error.
CRV_Dialog {
    id: dialog

    property int type: CredentialType.none

    readonly property CRV_TextField urlField: urlBlock.field
    readonly property CRV_TextField userField: userBlock.field
    readonly property CRV_TextField passwordField: passwordBlock.field
    readonly property CRV_TextField serverIpField: serverIpBlock.field
    readonly property CRV_TextField businessIdField: businessIdBlock.field
    readonly property CRV_TextField shareUrlField: shareUrlBlock.field
    readonly property CRV_TextField shareUserField: shareUserBlock.field
    readonly property CRV_TextField sharePasswordField: sharePasswordBlock.field

    signal submitted(var credentials)

    // Header and footer with their margins, then 46 per field block, 18 per check box and
    // the group's spacing between them.
    function calculateDialogHeight() {
        const base = 2 * Theme.spacingXXL + 60 + 50
        const field = 46
        const checkBox = 18
        switch (type) {
        case CredentialType.corvane:
        case CredentialType.drivers:
            return base + 3 * field + checkBox + 3 * Theme.spacingL
        case CredentialType.msc:
            return base + 2 * field + Theme.spacingL
        default:
            return 400
        }
    }

    function titleFor(kind) {
        switch (kind) {
        case CredentialType.corvane: return qsTr("Corvane Management Portal details")
        case CredentialType.msc: return qsTr("MDOS Smart Client details")
        case CredentialType.drivers: return qsTr("Driver capture details")
        default: return qsTr("Enter credentials")
        }
    }

    function fill(credentials) {
        urlField.text = credentials.cmcUrl
        userField.text = credentials.cmcUsername
        passwordField.text = credentials.cmcPassword
        validateCertCheckBox.checked = credentials.cmcValidateCert
        shareUrlField.text = credentials.driversPath
        shareUserField.text = credentials.driversShareUser
        sharePasswordField.text = credentials.driversSharePassword
        serverIpField.text = credentials.mscServerIp
        businessIdField.text = credentials.mscBusinessId
        includeShareCredentialsCheckBox.checked = shareUserField.text !== ""
    }

    function collect() {
        const included = includeShareCredentialsCheckBox.checked
        return {
            cmcUrl: urlField.text,
            cmcUsername: userField.text,
            cmcPassword: passwordField.text,
            cmcValidateCert: validateCertCheckBox.checked,
            driversPath: shareUrlField.text,
            driversShareUser: included ? shareUserField.text : "",
            driversSharePassword: included ? sharePasswordField.text : "",
            mscServerIp: serverIpField.text,
            mscBusinessId: businessIdField.text
        }
    }

    width: 450
    height: calculateDialogHeight()
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    closePolicy: Popup.NoAutoClose

    onAboutToShow: title = titleFor(type)
    onOpened: fill(app.configuredCredentials)
    onAccepted: submitted(collect())

    footer: CRV_DialogButtonBox {
        standardButtons: dialog.standardButtons
        onButtonClicked: text => dialog.buttonClicked(text)

        delegate: CRV_Button {
            style: DialogButtonBox.buttonRole === DialogButtonBox.AcceptRole ? CRV_Button.Primary : CRV_Button.Secondary
            height: implicitHeight
            width: Math.max(80, Math.min(140, implicitWidth))
        }
    }

    // A label above its field, indented when it belongs to a check box above it.
    component FieldBlock: Item {
        property alias label: label.text
        property alias field: field
        property real indent: 0

        Layout.fillWidth: true
        implicitHeight: field.height + label.height + Theme.spacingS

        CRV_Label {
            id: label
            x: parent.indent
            anchors.bottom: field.top
            anchors.bottomMargin: Theme.spacingS
            font.pixelSize: Theme.fontSizeM
        }

        CRV_TextField {
            id: field
            x: parent.indent
            anchors.bottom: parent.bottom
            width: parent.width - parent.indent
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        ColumnLayout {
            objectName: "corvaneGroup"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXXL
            spacing: Theme.spacingL
            visible: dialog.type === CredentialType.corvane

            FieldBlock {
                id: urlBlock
                field.objectName: "urlField"
                label: qsTr("Portal URL:")
                field.placeholderText: qsTr("https://portal.example.com")
            }
            FieldBlock {
                id: userBlock
                field.objectName: "userField"
                label: qsTr("Username:")
            }
            FieldBlock {
                id: passwordBlock
                field.objectName: "passwordField"
                label: qsTr("Password:")
                field.echoMode: TextInput.Password
            }
            CRV_CheckBox {
                id: validateCertCheckBox
                objectName: "validateCertCheckBox"
                text: qsTr("Validate remote certificate")
            }
        }

        ColumnLayout {
            objectName: "mscGroup"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXXL
            spacing: Theme.spacingL
            visible: dialog.type === CredentialType.msc

            FieldBlock {
                id: serverIpBlock
                field.objectName: "serverIpField"
                label: qsTr("Server IP Address:")
            }
            FieldBlock {
                id: businessIdBlock
                field.objectName: "businessIdField"
                label: qsTr("Business ID:")
            }
        }

        ColumnLayout {
            objectName: "driversGroup"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXXL
            spacing: Theme.spacingL
            visible: dialog.type === CredentialType.drivers

            FieldBlock {
                id: shareUrlBlock
                field.objectName: "shareUrlField"
                label: qsTr("Driver path:")
                field.placeholderText: "\\\\192.0.2.10\\Drivers"
            }
            CRV_CheckBox {
                id: includeShareCredentialsCheckBox
                objectName: "includeShareCredentialsCheckBox"
                text: qsTr("Include credentials")
            }
            FieldBlock {
                id: shareUserBlock
                field.objectName: "shareUserField"
                objectName: "shareUserContainer"
                label: qsTr("User:")
                indent: Theme.spacingL
                opacity: includeShareCredentialsCheckBox.checked ? 1 : 0
            }
            FieldBlock {
                id: sharePasswordBlock
                field.objectName: "sharePasswordField"
                objectName: "sharePasswordContainer"
                label: qsTr("Password:")
                indent: Theme.spacingL
                field.echoMode: TextInput.Password
                opacity: includeShareCredentialsCheckBox.checked ? 1 : 0
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
