import QtQuick
import Corvane.Style

Rectangle {
    property bool enabledControl: true
    property bool errorControl: false

    radius: 4
    color: enabledControl ? Theme.defaultBackgroundColor : Theme.defaultDisabledColor
    border.width: 1
    border.color: errorControl ? Colors.red : Theme.defaultBorderColor
}
