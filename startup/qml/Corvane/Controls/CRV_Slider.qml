import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

Slider {
    id: control

    implicitWidth: Theme.defaultControlWidth
    implicitHeight: Theme.defaultControlHeight
    padding: 0
    from: 1
    to: 100
    // Scrolling a page over a slider leaves it alone until the user picked it.
    wheelEnabled: activeFocus

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 5
        radius: 2.5
        color: Theme.defaultDisabledColor

        Rectangle {
            objectName: "filled"
            width: control.visualPosition * parent.width
            height: 5
            radius: 2.5
            color: control.enabled ? Theme.defaultAccentColor : Theme.defaultBorderColor
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 17
        height: 17
        radius: 8.5
        color: control.enabled ? Theme.defaultAccentColor : Theme.defaultDisabledColor
        border.width: 3
        border.color: Theme.defaultBackgroundColor
        layer.enabled: true
        layer.effect: DropShadow {
            color: Qt.rgba(0, 0, 0, 0.3)
            verticalOffset: 1
            transparentBorder: true
        }

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }
}
