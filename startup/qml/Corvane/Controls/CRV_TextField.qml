import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Corvane.Style

// A single-line field with a red frame and a hint bubble below it while its user marks it
// erroneous. The module never validates.
TextField {
    id: control

    property bool erroneous: false
    property string errorHint
    property bool errorHintVisible: true

    implicitWidth: Theme.defaultControlWidth
    implicitHeight: Theme.defaultControlHeight
    topPadding: 4
    bottomPadding: contentHeight >= 20 ? 1 : 5
    leftPadding: Math.round(font.pixelSize / 2)
    rightPadding: Math.round(font.pixelSize / 2)
    font.pixelSize: Theme.fontSizeM
    placeholderTextColor: Theme.defaultBorderColor
    selectByMouse: true
    selectedTextColor: Theme.invertedForegroundColor
    selectionColor: Theme.invertedBackgroundColor

    // Ctrl+U (with any other modifiers) does nothing here and goes no further.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_U && (event.modifiers & Qt.ControlModifier))
            event.accepted = true
    }

    background: Rectangle {
        property alias focusFrame: frame

        radius: 4
        color: control.enabled ? Theme.defaultBackgroundColor : Theme.defaultDisabledColor
        border.width: 1
        border.color: control.erroneous ? Colors.corvaneRed : Theme.defaultBorderColor

        CRV_AccessibilityFrame {
            id: frame
            visible: control.activeFocus
        }
    }

    Popup {
        id: bubble
        objectName: "errorHint"

        readonly property real arrowHeight: 5
        property bool positionVisible: true
        property Flickable flickable: null

        // Visible while the field lies inside its nearest Flickable's view.
        function checkPosition() {
            if (!flickable) {
                positionVisible = true
                return
            }
            const topLeft = control.mapToItem(flickable, 0, 0)
            const corner = control.mapToItem(flickable, width, height)
            positionVisible = topLeft.x >= 0 && corner.x <= flickable.width
                              && corner.y >= 0 && corner.y <= flickable.height
        }

        x: 0
        y: control.height
        padding: Theme.spacingS
        topPadding: Theme.spacingS + arrowHeight
        closePolicy: Popup.NoAutoClose
        visible: control.visible && control.erroneous && control.errorHintVisible
                 && control.errorHint !== "" && positionVisible

        contentItem: CRV_Label {
            text: control.errorHint
            color: Theme.invertedForegroundColor
            font.pixelSize: Theme.fontSizeS
        }

        background: Column {
            Shape {
                width: bubble.width
                height: bubble.arrowHeight

                ShapePath {
                    fillColor: Colors.reportRed
                    strokeColor: Colors.reportRed
                    strokeWidth: 1
                    strokeStyle: ShapePath.SolidLine
                    startX: 25
                    startY: 0
                    PathLine { x: 30; y: bubble.arrowHeight }
                    PathLine { x: 20; y: bubble.arrowHeight }
                    PathLine { x: 25; y: 0 }
                }
            }

            Rectangle {
                width: bubble.width
                height: bubble.height - bubble.arrowHeight
                color: Colors.reportRed
                radius: 4
            }
        }

        Connections {
            target: bubble.flickable
            function onContentXChanged() { bubble.checkPosition() }
            function onContentYChanged() { bubble.checkPosition() }
        }

        Component.onCompleted: {
            for (let item = control.parent; item; item = item.parent) {
                if (item instanceof Flickable) {
                    flickable = item
                    break
                }
            }
            checkPosition()
        }
    }
}
