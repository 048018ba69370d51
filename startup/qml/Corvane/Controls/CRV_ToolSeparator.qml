import QtQuick
import QtQuick.Controls
import Corvane.Style

ToolSeparator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Rectangle {
        implicitWidth: control.vertical ? 1 : Theme.defaultControlWidth
        implicitHeight: control.vertical ? Theme.defaultToolButtonHeight : 1
        color: control.palette.mid
    }
}
