import QtQuick
import QtQuick.Controls
import Corvane.Controls
import Corvane.Style

// Busy indicators, the progress bar's four looks, and toasts in a corner of their view.
CRV_Page {
    function report() {
        // Each toast named by its type, for the script to find ("toast1" is a warning).
        for (let i = 0; i < toasts.count; ++i) {
            const item = toasts.itemAtIndex(i)
            if (item)
                item.objectName = "toast" + item.type
        }
        const newest = toasts.itemAtIndex(0)
        return { toastCount: toasts.count, newestType: newest ? newest.type : -1,
                 newestAtTop: newest && Math.round(newest.mapToItem(toasts, 0, 0).y) === 0 ? 1 : 0,
                 newestRight: newest && Math.round(newest.mapToItem(toasts, 0, 0).x + newest.width) === toasts.width ? 1 : 0 }
    }

    Column {
        x: 30
        y: 30
        spacing: 20

        Row {
            spacing: 30
            CRV_BusyIndicator { objectName: "bigBusy" }
            CRV_BusyIndicatorDots { objectName: "dots" }
        }

        Column {
            spacing: 15
            CRV_ProgressBar { objectName: "determinate"; width: 250; value: 0.4 }
            CRV_ProgressBar { objectName: "looping"; width: 250; value: 0.4; indeterminate: true }
            CRV_ProgressBar {
                objectName: "stripes"
                width: 250
                indeterminate: true
                indeterminateStyle: CRV_ProgressBar.Stripes
            }
            CRV_ProgressBar { objectName: "disabledBar"; width: 250; value: 0.4; indeterminate: true; enabled: false }
        }

        Row {
            spacing: 10
            CRV_Button { objectName: "infoToast"; text: "Info"; onClicked: toasts.add(CRV_ToastNotification.INFO, "Saved a copy of the report.") }
            CRV_Button { objectName: "warningToast"; text: "Warning"; onClicked: toasts.add(CRV_ToastNotification.WARNING, "The share answered slowly; the copy goes on.") }
            CRV_Button { objectName: "errorToast"; text: "Error"; onClicked: toasts.add(CRV_ToastNotification.ERROR, "The portal refused the credentials. Check the user name and the password, then try the task again from the main window.") }
            CRV_Button { objectName: "busyToast"; text: "Busy"; onClicked: toasts.add(CRV_ToastNotification.BUSY, "Uploading the report...") }
            CRV_Button { objectName: "clearToasts"; text: "Clear"; onClicked: toasts.clearNotifications() }
        }
    }

    CRV_ToastNotifications {
        id: toasts
        objectName: "toasts"

        function add(type, message) {
            createNotification({ message: message, type: type, messageId: String(type) })
        }

        x: 420
        y: 30
        width: 540
        height: 560
        layout: CRV_ToastNotifications.NotificationLayoutType.TopRight
    }
}
