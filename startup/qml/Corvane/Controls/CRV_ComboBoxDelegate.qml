import QtQuick
import QtQuick.Controls
import Corvane.Style

ItemDelegate {
    id: control

    property bool emphasized: false
    property int wrapMode: Text.Wrap

    visible: height > 0
    font.bold: emphasized

    // Return and Enter choose a row as Space does.
    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; clicked() }

    contentItem: CRV_Text {
        id: label
        text: control.text
        font: control.font
        wrapMode: control.wrapMode
        elide: Text.ElideMiddle
        color: control.highlighted ? Theme.invertedForegroundColor : Theme.defaultForegroundColor

        CRV_ToolTip {
            text: control.text
            visible: label.truncated && control.highlighted
        }
    }

    background: Rectangle {
        color: control.highlighted ? Theme.invertedBackgroundColor : Theme.defaultBackgroundColor
    }
}
