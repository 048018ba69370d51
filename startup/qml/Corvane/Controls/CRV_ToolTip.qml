import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

ToolTip {
    id: control

    property int wrapMode: Text.NoWrap
    property alias horizontalAlignment: label.horizontalAlignment
    property alias textImplicitWidth: label.implicitWidth

    topPadding: Theme.spacingS
    bottomPadding: Theme.spacingS
    leftPadding: Theme.spacingM
    rightPadding: Theme.spacingM
    delay: 200
    font.pixelSize: Theme.fontSizeS

    palette.mid: Theme.defaultTooltipColor
    palette.toolTipBase: Theme.defaultTooltipColor
    palette.shadow: Theme.defaultBorderColor
    palette.toolTipText: Theme.invertedForegroundColor

    contentItem: CRV_Text {
        id: label
        text: control.text
        font: control.font
        color: control.palette.toolTipText
        wrapMode: control.wrapMode
        horizontalAlignment: Text.AlignHCenter
    }

    background: Rectangle {
        color: control.palette.toolTipBase
        border.width: 1
        border.color: control.palette.mid
        radius: 3
        layer.enabled: true
        layer.effect: DropShadow {
            color: control.palette.shadow
            horizontalOffset: 3
            verticalOffset: 2
            transparentBorder: true
        }
    }
}
