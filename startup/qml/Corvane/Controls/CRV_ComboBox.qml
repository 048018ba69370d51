import QtQuick
import QtQuick.Controls
import Corvane.Style

ComboBox {
    id: control

    property bool erroneous: false
    property string groupRole: "group"
    property Item headerItem: null
    property alias popupCacheBuffer: list.cacheBuffer
    property int popupMaximumWidth: 1.28 * Theme.defaultControlWidth
    property int popupMaximumHeight: (Window.window ? Window.window.height : 0) * 0.4 - height
    property int popupWrapMode: Text.Wrap
    property bool toolTipEnableOnElision: true

    signal popupOpened()
    signal popupClosed()

    // Tab leaves the list for the next control as it would from a closed box.
    function handleTab(event) {
        popup.close()
        event.accepted = false
    }

    function updateItems() {
        if (headerItem && popup && headerItem.parent !== popup.contentItem) {
            headerItem.parent = popup.contentItem
            headerItem.width = Qt.binding(() => popup.width)
            headerItem.x = 0
            headerItem.y = Qt.binding(() => -headerItem.height)
        }
    }

    implicitWidth: Theme.defaultControlWidth
    implicitHeight: Theme.defaultControlHeight
    Accessible.description: currentText
    onHeaderItemChanged: updateItems()
    onPopupChanged: updateItems()

    Keys.onTabPressed: event => handleTab(event)
    Keys.onBacktabPressed: event => handleTab(event)

    delegate: CRV_ComboBoxDelegate {
        required property int index
        required property var model
        width: ListView.view ? ListView.view.width : 0
        emphasized: index === control.currentIndex
        highlighted: index === control.highlightedIndex
        text: control.textRole ? (Array.isArray(control.model) ? model.modelData[control.textRole] : model[control.textRole])
                               : model.modelData
        wrapMode: control.popupWrapMode
        Accessible.name: text
        Keys.forwardTo: [control]
    }

    background: CRV_FieldFrame {
        enabledControl: control.enabled
        errorControl: control.erroneous

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    contentItem: CRV_Text {
        id: display
        objectName: "display"
        text: control.displayText
        font: control.font
        leftPadding: font.pixelSize
        rightPadding: control.indicator.width + control.spacing

        MouseArea {
            id: pointer
            anchors.fill: parent
            hoverEnabled: control.toolTipEnableOnElision
            acceptedButtons: Qt.NoButton
        }

        CRV_ToolTip {
            id: elisionTip
            objectName: "elisionTip"
            text: control.displayText
            visible: control.toolTipEnableOnElision && display.truncated
                     && (pointer.containsMouse || control.activeFocus) && !control.popup.visible
            // Above a dialog the pop-up must follow its tool tip's layer.
            onOpened: control.popup.z = z
        }
    }

    indicator: Image {
        x: control.width - (width + control.rightPadding)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 10
        height: 10
        sourceSize: Qt.size(10, 10)
        source: control.enabled ? "Assets/ArrowDownBlue.svg" : "Assets/ArrowDownGrey.svg"
    }

    popup: Popup {
        id: popup

        // On whole pixels, directly below the box.
        onAboutToShow: {
            const global = control.mapToGlobal(control.x, control.y)
            x = global.x % 1
            y = control.height + global.y % 1
        }
        onOpened: control.popupOpened()
        onClosed: control.popupClosed()

        width: Math.max(control.width, Math.min(control.popupMaximumWidth, content.implicitWidth + leftPadding + rightPadding))
        height: Math.min(implicitHeight, control.popupMaximumHeight)
        implicitHeight: content.implicitHeight + topPadding + bottomPadding
        topMargin: Theme.spacingM
        bottomMargin: Theme.spacingM
        padding: 1
        topPadding: control.headerItem && control.headerItem.height > 0 ? control.headerItem.height : 1
        focus: visible
        onContentItemChanged: control.updateItems()

        background: Rectangle {
            color: Theme.defaultBackgroundColor
            border.width: 1
            border.color: Theme.defaultBorderColor
        }

        contentItem: FocusScope {
            id: content
            objectName: "popupContent"

            readonly property real contentWidth: list.contentWidth
            readonly property real contentHeight: list.contentHeight
            property alias currentIndex: list.currentIndex

            implicitWidth: Math.min(control.popupMaximumWidth - popup.leftPadding - popup.rightPadding, list.widest)
            implicitHeight: list.contentHeight
            focus: true

            // Nothing to choose: the box keeps the keyboard.
            onActiveFocusChanged: {
                if (activeFocus && control.delegateModel && control.delegateModel.count === 0) {
                    control.forceActiveFocus()
                    popup.close()
                }
            }

            ListView {
                id: list
                objectName: "popupList"

                // The widest row's implicit width, of the rows made so far.
                property real widest: {
                    void contentHeight
                    let widest = 0
                    for (let i = 0; i < count; ++i) {
                        const row = itemAtIndex(i)
                        if (row)
                            widest = Math.max(widest, row.implicitWidth)
                    }
                    return widest
                }

                anchors.fill: parent
                model: control.popup.visible ? control.delegateModel : null
                clip: true
                focus: true
                currentIndex: control.highlightedIndex
                highlightMoveDuration: 0
                keyNavigationEnabled: true
                Accessible.role: Accessible.List
                ScrollBar.vertical: CRV_ScrollBar {}

                section.property: control.groupRole
                section.criteria: ViewSection.FullString
                section.delegate: CRV_Text {
                    required property string section
                    width: control.width
                    height: control.height + Theme.spacingM
                    leftPadding: Theme.spacingL
                    color: Theme.defaultForegroundColor
                    font.bold: true
                    elide: Text.ElideMiddle
                    text: section

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: Theme.spacingS
                        width: parent.width - Theme.spacingL
                        height: 1
                        color: Theme.defaultBorderColor
                    }
                }
            }
        }
    }
}
