import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Corvane.Controls
import Corvane.Style
import Corvane.TovCommon.Components

// The form in which the user describes a problem, picks the file and saves the issue
// report through the model. After a failed save it stays locked until its owner unlocks it.
CRV_Dialog {
    id: dialog

    // Offers getDefaultFullFilePath(), saveIssueReport(path, description) and the signal
    // saveReportCompleted(success, errorCode).
    required property var issueReportModel
    property bool locked: false
    property url saveFolder

    readonly property int descriptionLimit: 255
    // On Windows a path names a drive or a share; here the model's default is a native
    // absolute path, so a leading slash is one too.
    readonly property bool windowsPaths: Qt.platform.os === "windows"
    readonly property var pathPattern: windowsPaths ? /^(?:[a-zA-Z]:[/\\]|[/\\]{2})[^:*?"<>|]*$/
                                                    : /^(?:[a-zA-Z]:[/\\]|[/\\]{2}|\/)[^:*?"<>|]*$/
    readonly property var messages: ({
        "": "",
        "NoAccess": qsTr("Report saving failed. Insufficient permission to save the report to the specified path or the path is not accessible."),
        "NoSpace": qsTr("Report saving failed. Not enough free space to save the report."),
        "ReservedName": qsTr("Report saving failed. The specified file name is a reserved name on Windows.")
    })
    readonly property string genericMessage: qsTr("Failed to save the issue report.")

    signal success()
    signal error(var message)

    // The folder part of a path: up to its last slash or backslash, the whole when none; a
    // file in the root of a native path lies in "/".
    function folderOf(path) {
        const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"))
        if (cut === 0 && !windowsPaths)
            return "/"
        return cut < 0 ? path : path.slice(0, cut)
    }

    function folderUrl(folder) {
        // Resolving a native absolute path against this file's qrc: address would keep the
        // scheme; the file dialog needs a file: address.
        if (!windowsPaths && folder.startsWith("/"))
            return "file://" + encodeURI(folder)
        return Qt.resolvedUrl(folder)
    }

    // The file dialog's choice as a path: a drive path on Windows, a network file keeping its
    // two leading slashes; here the URL's local-file form.
    function pathOf(url) {
        const text = decodeURIComponent(url.toString())
        if (windowsPaths) {
            if (text.startsWith("file:///"))
                return text.slice(8)
            return text.startsWith("file:") ? text.slice(5) : text
        }
        if (text.startsWith("file:///"))
            return text.slice(7)
        return text.startsWith("file:") ? text.slice(5) : text
    }

    width: 580
    height: 340
    modal: true
    closePolicy: Popup.NoAutoClose | Popup.CloseOnEscape
    title: qsTr("Report an issue")

    onAboutToShow: {
        forceActiveFocus()
        locked = false
        const path = issueReportModel.getDefaultFullFilePath()
        reportPath.text = path
        saveFolder = folderUrl(folderOf(path))
        reportDescription.text = ""
    }

    Connections {
        target: dialog.issueReportModel

        function onSaveReportCompleted(success, errorCode) {
            dialog.locked = !success
            if (success) {
                dialog.success()
                dialog.close()
                return
            }
            const code = errorCode || ""
            dialog.error(code in dialog.messages ? dialog.messages[code] : dialog.genericMessage)
        }
    }

    contentItem: Item {
        id: popupContent
        objectName: "popupContent"

        CRV_BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            visible: dialog.locked
        }

        ColumnLayout {
            id: layoutContent
            objectName: "layoutContent"
            anchors.fill: parent

            ColumnLayout {
                objectName: "form"
                Layout.fillWidth: true
                visible: !dialog.locked

                CRV_Label {
                    id: txtContentText
                    objectName: "txtContentText"
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    text: qsTr("Describe the issue:")
                }

                ScrollView {
                    id: textAreaScrollView
                    objectName: "textAreaScrollView"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    ScrollBar.vertical: CRV_ScrollBar {
                        parent: textAreaScrollView
                        anchors.top: textAreaScrollView.top
                        anchors.bottom: textAreaScrollView.bottom
                        anchors.right: textAreaScrollView.right
                        z: 1
                    }

                    CRV_TextArea {
                        id: reportDescription
                        objectName: "reportDescription"
                        maximumLength: dialog.descriptionLimit

                        Keys.onTabPressed: event => {
                            nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason)
                            event.accepted = true
                        }
                    }
                }

                CRV_Label {
                    objectName: "charactersLeft"
                    Layout.alignment: Qt.AlignRight
                    font.pixelSize: Theme.fontSizeS
                    Accessible.ignored: true
                    text: qsTr("%1/%2 characters left").arg(dialog.descriptionLimit - reportDescription.length)
                                                          .arg(dialog.descriptionLimit)
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    spacing: 6

                    CRV_Text {
                        Layout.alignment: Qt.AlignVCenter
                        text: qsTr("File location:")
                    }

                    CRV_TextField {
                        id: reportPath
                        objectName: "reportPath"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        erroneous: text === "" || !dialog.pathPattern.test(text)
                    }

                    CRV_Text {
                        id: changeSaveLocationButton
                        objectName: "changeSaveLocationButton"
                        Layout.alignment: Qt.AlignVCenter
                        activeFocusOnTab: true
                        text: qsTr("Change")
                        color: changeDownloadDirectoryArea.containsMouse || activeFocus ? Colors.darkerBlue
                                                                                        : Theme.defaultAccentColor
                        font.underline: changeDownloadDirectoryArea.containsMouse || activeFocus

                        Keys.onReturnPressed: fileDialog.open()
                        Keys.onEnterPressed: fileDialog.open()
                        Keys.onSpacePressed: fileDialog.open()

                        MouseArea {
                            id: changeDownloadDirectoryArea
                            objectName: "changeDownloadDirectoryArea"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: fileDialog.open()
                        }

                        CRV_AccessibilityFrame {
                            visible: changeSaveLocationButton.activeFocus
                        }
                    }
                }
            }
        }
    }

    footer: CRV_DialogButtonBox {
        // Neither button takes the accept role: Save must not close the form before the
        // model has answered.
        CRV_Button {
            objectName: "saveButton"
            text: qsTr("Save")
            style: CRV_Button.Primary
            enabled: reportDescription.text !== "" && !reportPath.erroneous
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: {
                dialog.locked = true
                dialog.issueReportModel.saveIssueReport(reportPath.text, reportDescription.text)
            }
        }

        CRV_Button {
            id: cancelButton
            objectName: "cancelButton"
            text: qsTr("Cancel")
            style: CRV_Button.Secondary
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        fileMode: FileDialog.SaveFile
        title: qsTr("Select save location")
        nameFilters: [qsTr("XML file") + " (*.xml)"]
        currentFolder: dialog.saveFolder

        onAccepted: {
            reportPath.text = dialog.pathOf(selectedFile)
            dialog.saveFolder = currentFolder
        }
    }
}
