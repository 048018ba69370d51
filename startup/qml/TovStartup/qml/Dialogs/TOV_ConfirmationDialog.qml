import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Controls
import Corvane.Style

// A Yes/No question; its user places the question inside.
CRV_Dialog {
    id: dialog

    signal confirmed()

    title: qsTr("Are you sure?")
    modal: true
    standardButtons: Dialog.Yes | Dialog.No
    closePolicy: Popup.NoAutoClose

    onAccepted: confirmed()
}
