import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

// Check box and indicator states, the switch's geometry, the slider's wheel rule and the
// slider with its text field.
TestCase {
    id: testCase
    name: "CheckSlider"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: checkComponent
        CRV_CheckBox {
            text: "Check"
            tristate: true
        }
    }

    Component {
        id: indicatorComponent
        CRV_CheckIndicator {}
    }

    function test_checkStates_data() {
        return [
            { tag: "unchecked", state: Qt.Unchecked, enabled: true, fill: "#ffffff", mark: false, source: "CheckMarkWhite.svg" },
            { tag: "partly", state: Qt.PartiallyChecked, enabled: true, fill: "#0d1bb5", mark: true, source: "HorizontalLineWhite.svg" },
            { tag: "checked", state: Qt.Checked, enabled: true, fill: "#0d1bb5", mark: true, source: "CheckMarkWhite.svg" },
            { tag: "disabled unchecked", state: Qt.Unchecked, enabled: false, fill: "#d0cece", mark: false, source: "CheckMarkWhite.svg" },
            { tag: "disabled partly", state: Qt.PartiallyChecked, enabled: false, fill: "#d0cece", mark: true, source: "HorizontalLineWhite.svg" },
            { tag: "disabled checked", state: Qt.Checked, enabled: false, fill: "#d0cece", mark: true, source: "CheckMarkWhite.svg" }
        ]
    }

    // The box's square and the indicator alone draw the same.
    function test_checkStates(data) {
        const box = createTemporaryObject(checkComponent, testCase, { checkState: data.state, enabled: data.enabled })
        const parent = createTemporaryObject(indicatorHolder, testCase, { enabled: data.enabled })
        const alone = createTemporaryObject(indicatorComponent, parent, { checkState: data.state })
        for (const square of [box.indicator, alone]) {
            compare(square.width, 17.5)
            compare(square.radius, 4)
            compare(square.border.color, "#d0cece")
            compare(square.color, data.fill)
            const mark = findChild(square, "mark")
            compare(mark.visible, data.mark)
            compare(mark.width, 9.5)
            compare(mark.height, 7.6)
            verify(mark.source.toString().endsWith(data.source))
        }
    }

    Component {
        id: indicatorHolder
        Item {}
    }

    function test_tristateCycle() {
        const box = createTemporaryObject(checkComponent, testCase)
        const states = []
        for (let i = 0; i < 4; ++i) {
            mouseClick(box)
            states.push(box.checkState)
        }
        compare(states, [Qt.PartiallyChecked, Qt.Checked, Qt.Unchecked, Qt.PartiallyChecked])
        box.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(box.checkState, Qt.Checked)
    }

    function test_checkBoxLabel() {
        const box = createTemporaryObject(checkComponent, testCase, { color: "red" })
        compare(box.contentItem.color, "#ff0000")
        compare(box.indicator.color, "#ffffff")
        compare(box.contentItem.leftPadding, 22.5)
        compare(box.implicitHeight, 17.5)
        compare(box.Accessible.name, "Check")
        box.LayoutMirroring.enabled = true
        compare(box.contentItem.leftPadding, 0)
        compare(box.contentItem.rightPadding, 22.5)
    }

    Component {
        id: switchComponent
        CRV_Switch {}
    }

    function test_switch_data() {
        return [
            { tag: "no text", text: "", width: 38.5 },
            { tag: "text", text: "Switch", width: 250 }
        ]
    }

    function test_switch(data) {
        const control = createTemporaryObject(switchComponent, testCase, { text: data.text })
        compare(control.width, data.width)
        compare(control.height, 22)
        compare(control.indicator.width, 38.5)
        compare(control.contentItem.leftPadding, 43.5)
        const knob = findChild(control, "knob")
        compare(knob.width, 20)
        compare(knob.x, 1)
        compare(knob.y, 1)
        compare(control.indicator.color, "#d0cece")
        mouseClick(control)
        verify(control.checked)
        compare(knob.x, 17.5)
        compare(control.indicator.color, "#0d1bb5")
        control.enabled = false
        compare(knob.color, "#f1f0f0")
        compare(control.indicator.color, "#0d1bb5")
    }

    Component {
        id: sliderComponent
        CRV_Slider {}
    }

    function test_sliderEnds_data() {
        return [
            { tag: "from", value: 1, filled: 0, handle: 0 },
            { tag: "to", value: 100, filled: 250, handle: 233 }
        ]
    }

    function test_sliderEnds(data) {
        const slider = createTemporaryObject(sliderComponent, testCase, { value: data.value })
        compare(slider.width, 250)
        compare(slider.height, 25)
        compare(findChild(slider, "filled").width, data.filled)
        compare(slider.handle.x, data.handle)
        compare(slider.handle.y, 4)
        slider.enabled = false
        compare(findChild(slider, "filled").color, "#d0cece")
        compare(slider.handle.color, "#f1f0f0")
    }

    // The wheel over a page leaves a slider alone until the user picked it.
    function test_sliderWheel() {
        const slider = createTemporaryObject(sliderComponent, testCase, { value: 50 })
        mouseWheel(slider, 125, 12, 0, 120)
        compare(slider.value, 50)
        mouseClick(slider.handle)
        verify(slider.activeFocus)
        const before = slider.value
        mouseWheel(slider, 125, 12, 0, 120)
        verify(slider.value !== before)
    }

    Component {
        id: pairComponent
        Item {
            property alias control: control
            property alias after: after
            width: 400
            height: 100
            CRV_SliderWithTextField {
                id: control
                width: 250
                from: 1
                to: 100
                min: 10
                max: 50
                value: 20
            }
            CRV_TextField {
                id: after
                y: 50
            }
        }
    }

    function pair() {
        const item = createTemporaryObject(pairComponent, testCase)
        const field = findChild(item.control, "field")
        const slider = findChild(item.control, "slider")
        compare(field.text, "20")
        return { control: item.control, field: field, slider: slider }
    }

    // Where on the slider the handle stands at a value.
    function sliderX(slider, value) {
        return slider.handle.width / 2 + (value - slider.from) / (slider.to - slider.from) * (slider.availableWidth - slider.handle.width)
    }

    function test_dragBeyondMax() {
        const p = pair()
        mousePress(p.slider, sliderX(p.slider, 20), 12)
        mouseMove(p.slider, sliderX(p.slider, 80), 12)
        mouseRelease(p.slider, sliderX(p.slider, 80), 12)
        compare(p.slider.value, 50)
        compare(p.control.currentText, "50")
        compare(p.control.currentIntValue, 50)
        compare(p.control.value, 20)
    }

    function test_typed_data() {
        return [
            { tag: "within", typed: "30", text: "30", value: 30 },
            { tag: "below min", typed: "5", text: "10", value: 10 },
            { tag: "empty", typed: "", text: "10", value: 10 },
            { tag: "zeros", typed: "00", text: "10", value: 10 }
        ]
    }

    function test_typed(data) {
        const p = pair()
        p.field.forceActiveFocus()
        p.field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const character of data.typed)
            keyClick(character)
        keyClick(Qt.Key_Tab)
        verify(!p.field.activeFocus)
        compare(p.control.currentText, data.text)
        compare(p.slider.value, data.value)
        compare(p.control.currentIntValue, data.value)
        // What the user chose is read from currentIntValue; value keeps what was set.
        compare(p.control.value, 20)
    }

    // Lowering max pulls the value in once, after the change was processed.
    function test_limitsChanged() {
        const p = pair()
        p.slider.value = 40
        p.control.max = 20
        compare(p.slider.value, 40)
        tryCompare(p.slider, "value", 20)
        compare(p.control.currentText, "20")
        p.control.value = 90
        compare(p.slider.value, 90)
        compare(p.control.currentText, "90")
        p.control.min = 15
        tryCompare(p.slider, "value", 20)
    }

    function test_unitPadding() {
        const p = pair()
        const plain = p.field.rightPadding
        compare(plain, 6.5)
        p.control.unit = "GB"
        verify(p.field.rightPadding > plain + 5)
        compare(p.control.implicitHeight, 25)
        compare(p.field.width, 62.5)
    }
}
