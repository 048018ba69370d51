import QtQuick
import QtQuick.Controls
import Corvane.Style

BusyIndicator {
    id: control

    property bool big: true

    running: visible

    contentItem: Item {
        implicitWidth: (control.big ? 4 : 1.2) * Theme.defaultControlHeight
        implicitHeight: implicitWidth

        Loader {
            anchors.fill: parent
            sourceComponent: control.big ? bigDrawing : smallDrawing
        }

        Component {
            id: bigDrawing
            Image {
                objectName: "mark"
                source: "Assets/LoaderBig.svg"
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(width, height)
                opacity: 0.3

                // Stopping leaves the mark at the opacity it reached.
                SequentialAnimation on opacity {
                    running: control.running
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.3; to: 1; duration: 1250; easing.type: Easing.InOutCubic }
                    NumberAnimation { from: 1; to: 0.3; duration: 1250; easing.type: Easing.InOutCubic }
                }
            }
        }

        Component {
            id: smallDrawing
            Image {
                objectName: "spinner"
                source: "Assets/LoaderSmall.svg"
                sourceSize: Qt.size(width, height)
                opacity: control.running ? 1 : 0

                RotationAnimation on rotation {
                    running: control.running
                    loops: Animation.Infinite
                    from: 0
                    to: 360
                    duration: 1500
                }
            }
        }
    }
}
