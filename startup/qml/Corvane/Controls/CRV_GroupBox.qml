import QtQuick
import QtQuick.Controls
import Corvane.Style

// A titled group: a rule under the title, no frame around the content.
GroupBox {
    id: control

    padding: 0
    spacing: Theme.spacingL

    label: CRV_Label {
        x: control.leftPadding
        width: control.availableWidth
        bottomPadding: Theme.spacingS
        text: control.title
        font.pixelSize: Theme.fontSizeL
    }

    background: Item {
        y: control.topPadding - control.bottomPadding
        width: parent.width
        height: parent.height - y

        Rectangle {
            y: -(control.spacing + 1)
            width: parent.width
            height: 1
            color: control.palette.mid
        }
    }
}
