import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

// A bare icon drawn wholly in the colour of its state; its own colours never show.
Button {
    id: control

    property alias source: image.source
    property bool autoHover: true
    // Shows the hovered colour without the pointer, while something related is hovered.
    property bool playHovered: false
    property color defaultColor: Theme.defaultAccentColor
    property color disabledColor: Theme.defaultDisabledColor
    property color hoveredColor: Colors.darkerBlue
    readonly property color currentColor: !enabled ? disabledColor
                                        : (hovered && autoHover) || playHovered ? hoveredColor
                                        : defaultColor

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight
    padding: 0
    background: Item {}

    contentItem: Item {
        layer.enabled: true
        layer.effect: ColorOverlay {
            color: control.currentColor
        }

        Image {
            id: image
            anchors.fill: parent
        }
    }
}
