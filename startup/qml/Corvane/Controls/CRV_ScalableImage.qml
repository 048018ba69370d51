import QtQuick

// A vector picture rendered for the size it is shown at, so it stays sharp instead of
// being stretched from a small bitmap.
Item {
    id: root

    property alias source: image.source
    property bool shouldScale: true

    implicitWidth: natural.implicitWidth
    implicitHeight: natural.implicitHeight

    Image {
        id: natural
        source: image.source
        asynchronous: false
        visible: false
    }

    Image {
        id: image
        antialiasing: true
        width: root.shouldScale ? root.width : natural.implicitWidth
        height: root.shouldScale ? root.height : natural.implicitHeight
        sourceSize: root.shouldScale ? Qt.size(root.width, root.height)
                                     : Qt.size(natural.implicitWidth, natural.implicitHeight)
    }
}
