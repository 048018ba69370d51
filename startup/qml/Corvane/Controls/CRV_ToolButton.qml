import QtQuick
import QtQuick.Controls
import Corvane.Style

// A compact button that takes its colours from its palette.
ToolButton {
    id: control

    enum CRV_ToolButtonStyle { Default, Primary, Secondary, Success, Warning }

    property real radius: 6
    property int style: CRV_ToolButton.Default

    implicitHeight: Theme.defaultToolButtonHeight
    padding: Theme.spacingM
    spacing: Theme.spacingS
    focusPolicy: Qt.StrongFocus
    display: Button.TextOnly
    Accessible.name: text

    palette.button: Theme.defaultBackgroundColor
    palette.buttonText: Theme.defaultAccentColor
    palette.dark: Theme.defaultAccentColor
    palette.mid: Theme.defaultDisabledColor
    palette.midlight: Colors.lightGrey

    states: [
        State {
            when: control.style === CRV_ToolButton.Primary
            PropertyChanges {
                target: control
                palette.button: Colors.corvaneBlue
                palette.midlight: Colors.darkerBlue
                palette.mid: Colors.darkBlue
                palette.buttonText: Colors.white
            }
        },
        State {
            when: control.style === CRV_ToolButton.Secondary
            PropertyChanges {
                target: control
                palette.button: Colors.white
                palette.midlight: Colors.lightGrey
                palette.mid: Colors.disabled
                palette.buttonText: Colors.corvaneBlue
                palette.dark: Colors.corvaneBlue
            }
        },
        State {
            when: control.style === CRV_ToolButton.Success
            PropertyChanges {
                target: control
                palette.button: Colors.brightGreen
                palette.midlight: Colors.darkerGreen
                palette.mid: Colors.darkGreen
                palette.buttonText: Colors.white
            }
        },
        State {
            when: control.style === CRV_ToolButton.Warning
            PropertyChanges {
                target: control
                palette.button: Colors.pink
                palette.midlight: Colors.lightRed
                palette.mid: Colors.red
                palette.buttonText: Colors.white
            }
        }
    ]

    background: Rectangle {
        radius: control.radius
        color: !control.enabled ? control.palette.button
             : control.pressed ? control.palette.mid
             : control.hovered ? control.palette.midlight
             : control.palette.button
        border.width: 1
        border.color: control.palette.dark
        opacity: control.enabled ? 1 : 0.4

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        opacity: control.enabled ? 1 : 0.4

        CRV_Text {
            id: label
            objectName: "label"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            text: control.text
            color: control.palette.buttonText
            font.weight: Font.DemiBold
            visible: control.display !== Button.IconOnly
            leftPadding: icon.visible && icon.width > 0 && control.display !== Button.IconOnly
                         ? icon.width + control.spacing : 0

            Image {
                id: icon
                objectName: "icon"
                source: control.icon.source
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                sourceSize: Qt.size(control.icon.width, control.icon.height)
                visible: control.display !== Button.TextOnly
            }
        }

        // Icon alone: the label's box is hidden with its text.
        Image {
            objectName: "iconOnly"
            anchors.centerIn: parent
            source: control.icon.source
            sourceSize: Qt.size(control.icon.width, control.icon.height)
            visible: control.display === Button.IconOnly
        }
    }
}
