import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// Labels and texts, pictures, separators and the focus ring.
CRV_Page {
    function report() {
        return { labelFamily: label.font.family, textFamily: JSON.stringify(text.font.family),
                 ringShown: ring.visible ? 1 : 0 }
    }

    Column {
        x: 30
        y: 30
        spacing: 20

        Row {
            spacing: 30
            CRV_Label {
                id: label
                objectName: "label"
                width: 160
                height: 40
                text: "A label in the window's font, elided"
            }
            CRV_Text {
                id: text
                objectName: "text"
                width: 160
                height: 40
                text: "A text in the default font, elided"
            }
            CRV_Label {
                text: "Large label"
                font.pixelSize: Theme.fontSizeXL
            }
        }

        Row {
            spacing: 30
            CRV_ScalableImage {
                objectName: "sharpDisc"
                width: 40
                height: 40
                source: "qrc:/qt/qml/Gallery/disc.svg"
            }
            // The same picture stretched from its 20-pixel bitmap, to compare against.
            Image {
                objectName: "stretchedDisc"
                width: 40
                height: 40
                source: "qrc:/qt/qml/Gallery/disc.svg"
                sourceSize: Qt.size(20, 20)
                smooth: true
            }
            CRV_ScalableImage {
                objectName: "naturalDisc"
                width: 40
                height: 40
                shouldScale: false
                source: "qrc:/qt/qml/Gallery/disc.svg"
            }
            // Named as the start-up window names them: relative to the control module.
            CRV_ScalableImage {
                objectName: "errorIcon"
                width: 24
                height: 24
                source: "Assets/Error.svg"
            }
            CRV_ScalableImage {
                width: 24
                height: 24
                source: "Assets/Warning.svg"
            }
            CRV_RasterImage {
                width: 120
                height: 40
                source: "qrc:/program.ico"
            }
            CRV_ScalableImage {
                width: 48
                height: 48
                source: "qrc:/icon-corvane.svg"
            }
        }

        Row {
            spacing: 20
            height: 60
            CRV_ToolSeparator {
                objectName: "verticalSeparator"
            }
            CRV_ToolSeparator {
                objectName: "horizontalSeparator"
                orientation: Qt.Horizontal
                anchors.verticalCenter: parent.verticalCenter
            }
            Repeater {
                model: ["icon-step-complete", "icon-step-in-progress", "icon-step-incomplete",
                        "icon-step-separator-blue", "icon-step-separator-grey"]
                CRV_ScalableImage {
                    source: "qrc:/" + modelData + ".svg"
                }
            }
        }

        // Tab puts the focus on the button; its ring shows around it.
        Row {
            spacing: 30
            CRV_Button {
                id: focusable
                objectName: "focusable"
                text: "Focus me"
            }
            Rectangle {
                objectName: "ringOwner"
                width: 100
                height: 40
                radius: 6
                color: Theme.blueBackgroundColor
                CRV_AccessibilityFrame {
                    id: ring
                    visible: focusable.activeFocus
                }
            }
        }
    }
}
