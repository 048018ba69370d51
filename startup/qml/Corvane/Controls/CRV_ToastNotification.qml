import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Style

// One message; the whole toast is the button that dismisses it.
AbstractButton {
    id: control

    enum Type { INFO, WARNING, ERROR, SUCCESS, BUSY }

    property int type: CRV_ToastNotification.INFO
    readonly property bool autoClose: type === CRV_ToastNotification.INFO || type === CRV_ToastNotification.SUCCESS
    readonly property bool persistent: type === CRV_ToastNotification.BUSY
    property bool fadingOut: false

    signal aboutToDismiss()
    signal dismiss()

    // From the message's unwrapped width, not the row's: the row's width follows the toast's.
    implicitWidth: Math.max(message.implicitWidth + message.others + leftPadding + rightPadding, 400)
    implicitHeight: Math.max(message.implicitHeight + 2 * Theme.spacingM, 56)
    padding: Theme.spacingM
    focusPolicy: Qt.NoFocus
    opacity: 0

    Behavior on opacity {
        enabled: !control.fadingOut
        NumberAnimation { duration: 400 }
    }

    Component.onCompleted: opacity = 1

    onAboutToDismiss: {
        if (fadingOut)
            return
        fadingOut = true
        fadeOut.start()
    }
    onClicked: if (!persistent) aboutToDismiss()

    Timer {
        interval: 5000
        running: control.autoClose
        onTriggered: control.aboutToDismiss()
    }

    NumberAnimation {
        id: fadeOut
        target: control
        property: "opacity"
        from: 1
        to: 0
        duration: 1200
        onStopped: control.dismiss()
    }

    background: Rectangle {
        radius: 4
        color: {
            switch (control.type) {
            case CRV_ToastNotification.WARNING: return Theme.yellowBackgroundColor
            case CRV_ToastNotification.ERROR: return Theme.redBackgroundColor
            case CRV_ToastNotification.SUCCESS: return Theme.greenBackgroundColor
            default: return Theme.blueBackgroundColor
            }
        }
        layer.enabled: true
        layer.effect: DropShadow {
            color: Qt.rgba(0, 0, 0, 0.1)
            verticalOffset: 3
            transparentBorder: true
        }
    }

    contentItem: Row {
        spacing: Theme.spacingM

        Item {
            width: icon.width + Theme.spacingS
            height: parent.height
            visible: !control.persistent

            Image {
                id: icon
                objectName: "icon"
                x: Theme.spacingS
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                sourceSize: Qt.size(24, 24)
                source: {
                    switch (control.type) {
                    case CRV_ToastNotification.INFO: return "Assets/Info.svg"
                    case CRV_ToastNotification.WARNING: return "Assets/Warning.svg"
                    case CRV_ToastNotification.ERROR: return "Assets/Error.svg"
                    case CRV_ToastNotification.SUCCESS: return "Assets/Success.svg"
                    default: return ""
                    }
                }
            }
        }

        Item {
            width: 24 + Theme.spacingS
            height: parent.height
            visible: control.persistent

            CRV_BusyIndicator {
                objectName: "busy"
                x: Theme.spacingS
                anchors.verticalCenter: parent.verticalCenter
                big: false
                padding: 0
                width: 24
                height: 24
                visible: control.persistent
            }
        }

        CRV_Text {
            id: message
            objectName: "message"
            readonly property real others: 24 + Theme.spacingS + closeBox.width + 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            width: Math.min(implicitWidth, Math.max(0, control.availableWidth - others))
        }

        Item {
            id: closeBox
            width: visible ? close.implicitWidth + Theme.spacingL + Theme.spacingS : 0
            height: parent.height
            visible: !control.persistent

            Image {
                id: close
                x: Theme.spacingL
                anchors.verticalCenter: parent.verticalCenter
                source: "Assets/Close.svg"
            }
        }
    }
}
