import QtQuick
import QtQuick.Controls
import Corvane.Style

// A table that scrolls as CRV_Flickable does.
TableView {
    id: control

    readonly property Item activeFocusItem: visible && ApplicationWindow.window
                                            ? Window.activeFocusItem : null
    readonly property int availableWidth: Math.trunc(width - leftMargin - rightMargin)
    readonly property int availableHeight: Math.trunc(height - topMargin - bottomMargin)
    readonly property int invisibleWidth: Math.trunc(Math.max(0, contentWidth - availableWidth))
    readonly property int invisibleHeight: Math.trunc(Math.max(0, contentHeight - availableHeight))

    function handleKey(event) {
        const step = 2 * Theme.defaultControlHeight
        switch (event.key) {
        case Qt.Key_Up:
            contentY = Math.max(-topMargin, contentY - step)
            break
        case Qt.Key_Down:
            contentY = Math.min(invisibleHeight - topMargin, contentY + step)
            break
        case Qt.Key_Left:
            contentX = Math.max(-leftMargin, contentX - step)
            break
        case Qt.Key_Right:
            contentX = Math.min(invisibleWidth - leftMargin, contentX + step)
            break
        case Qt.Key_PageUp:
            contentY = Math.max(-topMargin, contentY - 0.9 * height)
            break
        case Qt.Key_PageDown:
            contentY = Math.min(invisibleHeight - topMargin, contentY + 0.9 * height)
            break
        }
    }

    // Only focus the keyboard moved scrolls: a clicked field is already where the user looks.
    function followFocus() {
        let item = activeFocusItem
        while (item && item !== contentItem)
            item = item.parent
        if (!item)
            return
        const reason = activeFocusItem.focusReason
        if (reason !== Qt.TabFocusReason && reason !== Qt.BacktabFocusReason)
            return
        const centre = activeFocusItem.mapToItem(contentItem, activeFocusItem.width / 2, activeFocusItem.height / 2)
        contentX = Math.min(Math.max(-leftMargin, centre.x - width / 2), invisibleWidth - leftMargin)
        contentY = Math.min(Math.max(-topMargin, centre.y - height / 2), invisibleHeight - topMargin)
    }

    interactive: contentHeight > availableHeight || contentWidth > availableWidth
    onActiveFocusItemChanged: followFocus()
    Keys.onPressed: event => handleKey(event)

    Behavior on contentX { NumberAnimation { duration: 200; easing.type: Easing.OutQuint } }
    Behavior on contentY { NumberAnimation { duration: 200; easing.type: Easing.OutQuint } }
}
