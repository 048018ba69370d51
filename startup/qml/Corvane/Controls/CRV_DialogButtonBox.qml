import QtQuick
import QtQuick.Controls
import Corvane.Style

DialogButtonBox {
    id: control

    signal buttonClicked(string text)

    alignment: Qt.AlignRight
    padding: Theme.spacingXL
    topPadding: Theme.spacingL
    spacing: Theme.spacingL
    background: null
    contentWidth: contentItem.implicitWidth

    contentItem: ListView {
        id: list

        // The first button with the keyboard focus, -1 when none has it.
        readonly property int focusIndex: {
            const focused = Window.activeFocusItem
            for (let i = 0; i < control.count; ++i) {
                if (control.itemAt(i) === focused)
                    return i
            }
            return -1
        }
        // The standard buttons' texts come from the platform theme; marked here so the
        // program can carry a translation of them.
        readonly property var standardTexts: [
            QT_TRANSLATE_NOOP("QPlatformTheme", "Abort"), QT_TRANSLATE_NOOP("QPlatformTheme", "Apply"),
            QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"), QT_TRANSLATE_NOOP("QPlatformTheme", "Close"),
            QT_TRANSLATE_NOOP("QPlatformTheme", "&No"), QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
            QT_TRANSLATE_NOOP("QPlatformTheme", "Save"), QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes")
        ]

        function moveTo(from, step) {
            for (let i = from; i >= 0 && i < control.count; i += step) {
                if (control.itemAt(i).enabled) {
                    control.currentIndex = i
                    return
                }
            }
        }

        implicitWidth: contentWidth
        implicitHeight: contentHeight
        model: control.visible ? control.contentModel : null
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        snapMode: ListView.SnapToItem
        focus: true
        keyNavigationEnabled: false
        currentIndex: control.currentIndex

        onCountChanged: {
            let bottom = 0
            for (let i = 0; i < control.count; ++i) {
                const button = control.itemAt(i)
                if (button)
                    bottom = Math.max(bottom, button.y + button.height)
            }
            contentHeight = bottom
        }
        onFocusIndexChanged: control.currentIndex = Math.min(focusIndex, control.count - 1)

        // No wrap-around, and disabled buttons are passed over.
        Keys.onLeftPressed: moveTo(control.currentIndex - 1, -1)
        Keys.onRightPressed: moveTo(control.currentIndex + 1, 1)
    }

    delegate: CRV_Button {
        style: CRV_Button.Secondary
        height: implicitHeight
        width: Math.max(80, Math.min(140, implicitWidth))
        onClicked: control.buttonClicked(text)
    }
}
