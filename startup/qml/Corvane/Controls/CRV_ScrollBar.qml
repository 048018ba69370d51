import QtQuick
import QtQuick.Controls
import Corvane.Style

// Shown for good once there is something to scroll, never only while scrolling.
ScrollBar {
    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

    contentItem: Rectangle {
        implicitWidth: 5
        implicitHeight: 5
        radius: 2
        color: Theme.defaultAccentColor
    }

    background: Rectangle {
        implicitWidth: 7
        implicitHeight: 7
        color: Theme.defaultDisabledColor
    }
}
