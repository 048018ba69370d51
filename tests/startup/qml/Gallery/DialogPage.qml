import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// A titled modal dialog with a button box, a bare one with a close cross, the expander
// and the group box.
CRV_Page {
    property string dialogClicked
    property string boxClicked

    function report() {
        return { dialogOpen: confirm.opened ? 1 : 0, dialogX: confirm.x, dialogWidth: confirm.width,
                 dialogClicked: dialogClicked || "-", boxClicked: boxClicked || "-",
                 boxCurrent: confirm.footer.currentIndex, boxOrder: buttonOrder(), crossOpen: bare.opened ? 1 : 0,
                 expanded: expand.checked ? 1 : 0 }
    }

    function buttonOrder() {
        const texts = []
        for (let i = 0; i < confirm.footer.count; ++i)
            texts.push(confirm.footer.itemAt(i).text)
        return texts.join(",")
    }

    Column {
        x: 30
        y: 30
        spacing: 20

        Row {
            spacing: 20
            CRV_Button {
                objectName: "openConfirm"
                text: "Open dialog"
                style: CRV_Button.Primary
                onClicked: confirm.open()
            }
            CRV_Button {
                objectName: "openBare"
                text: "Open bare dialog"
                onClicked: bare.open()
            }
        }

        CRV_Expand {
            id: expand
            objectName: "expand"
            text: "Expander"
        }

        CRV_Expand {
            objectName: "expandDisabled"
            text: "Disabled expander"
            enabled: false
        }

        CRV_GroupBox {
            width: 400
            title: "Group box"
            CRV_Label {
                text: "The rule lies under the title; no frame around the content."
            }
        }
    }

    CRV_Dialog {
        id: confirm
        objectName: "confirm"
        // An odd width in the even window: the dialog still lies on a whole pixel.
        width: 401
        modal: true
        title: "Confirm the step"
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Ok | Dialog.Apply | Dialog.Cancel

        CRV_Label {
            objectName: "confirmText"
            width: parent.width
            wrapMode: Text.WordWrap
            text: "Apply is disabled: Right from OK goes to Cancel."
        }

        onButtonClicked: text => dialogClicked = text
        Component.onCompleted: {
            // OK, Apply, Cancel from left to right, whatever the desktop's own order.
            footer.buttonLayout = DialogButtonBox.KdeLayout
            standardButton(Dialog.Apply).enabled = false
        }
    }

    Connections {
        target: confirm.footer
        function onButtonClicked(text) { boxClicked = text }
    }

    CRV_Dialog {
        id: bare
        objectName: "bare"
        width: 300
        modal: true
        closePolicy: Popup.NoAutoClose | Popup.CloseOnEscape

        CRV_Label {
            text: "No title, no buttons: close it with the cross."
        }
    }
}
