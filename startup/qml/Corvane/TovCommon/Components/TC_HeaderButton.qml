import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// A picture over a caption, for the window's coloured header; no background of its own.
AbstractButton {
    id: control

    property bool showDownArrow: false

    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight
    padding: 0
    hoverEnabled: true
    background: null

    contentItem: Column {
        spacing: 4

        CRV_ScalableImage {
            objectName: "picture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            source: control.icon.source
        }

        // An invisible arrow takes neither room nor spacing in the row.
        Row {
            objectName: "captionRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            CRV_Text {
                id: caption
                objectName: "caption"
                text: control.text
                color: Theme.invertedForegroundColor
                horizontalAlignment: Text.AlignRight
                font.underline: control.activeFocus || control.hovered
            }

            CRV_ScalableImage {
                objectName: "downArrow"
                visible: control.showDownArrow
                height: caption.implicitHeight
                width: height
                source: "qrc:/Assets/TovCommon/arrow_down_icon.svg"
            }
        }
    }

    CRV_AccessibilityFrame {
        visible: control.activeFocus
    }
}
