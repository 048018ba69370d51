import QtQuick
import QtQuick.Controls
import Corvane.Style

// Font and palette pass down to every control and popup inside.
ApplicationWindow {
    color: palette.window
    font.family: "Lato"
    font.pixelSize: Theme.fontSizeM
    palette.window: Theme.defaultBackgroundColor
    palette.windowText: Theme.defaultForegroundColor
    palette.text: Theme.defaultForegroundColor
    palette.buttonText: Theme.defaultForegroundColor
    palette.mid: Theme.defaultBorderColor
}
