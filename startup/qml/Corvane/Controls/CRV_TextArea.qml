import QtQuick
import QtQuick.Controls
import Corvane.Style

TextArea {
    id: control

    property bool erroneous: false
    // -1: no limit. Counted in UTF-16 code units, as the text's length counts them.
    property int maximumLength: -1

    font.pixelSize: Theme.fontSizeM
    selectByMouse: true
    selectedTextColor: Theme.invertedForegroundColor
    selectionColor: Theme.invertedBackgroundColor
    wrapMode: TextArea.WrapAtWordBoundaryOrAnywhere

    background: CRV_FieldFrame {
        enabledControl: control.enabled
        errorControl: control.erroneous

        CRV_AccessibilityFrame {
            visible: control.activeFocus
        }
    }

    QtObject {
        id: limit
        // The last text that was within the limit.
        property string cachedText
    }

    Component.onCompleted: limit.cachedText = text

    // A change past the limit is refused whole (a paste is not cut to fit) and the cursor
    // stays where the user was typing. Setting the text back changes it once more, within
    // the limit, which only refreshes the cache.
    onTextChanged: {
        if (maximumLength > -1 && text.length > maximumLength) {
            const position = cursorPosition - (text.length - limit.cachedText.length)
            text = limit.cachedText
            cursorPosition = Math.max(0, Math.min(position, text.length))
        } else {
            limit.cachedText = text
        }
    }
}
