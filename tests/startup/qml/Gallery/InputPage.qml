import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// Text fields, the error hint in a scrolled area, the password, search and text area.
CRV_Page {
    function report() {
        return { fieldText: JSON.stringify(plain.text), passwordText: password.text,
                 passwordShown: password.showPassword ? 1 : 0, passwordEnabled: password.enabled ? 1 : 0,
                 eyeFocus: findEye().activeFocus ? 1 : 0, passwordMasked: masked() ? 1 : 0, searchText: JSON.stringify(search.text),
                 bubbleShown: bubbleOf(erroneous).visible ? 1 : 0, areaLength: area.length, areaCursor: area.cursorPosition, scrolledY: flickable.contentY }
    }

    // No readable character left in the input's display.
    function masked() {
        for (let i = 0; i < password.children.length; ++i) {
            const child = password.children[i]
            if (child.objectName === "input")
                return child.displayText.length > 0 && !/[A-Za-z0-9]/.test(child.displayText)
        }
        return false
    }

    function bubbleOf(field) {
        for (let i = 0; i < field.data.length; ++i) {
            if (field.data[i].objectName === "errorHint")
                return field.data[i]
        }
        return null
    }

    function findEye() {
        for (let i = 0; i < password.children.length; ++i) {
            if (password.children[i].objectName === "eye")
                return password.children[i]
        }
        return null
    }

    Column {
        x: 30
        y: 30
        spacing: 24

        Row {
            spacing: 30
            CRV_TextField {
                id: plain
                objectName: "plain"
                text: "abc"
            }
            CRV_TextField {
                placeholderText: "Placeholder"
            }
            CRV_TextField {
                text: "Disabled"
                enabled: false
            }
        }

        // The erroneous field scrolls out of its view with the wheel; its bubble goes with it.
        Flickable {
            id: flickable
            objectName: "flickable"
            width: 400
            height: 80
            contentWidth: 400
            contentHeight: 400
            clip: true

            CRV_TextField {
                id: erroneous
                objectName: "erroneous"
                x: 10
                y: 10
                text: ""
                erroneous: true
                errorHint: "Required"
            }
        }

        Row {
            spacing: 30
            CRV_PasswordField {
                id: password
                objectName: "password"
            }
            CRV_Button {
                objectName: "togglePassword"
                text: password.enabled ? "Disable" : "Enable"
                onClicked: password.enabled = !password.enabled
            }
            CRV_SearchField {
                id: search
                objectName: "search"
                placeholderText: "Search"
            }
        }

        Row {
            spacing: 30
            CRV_TextArea {
                id: area
                objectName: "area"
                width: 400
                height: 120
                maximumLength: 255
                text: "0123456789".repeat(25)
            }
            CRV_Button {
                objectName: "copyTen"
                text: "Copy ten characters"
                focusPolicy: Qt.NoFocus
                onClicked: {
                    clipboard.text = "ABCDEFGHIJ"
                    clipboard.selectAll()
                    clipboard.copy()
                }
            }
        }
    }

    TextEdit {
        id: clipboard
        visible: false
    }
}
