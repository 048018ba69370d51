import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// One page per control group, chosen with the tab bar at the top.
CRV_ApplicationWindow {
    id: window

    width: 1000
    height: 700
    visible: true
    title: "Control gallery"

    // The visible item named so, or showing that text ("text:OK").
    function find(item, name) {
        if (!item || !item.visible)
            return null
        if (item.objectName === name || (name.startsWith("text:") && typeof item.text === "string"
                                          && item.text.replace("&", "") === name.slice(5)))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // "bar/button" names an item inside another named one.
    function named(name) {
        let item = null
        for (const part of name.split("/"))
            item = item ? find(item, part) : find(window.contentItem, part) || find(window.Overlay.overlay, part)
        return item
    }

    function place(name) {
        const item = named(name)
        if (!item || !item.visible)
            return "PLACE " + name + " none"
        const topLeft = item.mapToGlobal(0, 0)
        const x = Math.round(topLeft.x)
        const y = Math.round(topLeft.y)
        return ["PLACE", name, Math.round(topLeft.x + item.width / 2), Math.round(topLeft.y + item.height / 2),
                x, y, Math.round(item.width), Math.round(item.height)].join(" ")
    }

    // What the start-up dialogs read as the application object; the gallery's program
    // publishes it as "app".
    readonly property QtObject standInApp: QtObject {
        property var configuredCredentials: ({
            cmcUrl: "https://portal.example.org", cmcUsername: "operator", cmcPassword: "portal-secret",
            cmcValidateCert: true, driversPath: "\\\\192.0.2.10\\Drivers", driversShareUser: "share-user",
            driversSharePassword: "share-secret", mscServerIp: "192.0.2.20", mscBusinessId: "B-1"
        })
    }

    function report() {
        const values = { page: pages.currentIndex }
        for (const page of [textPage, dialogPage, buttonPage, inputPage, scrollPage, feedbackPage, checkPage,
                            comboPage, startupDialogPage, issueReportPage])
            Object.assign(values, page.report())
        return Object.keys(values).map(key => key + "=" + values[key]).join(" ")
    }

    header: CRV_TabBar {
        id: pages
        objectName: "pages"
        CRV_TabButton { text: "Texts"; objectName: "tabTexts"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Dialogs"; objectName: "tabDialogs"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Buttons"; objectName: "tabButtons"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Inputs"; objectName: "tabInputs"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Scrolling"; objectName: "tabScrolling"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Feedback"; objectName: "tabFeedback"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Checks"; objectName: "tabChecks"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Combos"; objectName: "tabCombos"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Start-up dialogs"; objectName: "tabStartupDialogs"; width: implicitWidth + 16 }
        CRV_TabButton { text: "Issue report"; objectName: "tabIssueReport"; width: implicitWidth + 16 }
    }

    TextPage {
        id: textPage
        anchors.fill: parent
        visible: pages.currentIndex === 0
    }

    DialogPage {
        id: dialogPage
        anchors.fill: parent
        visible: pages.currentIndex === 1
    }

    ButtonPage {
        id: buttonPage
        anchors.fill: parent
        visible: pages.currentIndex === 2
    }

    InputPage {
        id: inputPage
        anchors.fill: parent
        visible: pages.currentIndex === 3
    }

    ScrollPage {
        id: scrollPage
        anchors.fill: parent
        visible: pages.currentIndex === 4
    }

    FeedbackPage {
        id: feedbackPage
        anchors.fill: parent
        visible: pages.currentIndex === 5
    }

    CheckPage {
        id: checkPage
        anchors.fill: parent
        visible: pages.currentIndex === 6
    }

    ComboPage {
        id: comboPage
        anchors.fill: parent
        visible: pages.currentIndex === 7
    }

    StartupDialogPage {
        id: startupDialogPage
        anchors.fill: parent
        visible: pages.currentIndex === 8
    }

    IssueReportPage {
        id: issueReportPage
        anchors.fill: parent
        visible: pages.currentIndex === 9
    }

    function act(command) {
        return issueReportPage.act(command)
    }
}
