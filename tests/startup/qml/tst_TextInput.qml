import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

TestCase {
    id: testCase
    name: "TextInput"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: textField
        CRV_TextField {
            x: 20
            y: 20
        }
    }

    Component {
        id: searchField
        CRV_SearchField {
            x: 20
            y: 20
        }
    }

    Component {
        id: passwordField
        CRV_PasswordField {
            x: 20
            y: 20
        }
    }

    Component {
        id: textArea
        CRV_TextArea {
            x: 20
            y: 20
            width: 300
            height: 200
        }
    }

    // The item that takes the typing: the password field's inner input.
    function typingItem(field) {
        return findChild(field, "input") || field
    }

    function test_ctrlU_data() {
        return [
            { tag: "text field", component: textField },
            { tag: "search field", component: searchField },
            { tag: "password field", component: passwordField }
        ]
    }

    function test_ctrlU(data) {
        const field = createTemporaryObject(data.component, testCase, { text: "abc def" })
        const input = typingItem(field)
        input.forceActiveFocus()
        input.cursorPosition = 3
        keyClick(Qt.Key_U, Qt.ControlModifier)
        compare(field.text, "abc def")
        keyClick(Qt.Key_U, Qt.ControlModifier | Qt.ShiftModifier)
        compare(field.text, "abc def")
        compare(input.cursorPosition, 3)
        keyClick(Qt.Key_U)
        compare(field.text, "abcu def")
    }

    function test_fieldGeometry() {
        const field = createTemporaryObject(textField, testCase)
        compare(field.width, 250)
        compare(field.height, 25)
        compare(field.leftPadding, 7)
        compare(field.rightPadding, 7)
        compare(field.topPadding, 4)
        compare(field.font.pixelSize, 13)
    }

    function bubbleOf(field) {
        for (let i = 0; i < field.data.length; ++i) {
            if (field.data[i].objectName === "errorHint")
                return field.data[i]
        }
        return null
    }

    function test_errorHint_data() {
        return [
            { tag: "shown", erroneous: true, hint: "Required", hintVisible: true, border: "#e60006", bubble: true },
            { tag: "hint hidden", erroneous: true, hint: "Required", hintVisible: false, border: "#e60006", bubble: false },
            { tag: "no hint", erroneous: true, hint: "", hintVisible: true, border: "#e60006", bubble: false },
            { tag: "not erroneous", erroneous: false, hint: "Required", hintVisible: true, border: "#d0cece", bubble: false }
        ]
    }

    function test_errorHint(data) {
        const field = createTemporaryObject(textField, testCase, {
            erroneous: data.erroneous, errorHint: data.hint, errorHintVisible: data.hintVisible })
        compare(field.background.border.color, data.border)
        const bubble = bubbleOf(field)
        tryCompare(bubble, "visible", data.bubble)
        if (!data.bubble)
            return
        compare(bubble.x, 0)
        compare(bubble.y, field.height)
        compare(bubble.topPadding, 10)
        compare(bubble.contentItem.text, "Required")
        compare(bubble.contentItem.color, "#ffffff")
        compare(bubble.contentItem.font.pixelSize, 10)
        compare(bubble.background.children[1].color, "#b80000")
    }

    Component {
        id: scrolled
        Flickable {
            width: 300
            height: 100
            contentWidth: 800
            contentHeight: 300
            property alias field: field
            CRV_TextField {
                id: field
                x: 20
                y: 20
                erroneous: true
                errorHint: "Required"
            }
        }
    }

    // Scrolled out of its Flickable the bubble goes, and comes back with the field.
    function test_errorHintInFlickable() {
        const flickable = createTemporaryObject(scrolled, testCase)
        const bubble = bubbleOf(flickable.field)
        tryCompare(bubble, "visible", true)
        flickable.contentX = 100
        tryCompare(bubble, "visible", false)
        flickable.contentX = 0
        tryCompare(bubble, "visible", true)
        flickable.contentY = 200
        tryCompare(bubble, "visible", false)
        flickable.contentY = 0
        tryCompare(bubble, "visible", true)
    }

    function masked(text) {
        return text.length > 0 && text.indexOf("secret".charAt(0)) < 0 && !/[a-z]/.test(text)
    }

    function test_passwordField() {
        const field = createTemporaryObject(passwordField, testCase)
        const input = findChild(field, "input")
        const eye = findChild(field, "eye")
        input.forceActiveFocus()
        keyClick(Qt.Key_S); keyClick(Qt.Key_E); keyClick(Qt.Key_C); keyClick(Qt.Key_R); keyClick(Qt.Key_E); keyClick(Qt.Key_T)
        compare(field.text, "secret")
        compare(input.displayText.length, 6)
        // The last character may stay readable a moment where the platform delays masking.
        tryVerify(() => masked(input.displayText), 5000)
        verify(!field.showPassword)
        verify(eye.icon.source.toString().endsWith("Assets/ShowEye.svg"))
        mouseClick(eye)
        verify(field.showPassword)
        compare(input.displayText, "secret")
        verify(eye.icon.source.toString().endsWith("Assets/HideEye.svg"))
        // A click on the eye returns the focus to the input.
        verify(input.activeFocus)
        field.enabled = false
        verify(!field.showPassword)
        verify(masked(input.displayText))
        field.enabled = true
        verify(!field.showPassword)
    }

    // Text set from outside reaches the input; an edit is reported by the outer field.
    function test_passwordTextFlows() {
        const field = createTemporaryObject(passwordField, testCase, { text: "abc" })
        const input = findChild(field, "input")
        compare(input.text, "abc")
        const edited = createTemporaryObject(spyComponent, testCase, { target: field, signalName: "textEdited" })
        input.forceActiveFocus()
        input.cursorPosition = 3
        keyClick(Qt.Key_D)
        compare(field.text, "abcd")
        compare(edited.count, 1)
        compare(field.rightPadding, 6.5 + 25)
        // The input's focus changes are the outer field's.
        const focus = createTemporaryObject(spyComponent, testCase, { target: field, signalName: "activeFocusChanged" })
        testCase.forceActiveFocus()
        verify(!input.activeFocus)
        compare(focus.count, 1)
        compare(focus.signalArguments[0][0], false)
        focus.clear()
        field.forceActiveFocus()
        verify(input.activeFocus)
        verify(focus.signalArguments.some(arguments => arguments[0] === true))
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: tabbed
        Column {
            property alias before: before
            property alias field: field
            CRV_TextField {
                id: before
            }
            CRV_PasswordField {
                id: field
                text: "abc"
            }
        }
    }

    // Tab reaches the input (the ring on the field), then the eye; Space toggles the eye.
    function test_passwordTabOrder() {
        const column = createTemporaryObject(tabbed, testCase)
        const input = findChild(column.field, "input")
        const eye = findChild(column.field, "eye")
        column.before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(input.activeFocus)
        verify(column.field.background.focusFrame.visible)
        keyClick(Qt.Key_Tab)
        verify(eye.activeFocus)
        verify(!column.field.background.focusFrame.visible)
        keyClick(Qt.Key_Space)
        verify(column.field.showPassword)
        keyClick(Qt.Key_Space)
        verify(!column.field.showPassword)
    }

    function test_searchFieldClear() {
        const field = createTemporaryObject(searchField, testCase)
        const clear = findChild(field, "clear")
        verify(!clear.visible)
        compare(field.rightPadding, 6.5)
        compare(field.leftPadding, 6.5 + 25)
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        verify(clear.visible)
        compare(field.rightPadding, 6.5 + 25)
        mouseClick(clear)
        compare(field.text, "")
        verify(!clear.visible)
        // Emptied by Space from the button, the focus goes back to the field.
        field.forceActiveFocus()
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_Tab)
        verify(clear.activeFocus)
        keyClick(Qt.Key_Space)
        compare(field.text, "")
        verify(field.activeFocus)
    }

    function test_textAreaLimit() {
        const area = createTemporaryObject(textArea, testCase, { maximumLength: 255, text: "x".repeat(250) })
        area.forceActiveFocus()
        area.cursorPosition = 250
        for (let i = 0; i < 5; ++i)
            keyClick(Qt.Key_A)
        compare(area.length, 255)
        keyClick(Qt.Key_A)
        compare(area.length, 255)
        compare(area.cursorPosition, 255)
        // A paste that would pass the limit is refused whole; the cursor stays.
        clipboardSource.text = "0123456789"
        clipboardSource.selectAll()
        clipboardSource.copy()
        area.forceActiveFocus()
        area.cursorPosition = 100
        area.paste()
        compare(area.length, 255)
        compare(area.text, "x".repeat(250) + "aaaaa")
        compare(area.cursorPosition, 100)
        area.remove(0, 20)
        area.cursorPosition = 100
        area.paste()
        compare(area.length, 245)
        compare(area.cursorPosition, 110)
    }

    TextEdit {
        id: clipboardSource
        visible: false
    }

    function test_textAreaWithoutLimitOrZero() {
        const open = createTemporaryObject(textArea, testCase)
        open.text = "y".repeat(5000)
        compare(open.length, 5000)
        const none = createTemporaryObject(textArea, testCase, { maximumLength: 0 })
        none.forceActiveFocus()
        keyClick(Qt.Key_A)
        compare(none.text, "")
        none.erroneous = true
        compare(none.background.border.color, "#e60006")
    }

    Component {
        id: frameComponent
        CRV_FieldFrame {}
    }

    function test_fieldFrame_data() {
        return [
            { tag: "plain", enabled: true, error: false, fill: "#ffffff", border: "#d0cece" },
            { tag: "disabled in error", enabled: false, error: true, fill: "#f1f0f0", border: "#e60006" }
        ]
    }

    function test_fieldFrame(data) {
        const frame = createTemporaryObject(frameComponent, testCase, { enabledControl: data.enabled, errorControl: data.error })
        compare(frame.color, data.fill)
        compare(frame.border.color, data.border)
        compare(frame.radius, 4)
    }
}
