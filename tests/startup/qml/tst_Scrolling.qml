import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

// Keyboard scrolling and focus tracking of the scrolling views, and the scroll bar.
TestCase {
    id: testCase
    name: "Scrolling"
    width: 600
    height: 500
    visible: true
    when: windowShown

    Component {
        id: flickableComponent
        CRV_Flickable {
            width: 300
            height: 400
            contentWidth: 300
            contentHeight: 1000
        }
    }

    Component {
        id: tableComponent
        CRV_TableView {
            width: 300
            height: 400
            contentWidth: 300
            contentHeight: 1000
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function settled(view, property, value) {
        view[property] = value
        tryCompare(view, property, value)
    }

    function test_keys_data() {
        return [
            { tag: "fits: Down", content: 300, margin: 0, start: 0, key: Qt.Key_Down, expected: 0 },
            { tag: "fits: PageDown", content: 300, margin: 0, start: 0, key: Qt.Key_PageDown, expected: 0 },
            { tag: "Down from 0", content: 1000, margin: 0, start: 0, key: Qt.Key_Down, expected: 50 },
            { tag: "Down from 50", content: 1000, margin: 0, start: 50, key: Qt.Key_Down, expected: 100 },
            { tag: "PageDown from 0", content: 1000, margin: 0, start: 0, key: Qt.Key_PageDown, expected: 360 },
            { tag: "PageDown at 580", content: 1000, margin: 0, start: 580, key: Qt.Key_PageDown, expected: 600 },
            { tag: "Up from 20", content: 1000, margin: 0, start: 20, key: Qt.Key_Up, expected: 0 },
            { tag: "PageUp from 100", content: 1000, margin: 0, start: 100, key: Qt.Key_PageUp, expected: 0 },
            { tag: "top margin: Up", content: 1000, margin: 10, start: 0, key: Qt.Key_Up, expected: -10 },
            { tag: "top margin: Down at the end", content: 1000, margin: 10, start: 580, key: Qt.Key_Down, expected: 600 },
            { tag: "Home does nothing", content: 1000, margin: 0, start: 100, key: Qt.Key_Home, expected: 100 }
        ]
    }

    function test_keys(data) {
        for (const component of [flickableComponent, tableComponent]) {
            const view = createTemporaryObject(component, testCase, { contentHeight: data.content, topMargin: data.margin })
            compare(view.interactive, data.content > 400 - data.margin)
            settled(view, "contentY", data.start)
            view.forceActiveFocus()
            keyClick(data.key)
            if (data.expected !== data.start) {
                // Animated: not there at once, there within the animation.
                verify(view.contentY !== data.expected)
                tryCompare(view, "contentY", data.expected, 1000)
            } else {
                compare(view.contentY, data.expected)
            }
        }
    }

    function test_horizontalKeys_data() {
        return [
            { tag: "Right", start: 0, key: Qt.Key_Right, expected: 50 },
            { tag: "Right at the end", start: 180, key: Qt.Key_Right, expected: 200 },
            { tag: "Left from 20", start: 20, key: Qt.Key_Left, expected: 0 }
        ]
    }

    function test_horizontalKeys(data) {
        const view = createTemporaryObject(flickableComponent, testCase, { contentWidth: 500 })
        compare(view.invisibleWidth, 200)
        settled(view, "contentX", data.start)
        view.handleKey({ key: data.key })
        tryCompare(view, "contentX", data.expected, 1000)
    }

    // Every assignment, not only the keys', runs 200 ms with OutQuint.
    function test_scrollAnimation() {
        const view = createTemporaryObject(flickableComponent, testCase)
        const halfway = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "contentYChanged" })
        view.contentY = 400
        verify(view.contentY < 400)
        tryCompare(view, "contentY", 400, 1000)
        verify(halfway.count > 2)
    }

    function test_sizes_data() {
        return [
            { tag: "fraction dropped", width: 100.6, margins: 0, available: 100, invisible: 200 },
            { tag: "margins", width: 300, margins: 10, available: 280, invisible: 20 },
            { tag: "wider than the content", width: 400, margins: 0, available: 400, invisible: 0 }
        ]
    }

    function test_sizes(data) {
        const view = createTemporaryObject(flickableComponent, testCase, {
            width: data.width, contentWidth: 300, leftMargin: data.margins, rightMargin: data.margins })
        compare(view.availableWidth, data.available)
        compare(view.invisibleWidth, data.invisible)
    }

    Component {
        id: formWindow
        ApplicationWindow {
            property alias view: view
            property alias near: near
            property alias middle: middle
            property alias far: far
            property alias last: last
            width: 300
            height: 400
            visible: true

            CRV_Flickable {
                id: view
                anchors.fill: parent
                contentHeight: 1000

                Item {
                    width: 300
                    height: 1000
                    CRV_TextField { id: near; y: 10; width: 100; height: 25 }
                    CRV_TextField { id: middle; y: 300; width: 100; height: 25 }
                    CRV_TextField { id: far; y: 700; width: 100; height: 25 }
                    CRV_TextField { id: last; y: 950; width: 100; height: 25 }
                }
            }
        }
    }

    function test_focusFollowedOnTabOnly() {
        const window = createTemporaryObject(formWindow, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        window.near.forceActiveFocus()
        tryVerify(() => window.near.activeFocus)
        mouseClick(window.middle)
        verify(window.middle.activeFocus)
        compare(window.view.activeFocusItem, window.middle)
        compare(window.view.contentY, 0)
        keyClick(Qt.Key_Tab)
        verify(window.far.activeFocus)
        // The field's centre, 712.5, in the middle of the 400-high view.
        tryCompare(window.view, "contentY", 512.5, 1000)
        keyClick(Qt.Key_Tab)
        tryCompare(window.view, "contentY", 600, 1000)
        keyClick(Qt.Key_Backtab)
        tryCompare(window.view, "contentY", 512.5, 1000)
        window.view.visible = false
        compare(window.view.activeFocusItem, null)
    }

    // Outside an application window the view follows nothing.
    function test_noApplicationWindow() {
        const view = createTemporaryObject(flickableComponent, testCase)
        view.forceActiveFocus()
        compare(view.activeFocusItem, null)
    }

    Component {
        id: listComponent
        ListView {
            width: 100
            height: 100
            model: 3
            delegate: Rectangle { width: 100; height: 25 }
            ScrollBar.vertical: CRV_ScrollBar {}
        }
    }

    function test_scrollBar() {
        const list = createTemporaryObject(listComponent, testCase)
        const bar = list.ScrollBar.vertical
        compare(bar.policy, ScrollBar.AlwaysOff)
        verify(!bar.visible)
        list.model = 10
        tryCompare(bar, "policy", ScrollBar.AlwaysOn)
        verify(bar.visible)
        compare(bar.contentItem.color, "#0d1bb5")
        compare(bar.contentItem.radius, 2)
        compare(bar.contentItem.implicitWidth, 5)
        compare(bar.background.color, "#f1f0f0")
        compare(bar.background.implicitWidth, 7)
        // Shown for good, not only while scrolling: still there once scrolling ended.
        list.contentY = 50
        tryCompare(list, "moving", false)
        verify(bar.visible)
        compare(bar.contentItem.opacity, 1)
    }
}
