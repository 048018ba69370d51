import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

// A disclosure arrow with a text. It only shows open or closed; its user shows and hides
// what it opens through checked.
CheckBox {
    id: control

    property alias color: label.color

    implicitHeight: 0.7 * Theme.defaultControlHeight
    spacing: Theme.spacingS
    Accessible.name: text

    indicator: Rectangle {
        x: control.mirrored ? control.width - width : 0
        y: (control.height - height) / 2
        width: 0.7 * Theme.defaultControlHeight
        height: width
        radius: 4

        Image {
            id: arrow
            anchors.centerIn: parent
            width: parent.width
            height: parent.width
            sourceSize: Qt.size(width, height)
            source: control.checkState === Qt.Unchecked ? "Assets/ExpandClosedWhite.svg" : "Assets/ExpandOpenWhite.svg"
            visible: false
        }

        ColorOverlay {
            objectName: "arrow"
            anchors.fill: arrow
            source: arrow
            color: control.enabled ? Theme.defaultAccentColor : Theme.defaultBorderColor
        }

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
