import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Style

// A slider and an integer field on one value. The value may not leave min..max, though the
// track spans from..to. The control never writes value: what the user chose is read from
// currentIntValue.
FocusScope {
    id: control

    property alias from: slider.from
    property alias to: slider.to
    property real min: from
    property real max: to
    property alias stepSize: slider.stepSize
    property real value: from
    property alias unit: unitLabel.text
    property real textFieldPreferredWidth: width / 4
    property alias font: field.font
    property alias erroneous: field.erroneous
    property alias errorHint: field.errorHint
    property alias inputMethodHints: field.inputMethodHints
    property alias validator: field.validator
    property alias pressed: slider.pressed
    readonly property alias currentText: field.text
    readonly property int currentIntValue: Math.trunc(slider.value)

    implicitWidth: Theme.defaultControlWidth
    implicitHeight: Theme.defaultControlHeight

    onValueChanged: slider.value = value
    onMinChanged: Qt.callLater(slider.applyLimits)
    onMaxChanged: Qt.callLater(slider.applyLimits)
    Component.onCompleted: {
        slider.value = value
        field.text = slider.currentText()
    }

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacingM

        CRV_Slider {
            id: slider
            objectName: "slider"

            function applyLimits() {
                if (value < control.min || value > control.max)
                    value = Math.max(Math.min(value, control.max), control.min)
            }

            function currentText() {
                return String(Math.trunc(value))
            }

            live: true
            stepSize: 1
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: control.Accessible.name
            onMoved: applyLimits()
            onValueChanged: field.text = currentText()
            // The control's own key handlers see the keys first.
            Keys.forwardTo: [control]
        }

        CRV_TextField {
            id: field
            objectName: "field"

            // Empty or all zeros means min; anything else is clamped into min..max.
            function normalise() {
                const number = /^0*$/.test(text) ? control.min
                             : Math.max(Math.min(Number(text), control.max), control.min)
                text = String(number)
                slider.value = number
                text = slider.currentText()
            }

            Layout.preferredWidth: control.textFieldPreferredWidth
            Layout.fillHeight: true
            inputMethodHints: Qt.ImhDigitsOnly
            validator: IntValidator { bottom: control.min; top: control.max }
            rightPadding: font.pixelSize / 2 + (unitLabel.width > 0 ? unitLabel.implicitWidth + Theme.spacingS : 0)
            Accessible.name: control.Accessible.name
            onActiveFocusChanged: normalise()

            CRV_Label {
                id: unitLabel
                anchors.right: parent.right
                anchors.rightMargin: font.pixelSize / 2
                anchors.verticalCenter: parent.verticalCenter
                font: field.font
            }
        }
    }
}
