import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Controls
import Corvane.Style
import Corvane.TovCommon.Components
import Corvane.TovCommon.Dialogs
import TovStartup

// The program's one window: it mirrors the run the application object drives and offers
// the choices a failed or final task allows. The run's state is the application's.
CRV_ApplicationWindow {
    id: window

    property bool userConfirmedExit: false
    readonly property string shutdownTitle: qsTr("Shutdown")
    readonly property string controlAssets: "qrc:/qt/qml/Corvane/Controls/Assets/"

    minimumWidth: 970
    minimumHeight: 420
    width: 970
    height: 450
    visible: true
    title: qsTr("Corvane Tov Reimaging %1").arg(APP_VERSION)
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowCloseButtonHint

    function titleAt(index) {
        return index >= 0 && index < app.actions.length ? app.actions[index] : ""
    }

    function remainingTasks() {
        let list = ""
        const last = app.actions.length - 1
        for (let i = Math.max(app.currentAction, 0); i <= last; ++i) {
            list += app.actions[i]
            if (i === last - 1)
                list += ", and "
            else if (i < last - 1)
                list += ", "
        }
        return list.length > 0 ? list.charAt(0).toUpperCase() + list.slice(1) : list
    }

    Rectangle {
        id: header
        width: parent.width
        height: 110
        color: Colors.corvaneBlue

        Image {
            id: logo
            objectName: "logo"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: Theme.spacingXL
            anchors.leftMargin: Theme.spacingL
            width: 157
            height: 35
            clip: true
            source: "qrc:///icon-corvane.svg"
            fillMode: sourceSize.width > 157 || sourceSize.height > 35 ? Image.PreserveAspectFit : Image.Pad
        }

        CRV_Label {
            anchors.left: logo.left
            anchors.leftMargin: 48
            anchors.top: logo.bottom
            text: qsTr("Tov Reimaging | Version %1").arg(APP_VERSION)
            font.pixelSize: Theme.fontSizeM
            font.weight: Font.Light
            color: Colors.white
        }

        TC_HeaderButton {
            id: irButton
            objectName: "irButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: Theme.spacingXL
            text: qsTr("Report Issue")
            icon.source: "qrc:/Assets/TovCommon/header_issue_report.svg"
            onClicked: issueReportDialogId.open()
        }
    }

    CRV_FieldFrame {
        anchors.top: header.bottom
        width: parent.width
        height: 340
        radius: 0
        border.width: 0

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingXL
            anchors.rightMargin: Theme.spacingXL
            anchors.topMargin: Theme.spacingXXL
            anchors.bottomMargin: Theme.spacingXXL
            spacing: 0

            TOV_ProgressBar {
                id: stepRow
                objectName: "stepRow"
                Layout.preferredHeight: 76
            }

            Item { Layout.preferredHeight: Theme.spacingXL; Layout.fillWidth: true }

            Item {
                Layout.preferredHeight: 30
                Layout.fillWidth: true

                CRV_BusyIndicatorDots {
                    id: busyIcon
                    objectName: "busyIcon"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    running: true
                }
                CRV_ScalableImage {
                    id: errorIcon
                    objectName: "errorIcon"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    source: window.controlAssets + "Error.svg"
                    visible: false
                }
                CRV_ScalableImage {
                    id: warningIcon
                    objectName: "warningIcon"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    source: window.controlAssets + "Warning.svg"
                    visible: false
                }
                CRV_Label {
                    id: primaryLabel
                    objectName: "primaryLabel"
                    anchors.left: busyIcon.right
                    anchors.leftMargin: Theme.spacingS
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Please wait...")
                    font.pixelSize: Theme.fontSizeL
                    wrapMode: Text.WordWrap
                }
            }

            Item { Layout.preferredHeight: Theme.spacingL; Layout.fillWidth: true }

            CRV_Label {
                id: secondaryLabel
                objectName: "secondaryLabel"
                Layout.fillWidth: true
                text: qsTr("Tasks will begin automatically. The entire process usually takes between 2-5 minutes to complete.")
                font.pixelSize: Theme.fontSizeL
                wrapMode: Text.WordWrap
            }

            Item { Layout.preferredHeight: Theme.spacingL; Layout.fillWidth: true }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                spacing: Theme.spacingL

                CRV_Button {
                    id: retryButton
                    objectName: "retryButton"
                    text: qsTr("Retry")
                    style: CRV_Button.Primary
                    visible: false
                    CRV_ToolTip { visible: parent.hovered; delay: 800; text: qsTr("Retry this task") }
                    onClicked: {
                        // Hidden at once: a second click before the restart must not start it twice.
                        visible = false
                        if (window.titleAt(app.currentAction) === window.shutdownTitle
                                || app.currentAction >= app.actions.length)
                            app.shutdown()
                        else
                            app.retryAction()
                    }
                }
                CRV_Button {
                    id: configureButton
                    objectName: "configureButton"
                    text: qsTr("Edit details")
                    style: CRV_Button.Primary
                    visible: false
                    CRV_ToolTip { visible: parent.hovered; delay: 800; text: qsTr("Edit this task's configuration and retry") }
                    onClicked: credentialsDialog.open()
                }
                CRV_Button {
                    id: shutdownButton
                    objectName: "shutdownButton"
                    text: qsTr("Shutdown")
                    style: CRV_Button.Primary
                    visible: false
                    CRV_ToolTip { visible: parent.hovered; delay: 800; text: qsTr("Skip the count-down and shutdown now") }
                    onClicked: {
                        cancelButton.enabled = false
                        app.cancelAction()
                        app.shutdown()
                    }
                }
                CRV_Button {
                    id: skipButton
                    objectName: "skipButton"
                    text: qsTr("Skip")
                    style: CRV_Button.Secondary
                    visible: false
                    CRV_ToolTip { visible: parent.hovered; delay: 800; text: qsTr("Skip this task") }
                    onClicked: app.skipAction()
                }
                CRV_Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    style: CRV_Button.Secondary
                    visible: false
                    CRV_ToolTip { visible: parent.hovered; delay: 800; text: qsTr("Cancel this task") }
                    onClicked: {
                        busyIcon.visible = false
                        warningIcon.visible = true
                        cancelButton.visible = false
                        app.cancelAction()
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Item { Layout.fillHeight: true; Layout.fillWidth: true }
        }
    }

    CRV_Dialog {
        id: errorDialog
        objectName: "errorDialog"
        title: qsTr("Warning!")
        standardButtons: Dialog.Ok
        width: 500

        CRV_Label {
            id: errorDialogContent
            objectName: "errorDialogContent"
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.WordWrap
        }
    }

    CRV_Dialog {
        id: irResultDialog
        objectName: "irResultDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        standardButtons: Dialog.Ok
        width: 400

        CRV_Label {
            id: irResultDialogContent
            objectName: "irResultDialogContent"
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.WordWrap
        }

        onClosed: {
            issueReportDialogId.locked = false
            if (issueReportDialogId.visible)
                issueReportDialogId.forceActiveFocus()
        }
    }

    TOV_CredentialsDialog {
        id: credentialsDialog
        objectName: "credentialsDialog"
        onSubmitted: credentials => {
            configureButton.visible = false
            app.submitCredentials(credentials)
            app.retryAction()
        }
    }

    TOV_SystemRequirementsDialog {
        id: systemRequirementsDialog
        objectName: "systemRequirementsDialog"
        property var currentAction: null
        onAccepted: if (currentAction) currentAction.onDialogAccepted()
        onRejected: if (currentAction) currentAction.onDialogRejected()
    }

    TOV_ConfirmationDialog {
        id: exitConfirmationDialog
        objectName: "exitConfirmationDialog"
        width: 400
        height: 300
        title: qsTr("Setup not complete")

        CRV_Label {
            id: exitConfirmationDialogContent
            objectName: "exitConfirmationDialogContent"
            anchors.centerIn: parent
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.WordWrap
        }

        onConfirmed: {
            window.userConfirmedExit = true
            window.hide()
            Qt.quit()
        }
    }

    IssueReportDialog {
        id: issueReportDialogId
        objectName: "issueReportDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        issueReportModel: app.issueReportModel
        onSuccess: {
            irResultDialog.title = qsTr("Issue report saving")
            irResultDialogContent.text = qsTr("Report saved successfully.")
            irResultDialog.open()
        }
        onError: message => {
            irResultDialog.title = qsTr("Issue report creation")
            irResultDialogContent.text = message
            irResultDialog.open()
        }
    }

    onClosing: close => {
        if (app.allowedToExit || userConfirmedExit)
            return
        close.accepted = false
        exitConfirmationDialogContent.text = remainingTasks() + qsTr(" task(s) still need to be completed.") + "\n\n"
            + qsTr("If you exit now, the newly imaged system might not be licensed, ")
            + qsTr("reports may be missing, and/or the device might still be left in Audit mode. ")
            + qsTr("Would you still like to proceed with exiting the application?")
        exitConfirmationDialog.open()
    }

    Connections {
        target: app

        function onCurrentActionChanged() {
            if (window.titleAt(app.currentAction) === window.shutdownTitle) {
                shutdownButton.visible = true
                cancelButton.visible = true
                cancelButton.enabled = true
            }
        }
        function onActionStarted(primaryText) {
            primaryLabel.text = primaryText
            secondaryLabel.text = ""
            busyIcon.visible = true
            errorIcon.visible = false
            warningIcon.visible = false
            retryButton.visible = false
            configureButton.visible = false
            skipButton.visible = false
        }
        function onActionUpdate(primaryText, secondaryText) {
            if (primaryText !== "")
                primaryLabel.text = primaryText
            if (secondaryText !== "")
                secondaryLabel.text = secondaryText
        }
        function onActionError(primaryText, secondaryText, retriable, skippable, configurable) {
            primaryLabel.text = primaryText
            if (secondaryText !== "")
                secondaryLabel.text = secondaryText
            busyIcon.visible = false
            warningIcon.visible = false
            errorIcon.visible = true
            shutdownButton.visible = false
            cancelButton.visible = false
            if (retriable && configurable) {
                const title = window.titleAt(app.currentAction)
                credentialsDialog.type = title === qsTr("Capturing") ? CredentialType.drivers
                                       : title === qsTr("Installing") ? CredentialType.msc
                                       : CredentialType.corvane
                configureButton.visible = true
            } else if (retriable) {
                retryButton.visible = true
            }
            if (skippable)
                skipButton.visible = true
        }
        function onGeneralError(message) {
            errorDialogContent.text = message
            errorDialog.open()
        }
        function onSystemRequirementsDialog(windowsVersion, missingFeatures, allowContinue) {
            systemRequirementsDialog.windowsVersion = windowsVersion
            systemRequirementsDialog.missingFeatures = missingFeatures
            systemRequirementsDialog.allowContinue = allowContinue
            systemRequirementsDialog.currentAction = app.getCurrentAction()
            systemRequirementsDialog.open()
        }
    }

    Component.onCompleted: app.qmlReady()
}
