import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// A keyboard-scrolled area, a form that follows the tab key, and a list whose scroll bar
// appears once it outgrows its view.
CRV_Page {
    function report() {
        return { areaY: Math.round(area.contentY), areaFocus: area.activeFocus ? 1 : 0,
                 formY: Math.round(form.contentY), farFocus: farField.activeFocus ? 1 : 0,
                 nearFocus: nearField.activeFocus ? 1 : 0, barShown: listBar.visible ? 1 : 0, rows: list.count }
    }

    Row {
        x: 30
        y: 30
        spacing: 30

        Column {
            spacing: 10
            CRV_Button {
                objectName: "focusArea"
                text: "Focus the area"
                onClicked: area.forceActiveFocus()
            }
            CRV_Flickable {
                id: area
                objectName: "area"
                width: 250
                height: 400
                contentHeight: 1000
                clip: true

                Column {
                    Repeater {
                        model: 20
                        Rectangle {
                            width: 250
                            height: 50
                            color: index % 2 ? Theme.blueBackgroundColor : Theme.defaultBackgroundColor
                            CRV_Text { anchors.centerIn: parent; text: "Line " + (index + 1) }
                        }
                    }
                }
            }
        }

        CRV_Flickable {
            id: form
            objectName: "form"
            width: 250
            height: 445
            contentHeight: 1000
            clip: true

            Rectangle {
                width: 250
                height: 1000
                border.color: Theme.defaultBorderColor
                CRV_TextField { id: nearField; objectName: "nearField"; x: 10; y: 10; width: 200; placeholderText: "Near" }
                CRV_TextField { id: farField; objectName: "farField"; x: 10; y: 700; width: 200; placeholderText: "Far" }
            }
        }

        Column {
            spacing: 10
            CRV_Button {
                objectName: "addRows"
                text: "Add rows"
                onClicked: list.model = 12
            }
            ListView {
                id: list
                width: 200
                height: 200
                clip: true
                model: 3
                delegate: CRV_Text { width: 190; height: 25; text: "Row " + (index + 1); leftPadding: 10 }
                ScrollBar.vertical: CRV_ScrollBar { id: listBar }
            }
        }
    }
}
