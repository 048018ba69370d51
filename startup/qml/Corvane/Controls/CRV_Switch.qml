import QtQuick
import QtQuick.Controls
import Corvane.Style

Switch {
    id: control

    readonly property int innerSpacing: 1

    implicitHeight: 22 / 25 * Theme.defaultControlHeight
    implicitWidth: text !== "" ? Theme.defaultControlWidth : 7 / 4 * implicitHeight
    spacing: Theme.spacingS
    padding: 0

    indicator: Rectangle {
        objectName: "track"
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        height: 0.88 * Theme.defaultControlHeight
        width: 1.75 * height
        radius: height / 2
        color: control.checked ? Theme.defaultAccentColor : Theme.defaultBorderColor

        Rectangle {
            objectName: "knob"
            y: control.innerSpacing
            width: parent.height - 2 * control.innerSpacing
            height: width
            radius: width / 2
            x: control.checked ? parent.width - (width + control.innerSpacing) : control.innerSpacing
            color: control.enabled ? Theme.defaultBackgroundColor : Theme.defaultDisabledColor
        }

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: CRV_Text {
        text: control.text
        width: control.width - control.indicator.width
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }
}
