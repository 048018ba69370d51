import QtQuick
import QtQuick.Controls
import Corvane.Style

TabButton {
    id: control

    clip: width === 0
    icon.width: 15
    icon.height: 15
    padding: 0
    spacing: Theme.spacingS
    palette.buttonText: checked || activeFocus ? Colors.darkBlue : Colors.corvaneBlue

    contentItem: Item {
        // Sized for the widest look, so checking or focusing never changes the width.
        implicitWidth: Math.max(shown.implicitWidth, measure.implicitWidth)
        implicitHeight: Math.max(shown.implicitHeight, measure.implicitHeight)

        Column {
            id: shown
            anchors.centerIn: parent

            Row {
                spacing: control.spacing
                bottomPadding: Theme.spacingS

                Image {
                    id: icon
                    source: control.icon.source
                    width: control.icon.width
                    height: control.icon.height
                    sourceSize: Qt.size(control.icon.width, control.icon.height)
                    visible: status === Image.Ready && control.icon.width !== 0
                    anchors.verticalCenter: parent.verticalCenter
                }

                CRV_Label {
                    objectName: "label"
                    text: control.text
                    color: control.palette.buttonText
                    font.bold: control.checked || control.activeFocus
                }
            }
        }

        // Always bold, always with room for the icon; transparent rather than hidden, so
        // that its row still lays out.
        Row {
            id: measure
            opacity: 0
            spacing: control.spacing
            bottomPadding: Theme.spacingS

            Item {
                width: control.icon.width
                height: control.icon.height
                visible: control.icon.width !== 0
            }

            CRV_Label {
                text: control.text
                font.bold: true
            }
        }
    }

    background: Item {
        Rectangle {
            objectName: "underline"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: Colors.darkBlue
            opacity: control.checked ? 1 : 0

            Behavior on opacity {
                NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
            }
        }
    }
}
