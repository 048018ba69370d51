import QtQuick
import Corvane.Style

// The newest toast is always the model's first element.
ListView {
    id: control

    // Named through the enumeration: the bare names are Item's transform origins.
    enum NotificationLayoutType { BottomLeft, BottomRight, TopLeft, TopRight }

    property int layout: CRV_ToastNotifications.NotificationLayoutType.BottomLeft
    readonly property bool rightAligned: layout === CRV_ToastNotifications.NotificationLayoutType.BottomRight
                                         || layout === CRV_ToastNotifications.NotificationLayoutType.TopRight

    function createNotification(args) {
        notifications.insert(0, { text: args.message, type: args.type, messageId: args.messageId })
        Qt.callLater(positionViewAtBeginning)
    }

    function dismissNotification(args) {
        for (let i = notifications.count - 1; i >= 0; --i) {
            if (notifications.get(i).messageId !== args.messageId)
                continue
            if (args.immediate) {
                notifications.remove(i)
            } else {
                const toast = itemAtIndex(i)
                if (toast)
                    toast.aboutToDismiss()
            }
        }
    }

    function clearNotifications() {
        notifications.clear()
    }

    verticalLayoutDirection: layout === CRV_ToastNotifications.NotificationLayoutType.BottomLeft || layout === CRV_ToastNotifications.NotificationLayoutType.BottomRight
                             ? ListView.BottomToTop : ListView.TopToBottom
    clip: true
    interactive: contentHeight > height
    spacing: Theme.spacingM + Theme.spacingS

    model: ListModel {
        id: notifications
        dynamicRoles: true
    }

    delegate: CRV_ToastNotification {
        id: toast
        required property int index
        required property var model
        readonly property var messageId: model.messageId

        text: model.text
        type: model.type
        width: Math.min(implicitWidth, control.width - control.leftMargin - control.rightMargin)
        anchors.right: control.rightAligned ? parent.right : undefined
        onDismiss: notifications.remove(index)
    }

    displaced: Transition {
        NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutQuad }
    }
}
