import QtQuick
import QtQuick.Controls
import Corvane.Style

ProgressBar {
    id: control

    enum IndeterminateStyle { Looping, Stripes }

    property color backgroundColor: Theme.defaultDisabledColor
    property color fillColor: Theme.defaultAccentColor
    property int indeterminateStyle: CRV_ProgressBar.Looping
    property real radius: 4

    from: 0
    to: 1

    background: Rectangle {
        color: control.backgroundColor
        radius: control.radius
    }

    contentItem: Item {
        id: content

        implicitWidth: Theme.defaultControlWidth
        implicitHeight: Theme.defaultControlHeight / 4

        Rectangle {
            id: fill
            objectName: "fill"
            height: parent.height
            width: control.visualPosition * parent.width
            color: control.fillColor
            radius: control.radius
        }

        Rectangle {
            id: block
            objectName: "block"

            readonly property real end: content.width - content.height

            height: parent.height
            width: parent.height
            color: control.fillColor
            radius: control.radius
            visible: false

            // A resize restarts the sweep from the left.
            onEndChanged: if (sweep.running) sweep.restart()

            ParallelAnimation {
                id: sweep
                running: block.visible
                loops: Animation.Infinite
                NumberAnimation { target: block; property: "x"; from: 0; to: block.end; duration: 1000 }
                SequentialAnimation {
                    NumberAnimation { target: block; property: "width"; from: content.height; to: content.width / 2; duration: 250 }
                    PauseAnimation { duration: 250 }
                    NumberAnimation { target: block; property: "width"; from: content.width / 2; to: content.height; duration: 500 }
                }
            }
        }

        Item {
            id: stripes
            objectName: "stripes"
            anchors.fill: parent
            visible: false
            clip: true

            Image {
                id: stripeImage
                readonly property real tile: 2 * content.height
                height: content.height
                width: tile > 0 ? (Math.ceil(content.width / tile) + 1) * tile : 0
                source: "Assets/ProgressStripe.svg"
                sourceSize: Qt.size(tile, content.height)
                fillMode: Image.Tile

                XAnimator on x {
                    running: stripes.visible
                    loops: Animation.Infinite
                    from: 0
                    to: -stripeImage.tile
                    duration: 2000
                }
            }
        }

        states: [
            State {
                when: !control.enabled
                PropertyChanges { target: fill; color: Theme.defaultForegroundColor }
            },
            State {
                when: control.indeterminate && control.indeterminateStyle === CRV_ProgressBar.Looping
                PropertyChanges { target: fill; visible: false }
                PropertyChanges { target: block; visible: true }
            },
            State {
                when: control.indeterminate && control.indeterminateStyle === CRV_ProgressBar.Stripes
                PropertyChanges { target: fill; width: content.width }
                PropertyChanges { target: stripes; visible: true }
            }
        ]
    }
}
