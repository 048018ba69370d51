import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

TestCase {
    id: testCase
    name: "Dialogs"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: dialogComponent
        CRV_Dialog {
            width: 201
            height: 121
        }
    }

    function opened(properties) {
        const dialog = createTemporaryObject(dialogComponent, testCase, properties || {})
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "opened" })
        dialog.open()
        spy.wait()
        return dialog
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Half the difference, rounded: an odd width in an even window still lies on a pixel.
    function test_centredOnWholePixels_data() {
        return [
            { tag: "odd in even", width: 201, height: 121, x: 100, y: 90 },
            { tag: "even in even", width: 200, height: 120, x: 100, y: 90 }
        ]
    }

    function test_centredOnWholePixels(data) {
        const dialog = opened({ width: data.width, height: data.height })
        compare(dialog.parent.width, 400)
        compare(dialog.x, data.x)
        compare(dialog.y, data.y)
        dialog.width = data.width + 2
        compare(dialog.x, data.x - 1)
    }

    function test_headerAndFooterPadding_data() {
        return [
            { tag: "bare", title: "", buttons: Dialog.NoButton, top: 30, bottom: 30, header: false, footer: false },
            { tag: "title", title: "Title", buttons: Dialog.NoButton, top: 5, bottom: 30, header: true, footer: false },
            { tag: "buttons", title: "", buttons: Dialog.Ok, top: 30, bottom: 5, header: false, footer: true },
            { tag: "both", title: "Title", buttons: Dialog.Ok | Dialog.Cancel, top: 5, bottom: 5, header: true, footer: true }
        ]
    }

    function test_headerAndFooterPadding(data) {
        const dialog = opened({ title: data.title, standardButtons: data.buttons })
        compare(dialog.topPadding, data.top)
        compare(dialog.bottomPadding, data.bottom)
        compare(dialog.leftPadding, 30)
        compare(dialog.rightPadding, 30)
        compare(dialog.header.visible, data.header)
        compare(dialog.footer.visible, data.footer)
        if (data.header) {
            compare(dialog.header.font.pixelSize, 22)
            compare(dialog.header.topPadding, 30)
            compare(dialog.header.bottomPadding, 5)
            const rule = dialog.header.children[0]
            compare(rule.height, 1)
            compare(rule.width, dialog.header.width - 60)
            compare(rule.y + rule.height, dialog.header.height)
            compare(rule.color, dialog.palette.mid)
        }
        if (data.footer) {
            compare(dialog.footer.topPadding, 20)
            compare(dialog.footer.bottomPadding, 30)
            compare(dialog.footer.itemAt(0).height, 40)
        } else {
            compare(dialog.footer.contentItem.contentHeight, 0)
        }
    }

    function test_closeCross_data() {
        return [
            { tag: "no auto close", policy: Popup.NoAutoClose, shown: false },
            { tag: "escape", policy: Popup.NoAutoClose | Popup.CloseOnEscape, shown: true },
            { tag: "escape, modal", policy: Popup.NoAutoClose | Popup.CloseOnEscape, shown: true, modal: true },
            { tag: "default", policy: Popup.CloseOnEscape | Popup.CloseOnPressOutside, shown: true }
        ]
    }

    function test_closeCross(data) {
        const dialog = opened({ closePolicy: data.policy, modal: !!data.modal })
        const close = findChild(dialog.background, "close")
        compare(close.visible, data.shown)
        if (!data.shown)
            return
        compare(close.width, 12)
        // 10 from the top and right edges of the background.
        const corner = close.mapToItem(dialog.background, close.width, 0)
        compare(corner.x, dialog.background.width - 10)
        compare(corner.y, 10)
        const closed = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "closed" })
        mouseClick(close)
        closed.wait()
        verify(!dialog.visible)
    }

    // Both ways over 300 ms: from 0 and 0.95 while it opens, back there while it closes.
    function test_fadeAndScale() {
        const dialog = createTemporaryObject(dialogComponent, testCase)
        const opened = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "opened" })
        dialog.open()
        verify(dialog.opacity < 0.5)
        verify(dialog.scale < 1)
        opened.wait()
        compare(dialog.opacity, 1)
        compare(dialog.scale, 1)
        checkTransition(dialog.enter)
        const closed = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "closed" })
        dialog.close()
        verify(dialog.visible)
        // Still shown while it fades out.
        tryVerify(() => dialog.opacity < 1 && dialog.scale < 1)
        closed.wait()
        verify(!dialog.visible)
        checkTransition(dialog.exit)
    }

    // A transition's animations exist once it has run.
    function checkTransition(transition) {
        const parallel = transition.animations[0]
        compare(parallel.animations.length, 2)
        for (let i = 0; i < 2; ++i) {
            compare(parallel.animations[i].duration, 300)
            compare(parallel.animations[i].easing.type, Easing.OutQuint)
        }
    }

    function test_modalDimming() {
        const dialog = opened({ modal: true })
        compare(dialog.Overlay.modal.createObject(null).color, "#40212020")
    }

    Component {
        id: boxComponent
        CRV_DialogButtonBox {
            y: 100
            CRV_Button {
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            }
            CRV_Button {
                text: "Apply"
                enabled: false
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            }
            CRV_Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            }
        }
    }

    function buttonNamed(box, text) {
        for (let i = 0; i < box.count; ++i) {
            if (box.itemAt(i).text === text)
                return box.itemAt(i)
        }
        return null
    }

    // Right skips the disabled Apply and stops at the end; Left goes back past it.
    function test_buttonBoxKeys() {
        const box = createTemporaryObject(boxComponent, testCase)
        compare(box.count, 3)
        compare(box.itemAt(0).text, "OK")
        compare(box.itemAt(2).text, "Cancel")
        box.itemAt(0).forceActiveFocus()
        compare(box.contentItem.focusIndex, 0)
        compare(box.currentIndex, 0)
        const steps = [[Qt.Key_Right, 2], [Qt.Key_Right, 2], [Qt.Key_Left, 0], [Qt.Key_Left, 0]]
        for (const [key, index] of steps) {
            keyClick(key)
            compare(box.currentIndex, index)
            verify(box.itemAt(index).activeFocus)
        }
        box.itemAt(2).forceActiveFocus()
        compare(box.currentIndex, 2)
        box.itemAt(2).focus = false
        testCase.forceActiveFocus()
        compare(box.contentItem.focusIndex, -1)
        compare(box.currentIndex, -1)
    }

    function test_buttonWidths() {
        const dialog = opened({ standardButtons: Dialog.Ok | Dialog.Cancel })
        const ok = buttonNamed(dialog.footer, "OK")
        verify(ok)
        verify(ok.implicitWidth < 80)
        compare(ok.width, 80)
        ok.text = "A text much too long for any button of a dialog"
        // The label's row lays out on the next polish.
        tryVerify(() => ok.implicitWidth > 140)
        compare(ok.width, 140)
        compare(ok.style, CRV_Button.Secondary)
    }

    function test_cancelSignals() {
        const dialog = opened({ standardButtons: Dialog.Ok | Dialog.Cancel })
        const fromDialog = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "buttonClicked" })
        const fromBox = createTemporaryObject(spyComponent, testCase, { target: dialog.footer, signalName: "buttonClicked" })
        const rejected = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "rejected" })
        mouseClick(buttonNamed(dialog.footer, "Cancel"))
        compare(fromBox.count, 1)
        compare(fromBox.signalArguments[0][0], "Cancel")
        compare(fromDialog.count, 1)
        compare(fromDialog.signalArguments[0][0], "Cancel")
        compare(rejected.count, 1)
    }

    Component {
        id: expandComponent
        CRV_Expand {
            text: "Details"
        }
    }

    function test_expand() {
        const expand = createTemporaryObject(expandComponent, testCase)
        compare(expand.implicitHeight, 17.5)
        compare(expand.indicator.width, 17.5)
        compare(expand.Accessible.name, "Details")
        compare(expand.contentItem.leftPadding, 17.5 + 5)
        const arrow = findChild(expand.indicator, "arrow")
        compare(arrow.color, "#0d1bb5")
        expand.forceActiveFocus()
        // The frame surrounds the arrow's square only.
        const frame = expand.indicator.children[2]
        verify(frame.visible)
        compare(frame.width, expand.indicator.width + 6)
        keyClick(Qt.Key_Space)
        verify(expand.checked)
        keyClick(Qt.Key_Space)
        verify(!expand.checked)
        expand.enabled = false
        compare(arrow.color, "#d0cece")
    }

    Component {
        id: groupComponent
        CRV_GroupBox {
            title: "Group"
            width: 300
            Item {
                implicitWidth: 100
                implicitHeight: 50
            }
        }
    }

    // The rule lies along the title's bottom edge.
    function test_groupBoxRule() {
        const group = createTemporaryObject(groupComponent, testCase)
        compare(group.label.font.pixelSize, 16)
        compare(group.padding, 0)
        const rule = group.background.children[0]
        const ruleTop = group.background.y + rule.y
        compare(ruleTop, group.label.height - 1 - (group.topPadding - group.label.height - group.spacing))
        compare(rule.width, 300)
    }
}
