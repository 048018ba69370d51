import QtQuick
import Corvane.Style

// The check square on its own; its user binds checkState to the owning control's.
Rectangle {
    id: control

    property int checkState: Qt.Unchecked

    implicitWidth: 0.7 * Theme.defaultControlHeight
    implicitHeight: implicitWidth
    radius: 4
    border.width: 1
    border.color: Theme.defaultBorderColor
    color: !enabled ? Theme.defaultBorderColor
         : checkState === Qt.Unchecked ? Theme.defaultBackgroundColor : Theme.defaultAccentColor

    Image {
        objectName: "mark"
        anchors.centerIn: parent
        width: parent.width - 8
        height: 0.8 * width
        sourceSize: Qt.size(width, height)
        source: control.checkState === Qt.PartiallyChecked ? "Assets/HorizontalLineWhite.svg" : "Assets/CheckMarkWhite.svg"
        visible: control.checkState !== Qt.Unchecked
    }
}
