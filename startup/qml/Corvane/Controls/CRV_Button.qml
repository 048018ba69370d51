import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Style

Button {
    id: control

    enum CRV_ButtonStyle { Default, Primary, Secondary, Success, Warning }

    property color borderColor: Theme.defaultBorderColor
    property color backgroundColor: Theme.defaultBackgroundColor
    property color backgroundColorHovered: Theme.defaultBackgroundColor
    property color backgroundColorPressed: Theme.defaultBackgroundColor
    property color foregroundColor: Theme.defaultForegroundColor
    property real radius: 6
    property int style: CRV_Button.Default

    implicitHeight: Theme.defaultControlButtonHeight
    padding: Theme.spacingL
    spacing: Theme.spacingS
    // Set explicitly: the platforms' defaults differ.
    focusPolicy: Qt.StrongFocus
    display: Button.TextOnly
    Accessible.name: text

    // A style's colours override what a user binds while it is in force; the user's
    // values come back with Default.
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
        color: !control.enabled ? control.backgroundColor
             : control.pressed ? control.backgroundColorPressed
             : control.hovered ? control.backgroundColorHovered
             : control.backgroundColor
        border.width: 1
        border.color: control.borderColor
        opacity: control.enabled ? 1 : 0.4

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        // Never wider than the content item: a long text is elided, not spilled.
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: control.display === Button.TextBesideIcon ? control.spacing : 0

            Image {
                objectName: "icon"
                source: control.icon.source
                visible: control.display !== Button.TextOnly
                sourceSize: Qt.size(control.icon.width, control.icon.height)
                Layout.alignment: Qt.AlignVCenter
            }

            CRV_Text {
                objectName: "label"
                text: control.text
                font.weight: Font.DemiBold
                visible: control.display !== Button.IconOnly
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                // Disabled, the label turns white on the faded fill; the Secondary style
                // keeps its blue label and fades it with the frame.
                color: control.enabled || control.style === CRV_Button.Secondary
                       ? control.foregroundColor : Theme.invertedForegroundColor
                opacity: control.style === CRV_Button.Secondary && !control.enabled ? 0.4 : 1
            }
        }
    }
}
