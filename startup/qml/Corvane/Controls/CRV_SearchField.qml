import QtQuick
import QtQuick.Controls
import Corvane.Style

TextField {
    id: control

    implicitWidth: Theme.defaultControlWidth
    implicitHeight: Theme.defaultControlHeight
    topPadding: 4
    bottomPadding: contentHeight >= 20 ? 1 : 5
    leftPadding: font.pixelSize / 2 + search.width
    rightPadding: font.pixelSize / 2 + (clear.visible ? clear.width : 0)
    font.pixelSize: Theme.fontSizeM
    placeholderTextColor: Theme.defaultBorderColor
    selectByMouse: true
    selectedTextColor: Theme.invertedForegroundColor
    selectionColor: Theme.invertedBackgroundColor

    Keys.onPressed: event => {
        if (event.key === Qt.Key_U && (event.modifiers & Qt.ControlModifier))
            event.accepted = true
    }

    background: Rectangle {
        radius: 4
        color: control.enabled ? Theme.defaultBackgroundColor : Theme.defaultDisabledColor
        border.width: 1
        border.color: Theme.defaultBorderColor

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    RoundButton {
        id: search
        objectName: "search"

        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.defaultControlHeight
        height: Theme.defaultControlHeight
        padding: control.padding
        flat: true
        focusPolicy: Qt.NoFocus
        background: null
        icon.source: "Assets/search.svg"
        icon.color: !enabled ? Theme.defaultBorderColor
                  : pressed ? Colors.darkBlue
                  : hovered ? Colors.darkerBlue
                  : Theme.defaultAccentColor
        onClicked: control.forceActiveFocus()
    }

    RoundButton {
        id: clear
        objectName: "clear"

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.defaultControlHeight
        height: Theme.defaultControlHeight
        padding: control.padding
        flat: true
        focusPolicy: Qt.TabFocus
        visible: control.text !== ""
        icon.source: "Assets/clear.svg"
        icon.color: !enabled ? Theme.defaultBorderColor
                  : pressed ? Colors.darkBlue
                  : hovered ? Colors.darkerBlue
                  : Theme.defaultAccentColor
        Accessible.name: qsTr("Clear %1").arg(control.Accessible.name)

        background: Item {
            CRV_AccessibilityFrame {
                visible: clear.activeFocus
            }
        }

        onClicked: control.text = ""
        // Hidden with the focus, it hands the focus back to the field.
        onVisibleChanged: {
            if (!visible && activeFocus)
                control.forceActiveFocus()
        }
    }
}
