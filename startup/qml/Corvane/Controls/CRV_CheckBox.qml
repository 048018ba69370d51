import QtQuick
import QtQuick.Controls
import Corvane.Style

CheckBox {
    id: control

    property alias color: label.color

    implicitHeight: 0.7 * Theme.defaultControlHeight
    spacing: Theme.spacingS
    Accessible.name: text

    indicator: CRV_CheckIndicator {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        checkState: control.checkState
        enabled: control.enabled

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: CRV_Label {
        id: label
        text: control.text
        font: control.font
        color: control.palette.windowText
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
    }
}
