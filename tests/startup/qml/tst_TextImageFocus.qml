import QtQuick
import QtTest
import Corvane.Controls

TestCase {
    id: testCase
    name: "TextImageFocus"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: framedRectangle
        Rectangle {
            width: 100
            height: 40
            radius: 6
            property alias frame: frame
            CRV_AccessibilityFrame {
                id: frame
                visible: button.activeFocus
            }
            CRV_Button {
                id: button
                objectName: "owner"
            }
        }
    }

    Component {
        id: framedItem
        Item {
            width: 100
            height: 40
            property alias frame: frame
            CRV_AccessibilityFrame {
                id: frame
            }
        }
    }

    function test_focusFrameGeometry() {
        const owner = createTemporaryObject(framedRectangle, testCase)
        const frame = owner.frame
        compare(frame.width, 106)
        compare(frame.height, 46)
        compare(frame.radius, 9)
        compare(frame.x, -3)
        compare(frame.y, -3)
        compare(frame.border.width, 2)
        compare(frame.border.color, "#0086f3")
        compare(frame.color.a, 0)
    }

    function test_focusFrameShownOnlyWithActiveFocus() {
        const owner = createTemporaryObject(framedRectangle, testCase)
        const button = findChild(owner, "owner")
        verify(!owner.frame.visible)
        button.forceActiveFocus()
        verify(button.activeFocus)
        verify(owner.frame.visible)
        button.focus = false
        verify(!button.activeFocus)
        verify(!owner.frame.visible)
    }

    // A parent without a radius gives square corners.
    function test_focusFrameWithoutParentRadius() {
        const owner = createTemporaryObject(framedItem, testCase)
        compare(owner.frame.radius, 0)
        compare(owner.frame.width, 106)
        verify(!owner.frame.visible)
    }

    Component {
        id: window
        CRV_ApplicationWindow {
            width: 300
            height: 200
            visible: true
            property alias label: label
            property alias text: text
            property alias separator: separator
            CRV_Label {
                id: label
                width: 60
                height: 40
                text: "A label far too long for its width"
            }
            CRV_Text {
                id: text
                y: 50
                width: 60
                height: 40
                text: "A text far too long for its width"
            }
            CRV_ToolSeparator {
                id: separator
                y: 100
            }
        }
    }

    function test_textsElideAndCentre() {
        const shown = createTemporaryObject(window, testCase)
        for (const item of [shown.label, shown.text]) {
            compare(item.elide, Text.ElideRight)
            verify(item.truncated)
            compare(item.verticalAlignment, Text.AlignVCenter)
            // Centred: the line sits in the middle of the taller item.
            verify(Math.abs(item.height / 2 - (item.topPadding + (item.height - item.topPadding - item.bottomPadding) / 2)) < 1)
        }
    }

    function test_windowFontReachesLabelsOnly() {
        const shown = createTemporaryObject(window, testCase)
        compare(shown.font.family, "Lato")
        compare(shown.font.pixelSize, 13)
        compare(shown.label.font.family, "Lato")
        compare(shown.label.font.pixelSize, 13)
        compare(shown.label.color, "#4c4c4c")
        verify(shown.text.font.family !== "Lato")
        compare(shown.text.font.pixelSize, 13)
        compare(shown.text.color, "#4c4c4c")
        compare(shown.color, "#ffffff")
    }

    function test_separatorSizes() {
        const shown = createTemporaryObject(window, testCase)
        const separator = shown.separator
        compare(separator.contentItem.implicitWidth, 1)
        compare(separator.contentItem.implicitHeight, 32)
        compare(separator.implicitHeight, 32 + separator.topPadding + separator.bottomPadding)
        compare(separator.contentItem.color, "#d0cece")
        separator.orientation = Qt.Horizontal
        compare(separator.contentItem.implicitWidth, 250)
        compare(separator.contentItem.implicitHeight, 1)
        compare(separator.implicitWidth, 250 + separator.leftPadding + separator.rightPadding)
    }

    Component {
        id: scalable
        CRV_ScalableImage {
            source: "qrc:/qt/qml/Corvane/Controls/Assets/Error.svg"
        }
    }

    function imageOf(item) {
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i].visible)
                return item.children[i]
        }
        return null
    }

    function test_scalableImageSizes_data() {
        return [
            { tag: "no size", size: 0, shouldScale: true, item: 20, drawn: 20, source: 20 },
            { tag: "40 scaled", size: 40, shouldScale: true, item: 40, drawn: 40, source: 40 },
            { tag: "40 natural", size: 40, shouldScale: false, item: 40, drawn: 20, source: 20 }
        ]
    }

    function test_scalableImageSizes(data) {
        const properties = { shouldScale: data.shouldScale }
        if (data.size > 0) {
            properties.width = data.size
            properties.height = data.size
        }
        const item = createTemporaryObject(scalable, testCase, properties)
        compare(item.implicitWidth, 20)
        compare(item.width, data.item)
        const drawn = imageOf(item)
        tryCompare(drawn, "status", Image.Ready)
        compare(drawn.x, 0)
        compare(drawn.y, 0)
        compare(drawn.width, data.drawn)
        compare(drawn.height, data.drawn)
        // Rendered at the size it shows: the bitmap is as large as the item, not stretched.
        compare(drawn.sourceSize.width, data.source)
        compare(drawn.paintedWidth, data.drawn)
    }

    Component {
        id: raster
        CRV_RasterImage {
            width: 80
            height: 20
            source: "qrc:/program.ico"
        }
    }

    // A wide item keeps the picture's aspect: centred, with empty bands at the sides.
    function test_rasterImageFits() {
        const image = createTemporaryObject(raster, testCase)
        compare(image.status, Image.Ready)
        compare(image.paintedHeight, 20)
        compare(image.paintedWidth, 20)
        compare(image.horizontalAlignment, Image.AlignHCenter)
        verify(image.antialiasing)
        verify(!image.asynchronous)
    }
}
