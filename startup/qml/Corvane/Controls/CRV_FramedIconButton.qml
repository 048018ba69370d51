import QtQuick
import QtQuick.Controls
import Corvane.Style

// A round button showing its icon in the icon's own colours.
Button {
    id: control

    enum CRV_ButtonStyle { Default, Primary, Secondary, Success, Warning }

    property color borderColor: Theme.defaultBorderColor
    property color backgroundColor: Theme.defaultBackgroundColor
    property color backgroundColorHovered: Theme.defaultBackgroundColor
    property color backgroundColorPressed: Theme.defaultBackgroundColor
    property color foregroundColor: Theme.defaultForegroundColor
    property real radius: 30
    property int style: CRV_Button.Default
    property double iconScale: 0.5

    spacing: Theme.spacingS

    states: [
        State {
            when: control.style === CRV_Button.Primary
            PropertyChanges {
                target: control
                backgroundColor: Colors.corvaneBlue
                backgroundColorHovered: Colors.darkerBlue
                backgroundColorPressed: Colors.darkBlue
                foregroundColor: Colors.white
            }
        },
        State {
            when: control.style === CRV_Button.Secondary
            PropertyChanges {
                target: control
                borderColor: Colors.corvaneBlue
                backgroundColor: Colors.white
                backgroundColorHovered: Colors.lightGrey
                backgroundColorPressed: Colors.disabled
                foregroundColor: Colors.corvaneBlue
            }
        },
        State {
            when: control.style === CRV_Button.Success
            PropertyChanges {
                target: control
                backgroundColor: Colors.brightGreen
                backgroundColorHovered: Colors.darkerGreen
                backgroundColorPressed: Colors.darkGreen
                foregroundColor: Colors.white
            }
        },
        State {
            when: control.style === CRV_Button.Warning
            PropertyChanges {
                target: control
                backgroundColor: Colors.pink
                backgroundColorHovered: Colors.lightRed
                backgroundColorPressed: Colors.red
                foregroundColor: Colors.white
            }
        }
    ]

    background: Rectangle {
        radius: control.radius
        color: !control.enabled ? Theme.defaultBorderColor
             : control.pressed ? control.backgroundColorPressed
             : control.hovered ? control.backgroundColorHovered
             : control.backgroundColor
        border.width: control.enabled ? 1 : 0
        border.color: control.borderColor

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: Item {
        Image {
            objectName: "icon"
            anchors.centerIn: parent
            width: control.iconScale * control.width
            height: control.iconScale * control.height
            source: control.icon.source
            antialiasing: true
            sourceSize: Qt.size(control.width, control.height)
        }
    }
}
