import QtQuick
import Corvane.Style

// A plain text item: it takes the window's size and colour but not its font family.
Text {
    color: Theme.defaultForegroundColor
    font.pixelSize: Theme.fontSizeM
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
