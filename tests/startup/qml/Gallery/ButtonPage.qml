import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// The five button styles enabled and disabled, display modes, icon buttons and tabs.
CRV_Page {
    readonly property var styles: [CRV_Button.Default, CRV_Button.Primary, CRV_Button.Secondary,
                                   CRV_Button.Success, CRV_Button.Warning]
    readonly property var styleNames: ["Default", "Primary", "Secondary", "Success", "Warning"]

    function report() {
        return { pinkStyle: pinkButton.style, overflowCurrent: overflowBar.currentIndex,
                 overflowCount: overflowBar.count, fitCurrent: fitBar.currentIndex }
    }

    Column {
        x: 30
        y: 30
        spacing: 20

        Row {
            spacing: 20
            Repeater {
                model: 5
                CRV_Button {
                    objectName: "enabled" + styleNames[index]
                    text: styleNames[index]
                    style: styles[index]
                }
            }
        }

        Row {
            spacing: 20
            Repeater {
                model: 5
                CRV_Button {
                    objectName: "disabled" + styleNames[index]
                    text: styleNames[index]
                    style: styles[index]
                    enabled: false
                }
            }
        }

        Row {
            spacing: 20
            // Its own colour shows only once the style is Default; a click sets that.
            CRV_Button {
                id: pinkButton
                objectName: "pinkButton"
                width: 160
                text: "Pink when Default"
                style: CRV_Button.Primary
                backgroundColor: Colors.brightPink
                onClicked: style = CRV_Button.Default
            }
            CRV_Button {
                text: "Beside icon"
                display: Button.TextBesideIcon
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_Button {
                objectName: "iconOnly"
                text: "Icon only"
                display: Button.IconOnly
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_Button {
                text: "Text only"
                display: Button.TextOnly
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
        }

        Row {
            spacing: 30
            CRV_IconButton {
                objectName: "iconAutoHover"
                width: 32
                height: 32
                source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_IconButton {
                objectName: "iconNoAutoHover"
                width: 32
                height: 32
                autoHover: false
                source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_IconButton {
                objectName: "iconPlayHovered"
                width: 32
                height: 32
                playHovered: true
                source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_IconButton {
                width: 32
                height: 32
                enabled: false
                source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_FramedIconButton {
                objectName: "framed"
                width: 40
                height: 40
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Success.svg"
            }
            CRV_FramedIconButton {
                width: 40
                height: 40
                enabled: false
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Success.svg"
            }
            CRV_ToolButton {
                text: "Tool"
                display: Button.TextBesideIcon
                icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
            }
            CRV_ToolButton {
                text: "Primary tool"
                style: CRV_ToolButton.Primary
            }
            CRV_ToolButton {
                text: "Disabled tool"
                enabled: false
            }
        }

        CRV_TabBar {
            id: fitBar
            objectName: "fitBar"
            width: 500
            Repeater {
                model: ["First", "Second", "Third"]
                CRV_TabButton {
                    text: modelData
                    width: 120
                }
            }
        }

        CRV_TabBar {
            id: overflowBar
            objectName: "overflowBar"
            width: 360
            Repeater {
                model: ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"]
                CRV_TabButton {
                    text: modelData
                    width: 120
                }
            }
        }
    }
}
