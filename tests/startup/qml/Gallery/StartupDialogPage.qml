import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style
import TovStartup

// The start-up program's own dialogs against the gallery's stand-in application object.
CRV_Page {
    property var lastSubmitted: null
    property int confirmations: 0
    property string requirementsAnswer: "-"

    function report() {
        return { credentialsOpen: credentials.opened ? 1 : 0, credentialsTitle: JSON.stringify(credentials.title),
                 credentialsHeight: credentials.height, submittedKeys: lastSubmitted ? Object.keys(lastSubmitted).length : 0,
                 submittedUser: JSON.stringify(lastSubmitted ? lastSubmitted.driversShareUser : "-"),
                 requirementsOpen: requirements.opened ? 1 : 0, requirementsAnswer: requirementsAnswer,
                 confirmOpen: confirmation.opened ? 1 : 0, confirmations: confirmations }
    }

    function openCredentials(type) {
        credentials.type = type
        credentials.open()
    }

    Column {
        x: 30
        y: 30
        spacing: 15

        Row {
            spacing: 10
            CRV_Button { objectName: "openPortal"; text: "Portal"; onClicked: openCredentials(CredentialType.corvane) }
            CRV_Button { objectName: "openMsc"; text: "Smart Client"; onClicked: openCredentials(CredentialType.msc) }
            CRV_Button { objectName: "openDrivers"; text: "Driver capture"; onClicked: openCredentials(CredentialType.drivers) }
            CRV_Button { objectName: "openNone"; text: "No kind"; onClicked: openCredentials(CredentialType.none) }
        }
        Row {
            spacing: 10
            CRV_Button {
                objectName: "openDryRun"
                text: "Requirements, dry run"
                onClicked: { requirements.allowContinue = true; requirements.missingFeatures = ["TPM 2.0", "SecureBoot"]; requirements.open() }
            }
            CRV_Button {
                objectName: "openLiveRun"
                text: "Requirements, live run"
                onClicked: { requirements.allowContinue = false; requirements.missingFeatures = ["TPM 2.0", "SecureBoot"]; requirements.open() }
            }
            CRV_Button { objectName: "openConfirmation"; text: "Confirmation"; onClicked: confirmation.open() }
        }
    }

    TOV_CredentialsDialog {
        id: credentials
        onSubmitted: values => lastSubmitted = values
    }

    TOV_SystemRequirementsDialog {
        id: requirements
        windowsVersion: "11"
        onAccepted: requirementsAnswer = "accepted"
        onRejected: requirementsAnswer = "rejected"
    }

    TOV_ConfirmationDialog {
        id: confirmation
        width: 400
        height: 200
        onConfirmed: ++confirmations

        CRV_Label {
            anchors.centerIn: parent
            text: "Leave before the tasks are done?"
        }
    }
}
