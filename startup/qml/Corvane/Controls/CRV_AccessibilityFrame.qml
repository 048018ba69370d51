import QtQuick
import Corvane.Style

// The keyboard-focus ring: 1 pixel outside its parent's edge, 2 pixels wide, keeping the
// parent's corner shape. Its owner binds visible to its own active focus.
Rectangle {
    anchors.centerIn: parent
    width: parent ? parent.width + 2 * (Theme.accessibilityBorderPadding + Theme.accessibilityBorderWidth) : 0
    height: parent ? parent.height + 2 * (Theme.accessibilityBorderPadding + Theme.accessibilityBorderWidth) : 0
    radius: parent && parent.radius !== undefined
            ? parent.radius + Theme.accessibilityBorderWidth + Theme.accessibilityBorderPadding : 0
    color: Colors.translucent
    border.color: Theme.defaultAccessibilityColor
    border.width: Theme.accessibilityBorderWidth
    visible: false
}
