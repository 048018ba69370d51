import QtQuick
import QtQuick.Controls
import Corvane.Style

// The outer field keeps the password as its text but never shows it; an inner input on top
// of it masks or shows it, and an eye button switches between the two.
CRV_TextField {
    id: control

    readonly property alias showPassword: eye.checked

    color: "transparent"
    echoMode: TextInput.Normal
    activeFocusOnTab: false
    rightPadding: font.pixelSize / 2 + eye.width
    onActiveFocusChanged: {
        if (activeFocus)
            input.forceActiveFocus()
    }

    Binding {
        target: control.background ? control.background.focusFrame : null
        property: "visible"
        value: input.activeFocus
    }

    TextField {
        id: input
        objectName: "input"

        anchors.fill: parent
        background: null
        clip: true
        topPadding: control.topPadding
        bottomPadding: control.bottomPadding
        leftPadding: control.leftPadding
        rightPadding: control.rightPadding
        font: control.font
        selectByMouse: control.selectByMouse
        selectedTextColor: control.selectedTextColor
        selectionColor: control.selectionColor
        maximumLength: control.maximumLength
        validator: control.validator
        passwordMaskDelay: 1500
        color: control.palette.windowText
        echoMode: control.showPassword ? TextInput.Normal : TextInput.Password
        activeFocusOnTab: true
        text: control.text

        onTextChanged: {
            if (control.text !== text)
                control.text = text
        }
        onTextEdited: control.textEdited()
        onAccepted: control.accepted()
        onEditingFinished: control.editingFinished()
        // The outer field never holds the focus itself; its users hear the input's.
        onActiveFocusChanged: control.activeFocusChanged(activeFocus)

        Keys.onPressed: event => {
            if (event.key === Qt.Key_U && (event.modifiers & Qt.ControlModifier))
                event.accepted = true
        }
    }

    RoundButton {
        id: eye
        objectName: "eye"

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.defaultControlHeight
        height: Theme.defaultControlHeight
        padding: 5
        flat: true
        checkable: true
        focusPolicy: Qt.TabFocus
        icon.source: checked ? "Assets/HideEye.svg" : "Assets/ShowEye.svg"
        icon.color: !enabled ? Theme.defaultBorderColor
                  : pressed ? Colors.darkBlue
                  : hovered ? Colors.darkerBlue
                  : Theme.defaultAccentColor
        Accessible.name: qsTr("%1 visible").arg(control.Accessible.name)

        background: Item {
            CRV_AccessibilityFrame {
                visible: eye.activeFocus
            }
        }

        // Masked again whenever the button goes away.
        onEnabledChanged: {
            if (!enabled)
                checked = false
        }
        onVisibleChanged: {
            if (!visible)
                checked = false
        }
        // A click goes on to the input, so typing goes on; Space keeps the focus here.
        onClicked: {
            if (!activeFocus)
                input.forceActiveFocus()
        }
    }
}
