import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// A single choice with long rows, one with group headings, and a multiple choice.
CRV_Page {
    property int completed: 0

    function report() {
        return { multiText: JSON.stringify(multi.displayText), completed: completed,
                 multiOpen: multi.popup.visible ? 1 : 0, plainOpen: plain.popup.visible ? 1 : 0,
                 groupedOpen: grouped.popup.visible ? 1 : 0, selected: JSON.stringify(choices.getSelectedStrings().join(",")) }
    }

    Row {
        x: 30
        y: 30
        spacing: 40

        CRV_ComboBox {
            id: plain
            objectName: "plain"
            model: ["Short", "A row whose text is much longer than the box is wide, so the list grows", "Third"]
        }

        CRV_GroupedComboBox {
            id: grouped
            objectName: "grouped"
            model: ListModel {
                ListElement { text: "Windows 10 Pro"; group: "Windows 10" }
                ListElement { text: "Windows 10 Home"; group: "Windows 10" }
                ListElement { text: "Windows 11 Pro"; group: "Windows 11" }
            }
        }

        CRV_MultiselectComboBox {
            id: multi
            objectName: "multi"
            model: MultiselectComboBoxListModel {
                id: choices
                stringList: ["Drivers", "Updates", "Reports"]
            }
            onUserSelectionCompleted: ++completed
        }
    }
}
