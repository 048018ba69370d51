import QtQuick
import QtQuick.Controls
import Corvane.Style

// Several choices out of a MultiselectComboBoxListModel (or a model with its members). The
// list stays open while the user ticks rows; userSelectionCompleted says they are done.
CRV_ComboBox {
    id: control

    readonly property string implicitDisplayText: selectedCount > 0 ? selectionTextTemplate.arg(selectedCount)
                                                                    : placeholderTextTemplate
    property string placeholderTextTemplate: qsTr("No item selected")
    property string selectionTextTemplate: qsTr("%1 item(s) selected")
    property int selectedCount: model && model.selectedCount !== undefined ? model.selectedCount : 0
    property bool preventPopupClosure: false

    signal userSelectionCompleted()

    function toggleCurrent(event) {
        event.accepted = true
        if (!popup.visible) {
            popup.open()
            return
        }
        if (highlightedIndex > -1) {
            const index = highlightedIndex
            model.toggleSelectItemAtIndex(index)
            activated(index)
        }
    }

    function rowEnabled(index) {
        return typeof model.isEnabled !== "function" || model.isEnabled(index)
    }

    displayText: implicitDisplayText
    Accessible.description: displayText

    // Closing after a row's click opens the list again at once.
    onPopupClosed: {
        if (preventPopupClosure) {
            preventPopupClosure = false
            popup.open()
        } else {
            userSelectionCompleted()
        }
    }

    Keys.onSpacePressed: event => toggleCurrent(event)
    Keys.onReleased: event => { if (event.key === Qt.Key_Space) event.accepted = true }
    Keys.onUpPressed: event => {
        event.accepted = true
        if (!popup.visible)
            return
        let target = highlightedIndex - 1
        while (target >= 0 && !rowEnabled(target))
            --target
        while (target >= 0 && highlightedIndex > target)
            decrementCurrentIndex()
    }
    Keys.onDownPressed: event => {
        event.accepted = true
        if (!popup.visible)
            return
        let target = highlightedIndex + 1
        while (target < count && !rowEnabled(target))
            ++target
        while (target < count && highlightedIndex < target)
            incrementCurrentIndex()
    }
    Keys.onPressed: event => {
        if (!popup.visible || !(event.modifiers & Qt.ControlModifier))
            return
        if (event.key === Qt.Key_A) {
            model.toggleSelectAllItems()
            activated(-1)
        } else if (event.key === Qt.Key_I) {
            model.invertSelection()
            activated(-1)
        }
    }

    delegate: CRV_CheckDelegate {
        id: row

        required property int index
        required property var model

        width: control.width
        height: control.height
        checked: model.selected
        enabled: model.enabled !== undefined ? model.enabled : true
        highlighted: index === control.highlightedIndex
        Accessible.name: model.text
        Keys.forwardTo: [control]
        indicator: null
        // The model holds the choice; a click goes to it, not to the row.
        checkable: false
        // The base emits activated for the click and then closes the list.
        onClicked: {
            control.model.toggleSelectItemAtIndex(index)
            control.preventPopupClosure = true
        }

        contentItem: Item {
            opacity: row.enabled ? 1 : 0.5

            Image {
                id: mark
                objectName: "mark"
                x: control.font.pixelSize
                anchors.verticalCenter: parent.verticalCenter
                height: row.height / 3
                width: 4 / 3 * height
                sourceSize: Qt.size(width, height)
                source: row.highlighted ? "Assets/CheckMarkWhite.svg" : "Assets/CheckMarkBlue.svg"
                visible: row.model.selected
            }

            CRV_Text {
                id: label
                anchors.fill: parent
                anchors.leftMargin: 2 * control.font.pixelSize + mark.width
                anchors.rightMargin: control.font.pixelSize
                text: row.model.text
                color: row.highlighted ? Theme.invertedForegroundColor : Theme.defaultForegroundColor
                font.weight: row.model.selected ? Font.DemiBold : Font.Normal
                elide: Text.ElideMiddle

                CRV_ToolTip {
                    text: row.model.text
                    visible: label.truncated && row.highlighted
                }
            }
        }

        background: Rectangle {
            color: row.highlighted ? Theme.invertedBackgroundColor : Theme.defaultBackgroundColor
        }
    }
}
