import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

// The combo boxes' pop-up geometry, groups, elision tool tip and keys, and the multiple
// choice over its model.
TestCase {
    id: testCase
    name: "ComboBoxes"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: windowComponent
        ApplicationWindow {
            property alias combo: combo
            property alias multi: multi
            property alias multiModel: multiModel
            width: 600
            height: 800
            visible: true

            CRV_ComboBox {
                id: combo
                x: 20
                y: 20
            }

            CRV_MultiselectComboBox {
                id: multi
                x: 300
                y: 20
                model: MultiselectComboBoxListModel {
                    id: multiModel
                    stringList: ["A", "B", "C"]
                }
            }
        }
    }

    function shownWindow() {
        const window = createTemporaryObject(windowComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        return window
    }

    function opened(combo) {
        combo.popup.open()
        tryCompare(combo.popup, "opened", true)
        const list = findChild(combo.popup.contentItem, "popupList")
        tryVerify(() => list.count === combo.count)
        // Rows are made once the list has its height.
        tryVerify(() => list.count === 0 || list.itemAtIndex(Math.min(list.count, 3) - 1) !== null)
        return list
    }

    function test_popupWidth_data() {
        return [
            { tag: "long row", rows: ["short", "W".repeat(60)], width: 320 },
            { tag: "rows that fit", rows: ["a", "bb"], width: 250 }
        ]
    }

    function test_popupWidth(data) {
        const window = shownWindow()
        window.combo.model = data.rows
        opened(window.combo)
        tryCompare(window.combo.popup, "width", data.width)
        compare(window.combo.popup.y, 25)
    }

    function test_popupHeight() {
        const window = shownWindow()
        const rows = []
        for (let i = 0; i < 100; ++i)
            rows.push("row " + i)
        window.combo.model = rows
        compare(window.combo.popupMaximumHeight, 295)
        const list = opened(window.combo)
        compare(window.combo.popup.height, 295)
        verify(list.contentHeight > 295)
        verify(list.ScrollBar.vertical.visible)
    }

    // With nothing to choose the box keeps the keyboard.
    function test_emptyModel() {
        const window = shownWindow()
        window.combo.model = []
        window.combo.forceActiveFocus()
        window.combo.popup.open()
        tryCompare(window.combo.popup, "visible", false)
        verify(window.combo.activeFocus)
    }

    ListModel {
        id: groupedRows
        ListElement { text: "one"; group: "A" }
        ListElement { text: "two"; group: "A" }
        ListElement { text: "three"; group: "B" }
    }

    function headings(list) {
        const found = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const child = list.contentItem.children[i]
            if (child.section !== undefined && child.visible)
                found.push({ text: child.text, y: child.y, bold: child.font.bold, height: child.height })
        }
        return found.sort((a, b) => a.y - b.y)
    }

    function test_groups() {
        const window = shownWindow()
        window.combo.textRole = "text"
        window.combo.model = groupedRows
        const list = opened(window.combo)
        const found = headings(list)
        compare(found.map(h => h.text), ["A", "B"])
        compare(found[0].bold, true)
        compare(found[0].height, 35)
        // "B" stands below the two rows of "A".
        const third = list.itemAtIndex(2)
        compare(third.text, "three")
        verify(found[1].y < third.y && found[1].y > list.itemAtIndex(1).y)
    }

    function test_elisionToolTip_data() {
        return [
            { tag: "focused", enable: true, open: false, text: "a much longer text than fits", shown: true },
            { tag: "open", enable: true, open: true, text: "a much longer text than fits", shown: false },
            { tag: "switched off", enable: false, open: false, text: "a much longer text than fits", shown: false },
            { tag: "fits", enable: true, open: false, text: "ab", shown: false }
        ]
    }

    function test_elisionToolTip(data) {
        const window = shownWindow()
        window.combo.width = 100
        window.combo.toolTipEnableOnElision = data.enable
        window.combo.model = [data.text]
        window.combo.forceActiveFocus()
        if (data.open)
            opened(window.combo)
        const tip = findChild(window.combo.contentItem, "elisionTip")
        compare(tip.text, data.text)
        if (data.shown) {
            tryCompare(tip, "visible", true)
            tryCompare(tip, "opened", true)
        } else {
            // Once the display knows whether it is elided, the tip's rule is settled.
            tryCompare(window.combo.contentItem, "truncated", data.text.length > 2)
            compare(tip.visible, false)
        }
    }

    Component {
        id: delegateComponent
        CRV_ComboBoxDelegate {
            text: "row"
            width: 200
        }
    }

    function test_delegateKeys_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }, { tag: "Space", key: Qt.Key_Space }]
    }

    function test_delegateKeys(data) {
        const row = createTemporaryObject(delegateComponent, testCase)
        const clicked = createTemporaryObject(spyComponent, testCase, { target: row, signalName: "clicked" })
        row.forceActiveFocus()
        keyClick(data.key)
        compare(clicked.count, 1)
    }

    function test_delegateLook() {
        const row = createTemporaryObject(delegateComponent, testCase, { emphasized: true, highlighted: true })
        verify(row.font.bold)
        compare(row.contentItem.color, "#ffffff")
        compare(row.background.color, "#0d1bb5")
        row.height = 0
        verify(!row.visible)
    }

    function test_tabClosesThePopup() {
        const window = shownWindow()
        window.combo.model = ["a", "b"]
        window.combo.forceActiveFocus()
        opened(window.combo)
        keyClick(Qt.Key_Tab)
        tryCompare(window.combo.popup, "visible", false)
    }

    function test_multipleChoice() {
        const window = shownWindow()
        const multi = window.multi
        const activated = createTemporaryObject(spyComponent, testCase, { target: multi, signalName: "activated" })
        const completed = createTemporaryObject(spyComponent, testCase, { target: multi, signalName: "userSelectionCompleted" })
        compare(multi.displayText, "No item selected")
        multi.forceActiveFocus()
        const list = opened(multi)
        const rowB = list.itemAtIndex(1)
        mouseMove(rowB)
        tryCompare(multi, "highlightedIndex", 1)
        mouseClick(rowB)
        compare(window.multiModel.getSelectedStrings(), ["B"])
        compare(multi.displayText, "1 item(s) selected")
        compare(activated.count, 1)
        compare(activated.signalArguments[0][0], 1)
        // Open again at once, not done yet.
        tryCompare(multi.popup, "visible", true)
        compare(completed.count, 0)
        keyClick(Qt.Key_Escape)
        tryCompare(multi.popup, "visible", false)
        compare(completed.count, 1)
    }

    function test_multipleChoiceKeys_data() {
        return [
            { tag: "space", key: Qt.Key_Space, modifiers: Qt.NoModifier, selection: ["A"], activatedWith: 0 },
            { tag: "ctrl+a", key: Qt.Key_A, modifiers: Qt.ControlModifier, selection: ["A", "B", "C"], activatedWith: -1 },
            { tag: "ctrl+i", key: Qt.Key_I, modifiers: Qt.ControlModifier, selection: ["A", "B", "C"], activatedWith: -1 }
        ]
    }

    function test_multipleChoiceKeys(data) {
        const window = shownWindow()
        const multi = window.multi
        multi.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryCompare(multi.popup, "opened", true)
        multi.highlightedIndex === 0 || keyClick(Qt.Key_Down)
        tryCompare(multi, "highlightedIndex", 0)
        const activated = createTemporaryObject(spyComponent, testCase, { target: multi, signalName: "activated" })
        keyClick(data.key, data.modifiers)
        compare(window.multiModel.getSelectedStrings(), data.selection)
        compare(activated.count, 1)
        compare(activated.signalArguments[0][0], data.activatedWith)
        compare(multi.popup.visible, true)
    }

    function test_multipleChoiceRows() {
        const window = shownWindow()
        window.multiModel.selectedStrings = ["C"]
        const list = opened(window.multi)
        const row = list.itemAtIndex(2)
        compare(row.width, 250)
        compare(row.height, 25)
        verify(row.checked)
        verify(findChild(row, "mark").visible)
        verify(!findChild(list.itemAtIndex(0), "mark").visible)
        compare(window.multi.displayText, "1 item(s) selected")
    }
}
