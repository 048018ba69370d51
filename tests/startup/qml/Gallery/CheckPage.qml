import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// Check boxes in every state, switches, a slider and the slider with its text field.
CRV_Page {
    function report() {
        return { tristate: tristate.checkState, switchOn: plainSwitch.checked ? 1 : 0,
                 pairValue: pair.currentIntValue, pairText: JSON.stringify(pair.currentText), sliderValue: Math.round(slider.value) }
    }

    Column {
        x: 30
        y: 30
        spacing: 20

        CRV_CheckBox { id: tristate; objectName: "tristate"; text: "Three states"; tristate: true }
        CRV_CheckBox { text: "Disabled, partly checked"; tristate: true; checkState: Qt.PartiallyChecked; enabled: false }
        CRV_CheckBox { text: "Disabled, checked"; checked: true; enabled: false }
        CRV_CheckBox { text: "Red text"; color: "red"; checked: true }
        CRV_Switch { id: plainSwitch; objectName: "plainSwitch" }
        CRV_Switch { text: "A switch with text"; checked: true }
        CRV_Switch { text: "Disabled"; enabled: false }
        CRV_Slider { id: slider; objectName: "slider"; value: 30 }
        CRV_Slider { value: 60; enabled: false }
        CRV_SliderWithTextField {
            id: pair
            objectName: "pair"
            width: 300
            min: 10
            max: 50
            value: 20
            unit: "GB"
        }
    }
}
