import QtQuick
import QtQuick.Layouts
import Corvane.Controls
import Corvane.Style

// One step per task: done, running or still to come, joined by connectors. Rebuilt whole on
// every change of the list or the index.
Item {
    id: root

    readonly property bool stretch: app.actions.length < 7
    readonly property int contentWidth: loader.item ? loader.item.implicitWidth : 0

    Layout.preferredWidth: contentWidth
    Layout.alignment: Qt.AlignHCenter

    function rebuild() {
        loader.sourceComponent = null
        loader.sourceComponent = actionsComponent
    }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: actionsComponent
    }

    Component {
        id: actionsComponent

        RowLayout {
            spacing: 0

            Repeater {
                model: app.actions

                Item {
                    id: step
                    required property int index
                    required property string modelData
                    readonly property bool last: index === app.actions.length - 1

                    Layout.preferredWidth: last ? 52 : (root.stretch ? 126 : 105)
                    Layout.preferredHeight: root.height
                    implicitWidth: Layout.preferredWidth

                    CRV_ScalableImage {
                        id: icon
                        objectName: "stepIcon" + step.index
                        x: 0
                        y: 0
                        width: 52
                        height: 52
                        source: step.index < app.currentAction ? "qrc:///icon-step-complete.svg"
                              : step.index === app.currentAction ? "qrc:///icon-step-in-progress.svg"
                              : "qrc:///icon-step-incomplete.svg"
                    }

                    CRV_ScalableImage {
                        anchors.left: icon.right
                        anchors.verticalCenter: icon.verticalCenter
                        width: root.stretch ? 76 : 55
                        height: 2
                        visible: !step.last
                        source: step.index < app.currentAction ? "qrc:///icon-step-separator-blue.svg"
                                                              : "qrc:///icon-step-separator-grey.svg"
                    }

                    CRV_Label {
                        anchors.top: icon.bottom
                        anchors.topMargin: Theme.spacingS
                        anchors.horizontalCenter: icon.horizontalCenter
                        font.pixelSize: Theme.fontSizeS
                        text: step.modelData
                    }
                }
            }
        }
    }

    Connections {
        target: app
        function onActionsChanged() { root.rebuild() }
        function onCurrentActionChanged() { root.rebuild() }
    }
}
