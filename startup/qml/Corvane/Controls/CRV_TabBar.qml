import QtQuick
import QtQuick.Controls
import Corvane.Style

// Tabs in a view that scrolls, with a scroll button over each end while tabs overflow it.
TabBar {
    id: control

    bottomPadding: Theme.spacingM
    spacing: 0

    background: Item {
        Rectangle {
            x: scrollLeft.visible ? scrollLeft.width : 0
            y: parent.height - (control.bottomPadding - control.bottomInset)
            width: parent.width - x - (scrollRight.visible ? scrollRight.width : 0)
            height: 1
            color: Colors.corvaneBlue
        }
    }

    contentItem: ListView {
        id: view

        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        focus: true
        keyNavigationEnabled: true
        snapMode: ListView.SnapToItem
        interactive: contentWidth > width
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: Math.max(0, control.width / 3)
        preferredHighlightEnd: Math.min(width, 2 * control.width / 3)
        highlightMoveDuration: 200

        CRV_Button {
            id: scrollLeft
            objectName: "scrollLeft"
            // Over the view's end, not inside its scrolling content.
            parent: view
            style: CRV_Button.Secondary
            text: "<"
            width: height
            height: view.height
            padding: 0
            focusPolicy: Qt.NoFocus
            visible: control.currentIndex > 0 && view.interactive
            onClicked: control.decrementCurrentIndex()
        }

        CRV_Button {
            id: scrollRight
            objectName: "scrollRight"
            parent: view
            x: view.width - width
            style: CRV_Button.Secondary
            text: ">"
            width: height
            height: view.height
            padding: 0
            focusPolicy: Qt.NoFocus
            visible: control.currentIndex < control.count - 1 && view.interactive
            onClicked: control.incrementCurrentIndex()
        }
    }
}
