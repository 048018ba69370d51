import QtQuick
import QtQuick.Controls
import Corvane.Style

CheckDelegate {
    id: control

    padding: Theme.spacingS
    spacing: Theme.spacingM

    indicator: CRV_CheckIndicator {
        x: control.leftPadding
        y: control.topPadding
        checkState: control.checkState
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        visible: control.down || control.highlighted
        color: control.down ? control.palette.midlight : control.palette.light
    }
}
