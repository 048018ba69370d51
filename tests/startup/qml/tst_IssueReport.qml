import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls
import Corvane.TovCommon.Components
import Corvane.TovCommon.Dialogs

// The issue-report dialog on a model of the test's own, and the header button.
TestCase {
    id: testCase
    name: "IssueReport"
    width: 800
    height: 600
    visible: true
    when: windowShown

    // Each default path is new, as the model's time stamp is.
    QtObject {
        id: model

        property int defaults: 0
        property var saves: []
        property string folder: "/home/tester/Documents"

        signal saveReportCompleted(bool success, string errorCode)

        function getDefaultFullFilePath() {
            ++defaults
            return folder + "/20250101-09300" + defaults + "_issue_report.xml"
        }

        function saveIssueReport(path, description) {
            saves.push([path, description])
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: dialogComponent
        IssueReportDialog {
            issueReportModel: model
        }
    }

    Component {
        id: headerComponent
        TC_HeaderButton {
            text: "Report Issue"
            icon.source: "qrc:/Assets/TovCommon/header_issue_report.svg"
        }
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function init() {
        model.folder = "/home/tester/Documents"
    }

    function opened() {
        model.saves = []
        const dialog = createTemporaryObject(dialogComponent, testCase)
        const openedSpy = spy(dialog, "opened")
        dialog.open()
        openedSpy.wait()
        return dialog
    }

    function child(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function button(dialog, name) {
        return findChild(dialog.footer, name)
    }

    function test_openingStartsAfresh() {
        const dialog = opened()
        const description = child(dialog, "reportDescription")
        const path = child(dialog, "reportPath")
        compare(dialog.title, "Report an issue")
        compare(dialog.width, 580)
        compare(dialog.height, 340)
        verify(dialog.modal)
        const first = path.text
        compare(first, "/home/tester/Documents/20250101-09300" + model.defaults + "_issue_report.xml")
        compare(dialog.saveFolder, "file:///home/tester/Documents")
        compare(description.text, "")

        description.text = "kept until closed"
        path.text = "/tmp/elsewhere.xml"
        dialog.locked = true
        dialog.close()
        tryCompare(dialog, "visible", false)
        const openedSpy = spy(dialog, "opened")
        dialog.open()
        openedSpy.wait()
        compare(description.text, "")
        verify(path.text !== first)
        compare(path.text, "/home/tester/Documents/20250101-09300" + model.defaults + "_issue_report.xml")
        verify(!dialog.locked)
    }

    function test_counterAndLimit() {
        const dialog = opened()
        const description = child(dialog, "reportDescription")
        const counter = child(dialog, "charactersLeft")
        compare(counter.text, "255/255 characters left")
        description.forceActiveFocus()
        keyClick(Qt.Key_A)
        compare(counter.text, "254/255 characters left")
        description.text = "x".repeat(255)
        compare(counter.text, "0/255 characters left")
        description.cursorPosition = 255
        keyClick(Qt.Key_B)
        compare(description.length, 255)
        verify(description.text.indexOf("b") < 0)
        compare(counter.text, "0/255 characters left")
        // Tab leaves the area instead of going into it.
        keyClick(Qt.Key_Tab)
        verify(!description.activeFocus)
        compare(description.length, 255)
    }

    function test_saveNeedsDescriptionAndPath_data() {
        return [
            { tag: "no description", description: "", path: "C:/Users/tester/report.xml", enabled: false },
            { tag: "drive path", description: "d", path: "C:/Users/tester/report.xml", enabled: true },
            { tag: "drive path, backslashes", description: "d", path: "c:\\Users\\report.xml", enabled: true },
            { tag: "network path", description: "d", path: "\\\\server\\share\\report.xml", enabled: true },
            { tag: "native absolute path", description: "d", path: "/home/tester/report.xml", enabled: true },
            { tag: "bare file name", description: "d", path: "report.xml", enabled: false },
            { tag: "colon after the drive", description: "d", path: "C:/Users:/report.xml", enabled: false },
            { tag: "drive without a slash", description: "d", path: "C:report.xml", enabled: false },
            { tag: "empty path", description: "d", path: "", enabled: false },
            { tag: "question mark", description: "d", path: "/home/tester/report?.xml", enabled: false },
            { tag: "angle bracket", description: "d", path: "\\\\server\\share\\<report>.xml", enabled: false },
            { tag: "vertical line", description: "d", path: "C:/a|b.xml", enabled: false }
        ]
    }

    function test_saveNeedsDescriptionAndPath(data) {
        const dialog = opened()
        child(dialog, "reportDescription").text = data.description
        child(dialog, "reportPath").text = data.path
        compare(button(dialog, "saveButton").enabled, data.enabled)
        if (data.description !== "")
            compare(child(dialog, "reportPath").erroneous, !data.enabled)
    }

    function test_changeOpensTheFileDialog() {
        // The file dialog opens only a folder that exists.
        model.folder = "/usr"
        const dialog = opened()
        const path = child(dialog, "reportPath")
        const files = findChild(dialog, "fileDialog")
        mouseClick(child(dialog, "changeSaveLocationButton"))
        tryCompare(files, "visible", true)
        compare(files.title, "Select save location")
        compare(files.nameFilters, ["XML file (*.xml)"])
        compare(files.fileMode, 2)
        compare(files.currentFolder, "file:///usr")
        // The user names the file in the dialog's own field; the URL encodes the blank, the
        // accented letter and the number sign.
        const name = findChild(testCase.Window.window.contentItem, "fileNameTextField")
        verify(name)
        name.text = "r\u00e9port #1.xml"
        name.editingFinished()
        files.accept()
        tryCompare(files, "visible", false)
        compare(path.text, "/usr/r\u00e9port #1.xml")
        compare(String(dialog.saveFolder), String(files.currentFolder))

        // The keyboard reaches the link and opens it as well.
        child(dialog, "changeSaveLocationButton").forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryCompare(files, "visible", true)
        files.reject()
        tryCompare(files, "visible", false)
        compare(path.text, "/usr/r\u00e9port #1.xml")
    }

    function test_fileUrlsAsPaths_data() {
        return [
            { tag: "local", url: "file:///home/tester/My%20Documents/a.xml", path: "/home/tester/My Documents/a.xml" },
            { tag: "network", url: "file://server/share/a.xml", path: "//server/share/a.xml" }
        ]
    }

    function test_fileUrlsAsPaths(data) {
        const dialog = opened()
        compare(dialog.pathOf(data.url), data.path)
    }

    function test_saveLocksUntilTheAnswer() {
        const dialog = opened()
        child(dialog, "reportDescription").text = "Drivers missing"
        mouseClick(button(dialog, "saveButton"))
        verify(dialog.locked)
        compare(model.saves.length, 1)
        compare(model.saves[0], [child(dialog, "reportPath").text, "Drivers missing"])
        verify(child(dialog, "busyIndicator").visible)
        verify(!child(dialog, "form").visible)
        verify(dialog.opened)
        // The buttons stay usable while the form waits.
        verify(button(dialog, "saveButton").enabled)
        verify(button(dialog, "cancelButton").enabled)
    }

    function test_outcome_data() {
        return [
            { tag: "saved", success: true, code: "", message: "" },
            { tag: "NoAccess", success: false, code: "NoAccess",
              message: "Report saving failed. Insufficient permission to save the report to the specified path or the path is not accessible." },
            { tag: "NoSpace", success: false, code: "NoSpace", message: "Report saving failed. Not enough free space to save the report." },
            { tag: "ReservedName", success: false, code: "ReservedName",
              message: "Report saving failed. The specified file name is a reserved name on Windows." },
            { tag: "ArchiveFailed", success: false, code: "ArchiveFailed", message: "Failed to save the issue report." },
            { tag: "BuildFailed", success: false, code: "BuildFailed", message: "Failed to save the issue report." },
            { tag: "empty failure", success: false, code: "", message: "" }
        ]
    }

    function test_outcome(data) {
        const dialog = opened()
        child(dialog, "reportDescription").text = "kept for a second try"
        child(dialog, "reportPath").text = "C:/Users/tester/aux.xml"
        const succeeded = spy(dialog, "success")
        const failed = spy(dialog, "error")
        mouseClick(button(dialog, "saveButton"))
        model.saveReportCompleted(data.success, data.code)
        if (data.success) {
            compare(succeeded.count, 1)
            compare(failed.count, 0)
            verify(!dialog.locked)
            tryCompare(dialog, "visible", false)
            return
        }
        compare(succeeded.count, 0)
        compare(failed.count, 1)
        compare(failed.signalArguments[0][0], data.message)
        verify(dialog.opened)
        verify(dialog.locked)
        verify(child(dialog, "busyIndicator").visible)
        // The owner unlocks: the form is back with what the user wrote.
        dialog.locked = false
        verify(child(dialog, "form").visible)
        compare(child(dialog, "reportDescription").text, "kept for a second try")
        compare(child(dialog, "reportPath").text, "C:/Users/tester/aux.xml")
    }

    function test_escapeClosesAnOutsideClickDoesNot() {
        const dialog = opened()
        mouseClick(testCase, 5, 5)
        verify(dialog.opened)
        compare(dialog.closePolicy, Popup.CloseOnEscape)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        const again = opened()
        mouseClick(button(again, "cancelButton"))
        tryCompare(again, "visible", false)
    }

    function test_headerButtonArrow_data() {
        return [
            { tag: "without arrow", arrow: false },
            { tag: "with arrow", arrow: true }
        ]
    }

    function test_headerButtonArrow(data) {
        const header = createTemporaryObject(headerComponent, testCase, { showDownArrow: data.arrow })
        const caption = findChild(header, "caption")
        const row = findChild(header, "captionRow")
        const arrow = findChild(header, "downArrow")
        compare(arrow.visible, data.arrow)
        compare(row.width, data.arrow ? caption.implicitWidth + 4 + arrow.width : caption.implicitWidth)
        compare(arrow.width, caption.implicitHeight)
        compare(header.width, header.contentItem.implicitWidth)
        compare(header.height, 34 + 4 + row.height)
        compare(header.background, null)
        compare(findChild(header, "picture").width, 34)
        compare(caption.text, "Report Issue")
        verify(!caption.font.underline)
        header.forceActiveFocus()
        verify(caption.font.underline)
    }
}
