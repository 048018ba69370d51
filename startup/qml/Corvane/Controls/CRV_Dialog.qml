import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

Dialog {
    id: control

    property double radius: 4

    signal buttonClicked(string text)

    parent: Overlay.overlay
    // Computed rather than anchored, so the dialog always lies on whole pixels.
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    // The header label and the button box bring their own padding on their side.
    padding: Theme.spacingXL
    topPadding: header && header.visible ? Theme.spacingS : padding
    bottomPadding: footer && footer.visible ? Theme.spacingS : padding

    header: CRV_Label {
        text: control.title
        visible: control.title !== ""
        font.pixelSize: Theme.fontSizeXL
        topPadding: control.padding
        bottomPadding: Theme.spacingS
        leftPadding: control.padding
        rightPadding: control.padding

        Rectangle {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: control.padding
            anchors.rightMargin: control.padding
            height: 1
            color: control.palette.mid
        }
    }

    footer: CRV_DialogButtonBox {
        visible: count > 0
        onButtonClicked: text => control.buttonClicked(text)
    }

    background: Rectangle {
        color: Theme.defaultBackgroundColor
        border.width: 1
        border.color: Theme.defaultBorderColor
        radius: control.radius
        layer.enabled: true
        layer.effect: DropShadow {
            color: Theme.defaultBorderColor
            horizontalOffset: 0
            verticalOffset: 0
            radius: 16
            samples: 33
            transparentBorder: true
        }

        Row {
            id: closeRow
            // Drawn over the background's corner but held by the popup's own item: a modal
            // dialog passes no press to the background's children.
            parent: control.background ? control.background.parent : null
            z: 1
            anchors.top: parent ? parent.top : undefined
            anchors.right: parent ? parent.right : undefined
            anchors.topMargin: Theme.spacingM
            anchors.rightMargin: Theme.spacingM
            spacing: Theme.spacingS

            Image {
                objectName: "close"
                width: 12
                height: 12
                sourceSize: Qt.size(12, 12)
                source: "Assets/Close.svg"
                visible: control.closePolicy !== Popup.NoAutoClose

                MouseArea {
                    anchors.fill: parent
                    onClicked: control.close()
                }
            }
        }
    }

    Overlay.modal: Rectangle {
        color: Colors.overlayModal
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutQuint }
            NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 300; easing.type: Easing.OutQuint }
        }
    }

    exit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300; easing.type: Easing.OutQuint }
            NumberAnimation { property: "scale"; from: 1; to: 0.95; duration: 300; easing.type: Easing.OutQuint }
        }
    }
}
