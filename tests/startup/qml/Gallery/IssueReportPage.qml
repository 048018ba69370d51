import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style
import Corvane.TovCommon.Components
import Corvane.TovCommon.Dialogs

// The issue-report form on a model that answers when the script says so, its result shown
// as the start-up window shows it: a dialog whose closing unlocks the form.
CRV_Page {
    id: page

    property int successes: 0
    property int headerClicks: 0

    function report() {
        const form = issueDialog.contentItem
        return { issueOpen: issueDialog.opened ? 1 : 0, issueLocked: issueDialog.locked ? 1 : 0,
                 issueCounter: JSON.stringify(value(form, "charactersLeft", "text")),
                 issuePath: JSON.stringify(value(form, "reportPath", "text")),
                 pathErroneous: value(form, "reportPath", "erroneous") ? 1 : 0,
                 issueDescription: JSON.stringify(value(form, "reportDescription", "text")),
                 saveEnabled: value(issueDialog.footer, "saveButton", "enabled") ? 1 : 0,
                 busyShown: value(form, "busyIndicator", "visible") ? 1 : 0,
                 formShown: value(form, "form", "visible") ? 1 : 0,
                 fileDialogOpen: fileDialog() && fileDialog().visible ? 1 : 0, saves: standInModel.saves.length,
                 lastSaved: JSON.stringify(standInModel.saves.length ? standInModel.saves[standInModel.saves.length - 1] : []),
                 resultOpen: result.opened ? 1 : 0, resultText: JSON.stringify(resultText.text), successes: successes,
                 headerClicks: headerClicks, plainWidth: Math.round(headerPlain.width),
                 arrowWidth: Math.round(headerArrow.width),
                 captionWidth: Math.round(value(headerPlain, "caption", "implicitWidth")) }
    }

    // A property of the item named so inside another, "-" when there is none.
    function value(item, name, property) {
        const found = find(item, name)
        return found ? found[property] : "-"
    }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function fileDialog() {
        const objects = issueDialog.contentData
        for (let i = 0; i < objects.length; ++i) {
            if (objects[i].objectName === "fileDialog")
                return objects[i]
        }
        return null
    }

    // "answer:CODE" lets the model finish the pending save, with success for an empty code.
    function act(command) {
        if (!command.startsWith("answer:"))
            return "UNKNOWN " + command
        const code = command.slice(7)
        standInModel.saveReportCompleted(code === "", code)
        return "DONE " + command
    }

    QtObject {
        id: standInModel

        property var saves: []

        signal saveReportCompleted(bool success, string errorCode)

        function getDefaultFullFilePath() {
            return galleryFolder + "/" + Qt.formatDateTime(new Date(), "yyyyMMdd-hhmmss") + "_issue_report.xml"
        }

        function saveIssueReport(path, description) {
            saves = saves.concat([[path, description]])
        }
    }

    // The window's blue header, with the button as the window shows it and one with the arrow.
    Rectangle {
        objectName: "blueHeader"
        x: 30
        y: 30
        width: 400
        height: 80
        color: Theme.defaultAccentColor

        Row {
            anchors.centerIn: parent
            spacing: 40

            TC_HeaderButton {
                id: headerPlain
                objectName: "headerPlain"
                text: "Report Issue"
                icon.source: "qrc:/Assets/TovCommon/header_issue_report.svg"
                onClicked: {
                    ++page.headerClicks
                    issueDialog.open()
                }
            }

            TC_HeaderButton {
                id: headerArrow
                objectName: "headerArrow"
                text: "Report Issue"
                showDownArrow: true
                icon.source: "qrc:/Assets/TovCommon/header_issue_report.svg"
            }
        }
    }

    IssueReportDialog {
        id: issueDialog
        issueReportModel: standInModel
        onSuccess: ++page.successes
        onError: message => {
            resultText.text = message
            result.open()
        }
    }

    CRV_Dialog {
        id: result
        width: 420
        height: 200
        title: "Issue report"
        standardButtons: Dialog.Ok
        closePolicy: Popup.NoAutoClose
        onClosed: issueDialog.locked = false

        CRV_Label {
            id: resultText
            objectName: "resultText"
            anchors.fill: parent
            wrapMode: Text.WordWrap
        }
    }
}
