import QtQuick
import QtQuick.Controls
import QtTest
import TovStartup

// The start-up window over an application object of the test's own: its artwork at the sizes
// it is drawn for, the close guard's question, the general-error notice and the issue report's
// unlock after a failed save.
TestCase {
    id: testCase
    name: "StartupWindow"
    when: windowShown

    // The issue-report model as the dialog uses it: the save answers when the case says.
    QtObject {
        id: reportModel

        property var saves: []

        signal saveReportCompleted(bool success, string errorCode)

        function getDefaultFullFilePath() {
            return "/home/tester/Documents/20250101-093000_issue_report.xml"
        }

        function saveIssueReport(path, description) {
            saves.push([path, description])
        }
    }

    Component {
        id: mainComponent
        Main {}
    }

    Component {
        id: imageComponent
        Image {}
    }

    readonly property var sevenTasks: ["Preparing", "Formatting", "Capturing", "Installing", "Reporting",
                                       "Cleaning", "Shutdown"]

    function init() {
        app.actions = sevenTasks
        app.currentAction = -1
        app.allowedToExit = false
        app.issueReportModel = reportModel
        app.calls = []
    }

    function openWindow() {
        const window = createTemporaryObject(mainComponent, testCase)
        verify(window)
        window.requestActivate()
        tryVerify(() => window.active)
        return window
    }

    function child(window, name) {
        const found = findChild(window.contentItem, name) || findChild(window, name)
        verify(found, name)
        return found
    }

    // The step pictures and the logo keep the sizes the window lays them out for: the steps
    // 52 pixels square, the connectors 70 by 2, the logo 163 by 43 fitted into its 157 by 35 box.
    function test_artworkSizes_data() {
        return [
            { tag: "complete", source: "qrc:///icon-step-complete.svg", width: 52, height: 52 },
            { tag: "in progress", source: "qrc:///icon-step-in-progress.svg", width: 52, height: 52 },
            { tag: "to come", source: "qrc:///icon-step-incomplete.svg", width: 52, height: 52 },
            { tag: "blue connector", source: "qrc:///icon-step-separator-blue.svg", width: 70, height: 2 },
            { tag: "grey connector", source: "qrc:///icon-step-separator-grey.svg", width: 70, height: 2 },
            { tag: "logo", source: "qrc:///icon-corvane.svg", width: 163, height: 43 }
        ]
    }

    function test_artworkSizes(data) {
        const image = createTemporaryObject(imageComponent, testCase, { source: data.source })
        tryCompare(image, "status", Image.Ready)
        compare(image.sourceSize.width, data.width)
        compare(image.sourceSize.height, data.height)
    }

    function test_logoFitsItsBox() {
        const window = openWindow()
        const logo = child(window, "logo")
        compare(logo.source.toString(), "qrc:///icon-corvane.svg")
        tryCompare(logo, "status", Image.Ready)
        compare(logo.fillMode, Image.PreserveAspectFit)
        compare(logo.width, 157)
        compare(logo.height, 35)
        verify(logo.paintedHeight <= 35 && logo.paintedHeight > 34, "height " + logo.paintedHeight)
        verify(logo.paintedWidth <= 157 && logo.paintedWidth > 130, "width " + logo.paintedWidth)
    }

    // Every step icon in the row is one of the three, by the step's place against the current
    // task, and the drawings differ where the check mark lies.
    function test_stepIconsFollowTheCurrentTask() {
        app.currentAction = 2
        const window = openWindow()
        app.actionsChanged()
        const row = child(window, "stepRow")
        tryVerify(() => row.contentWidth === 682)
        const grabbed = grabImage(window.contentItem)
        const origin = row.mapToItem(window.contentItem, 0, 0)
        const at = (x, y) => grabbed.pixel(origin.x + x, origin.y + y)
        // The check mark's corner lies at (23, 33.5) of a step's 52-pixel icon.
        const complete = at(23, 33)
        const current = at(105 * 2 + 23, 33)
        const coming = at(105 * 4 + 23, 33)
        verify(Qt.colorEqual(complete, "#FFFFFF") || complete.r > 0.9, "complete " + complete)
        verify(current.b > 0.5 && current.r < 0.3, "current " + current)
        verify(Math.abs(coming.r - 0xD0 / 255) < 0.15 && coming.b < 0.9, "to come " + coming)
        // Inside the circle but off the mark: filled for a finished task, empty for the others.
        const filled = at(26, 12)
        verify(filled.b > 0.5 && filled.r < 0.3, "finished fill " + filled)
        const open = at(105 * 2 + 26, 12)
        verify(open.r > 0.8 && open.g > 0.8, "current fill " + open)
    }

    // The close guard names what is left, in the window's own words.
    function test_closeAsksWithTheRemainingTasks_data() {
        const tail = " task(s) still need to be completed.\n\n"
            + "If you exit now, the newly imaged system might not be licensed, "
            + "reports may be missing, and/or the device might still be left in Audit mode. "
            + "Would you still like to proceed with exiting the application?"
        return [
            { tag: "three left", current: 4, text: "Reporting, Cleaning, and Shutdown" + tail },
            { tag: "two left", current: 5, text: "Cleaning, and Shutdown" + tail },
            { tag: "count-down", current: 6, text: "Shutdown" + tail }
        ]
    }

    function test_closeAsksWithTheRemainingTasks(data) {
        app.currentAction = data.current
        const window = openWindow()
        const dialog = child(window, "exitConfirmationDialog")
        window.close()
        tryCompare(dialog, "opened", true)
        verify(window.visible)
        compare(dialog.title, "Setup not complete")
        compare(child(window, "exitConfirmationDialogContent").text, data.text)
        dialog.close()
        tryCompare(dialog, "visible", false)
        verify(window.visible)
    }

    function test_closeWithoutAskingWhenAllowed() {
        app.allowedToExit = true
        const window = openWindow()
        window.close()
        tryCompare(window, "visible", false)
        compare(child(window, "exitConfirmationDialog").opened, false)
    }

    function test_generalErrorShowsTheWarning() {
        const window = openWindow()
        app.generalError("Option 'dry-run' holds no valid value")
        const dialog = child(window, "errorDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Warning!")
        compare(child(window, "errorDialogContent").text, "Option 'dry-run' holds no valid value")
        // Not modal: the window's buttons stay in reach behind it.
        compare(dialog.modal, false)
        dialog.close()
    }

    // A failed save keeps the report dialog locked until its result has been read; then the
    // dialog takes the focus back so that the path can be corrected.
    function test_failedSaveUnlocksWhenTheResultCloses() {
        const window = openWindow()
        const report = child(window, "issueReportDialog")
        report.open()
        tryCompare(report, "opened", true)
        report.locked = true
        reportModel.saveReportCompleted(false, "NoSpace")
        const result = child(window, "irResultDialog")
        tryCompare(result, "opened", true)
        compare(result.title, "Issue report creation")
        compare(child(window, "irResultDialogContent").text, "Report saving failed. Not enough free space to save the report.")
        compare(report.locked, true)
        result.close()
        tryCompare(result, "visible", false)
        compare(report.locked, false)
        verify(report.visible)
        tryVerify(() => report.activeFocus)
        report.close()
    }

    function test_savedReportSaysSo() {
        const window = openWindow()
        const report = child(window, "issueReportDialog")
        report.open()
        tryCompare(report, "opened", true)
        reportModel.saveReportCompleted(true, "")
        const result = child(window, "irResultDialog")
        tryCompare(result, "opened", true)
        compare(result.title, "Issue report saving")
        compare(child(window, "irResultDialogContent").text, "Report saved successfully.")
        result.close()
    }
}
