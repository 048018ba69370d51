import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

// Busy indicators, the progress bar's states and animations, toasts and their container,
// and the tool tip.
TestCase {
    id: testCase
    name: "Feedback"
    width: 700
    height: 500
    visible: true
    when: windowShown

    Component {
        id: busyComponent
        CRV_BusyIndicator {}
    }

    function drawing(indicator, name) {
        let found = null
        tryVerify(() => (found = findChild(indicator, name)) !== null)
        return found
    }

    function test_busyHiddenDoesNotAnimate_data() {
        return [{ tag: "big", big: true, name: "mark" }, { tag: "small", big: false, name: "spinner" }]
    }

    function test_busyHiddenDoesNotAnimate(data) {
        const indicator = createTemporaryObject(busyComponent, testCase, { visible: false, big: data.big })
        verify(!indicator.running)
        const item = drawing(indicator, data.name)
        compare(indicator.contentItem.implicitWidth, data.big ? 100 : 30)
        wait(0)
        compare(data.big ? item.opacity : item.rotation, data.big ? 0.3 : 0)
        indicator.visible = true
        verify(indicator.running)
        if (data.big)
            tryVerify(() => item.opacity > 0.35)
        else
            tryVerify(() => item.rotation > 10)
    }

    // Stopped, the spinner goes; the big mark keeps what it reached.
    function test_busyStopped() {
        const big = createTemporaryObject(busyComponent, testCase)
        const mark = drawing(big, "mark")
        tryVerify(() => mark.opacity > 0.5)
        big.running = false
        const reached = mark.opacity
        wait(50)
        compare(mark.opacity, reached)
        const small = createTemporaryObject(busyComponent, testCase, { big: false })
        const spinner = drawing(small, "spinner")
        compare(spinner.opacity, 1)
        small.running = false
        compare(spinner.opacity, 0)
        // Changing big replaces the drawing.
        small.big = true
        drawing(small, "mark")
    }

    Component {
        id: barComponent
        CRV_ProgressBar {
            width: 250
            value: 0.4
        }
    }

    function test_progressStates_data() {
        return [
            { tag: "determinate", indeterminate: false, enabled: true, style: CRV_ProgressBar.Looping,
              fill: true, fillWidth: 100, colour: "#0d1bb5", block: false, stripes: false },
            { tag: "looping", indeterminate: true, enabled: true, style: CRV_ProgressBar.Looping,
              fill: false, fillWidth: 100, colour: "#0d1bb5", block: true, stripes: false },
            { tag: "stripes", indeterminate: true, enabled: true, style: CRV_ProgressBar.Stripes,
              fill: true, fillWidth: 250, colour: "#0d1bb5", block: false, stripes: true },
            { tag: "disabled looping", indeterminate: true, enabled: false, style: CRV_ProgressBar.Looping,
              fill: true, fillWidth: 100, colour: "#4c4c4c", block: false, stripes: false },
            { tag: "disabled stripes", indeterminate: true, enabled: false, style: CRV_ProgressBar.Stripes,
              fill: true, fillWidth: 100, colour: "#4c4c4c", block: false, stripes: false }
        ]
    }

    function test_progressStates(data) {
        const bar = createTemporaryObject(barComponent, testCase, {
            indeterminate: data.indeterminate, enabled: data.enabled, indeterminateStyle: data.style })
        const fill = findChild(bar, "fill")
        compare(bar.contentItem.implicitHeight, 6.25)
        compare(bar.background.color, "#f1f0f0")
        compare(fill.visible, data.fill)
        compare(fill.width, data.fillWidth)
        compare(fill.color, data.colour)
        compare(findChild(bar, "block").visible, data.block)
        compare(findChild(bar, "stripes").visible, data.stripes)
    }

    // One sweep a second: the block grows to half the bar, then back to the bar's height.
    function test_loopingSweep() {
        const bar = createTemporaryObject(barComponent, testCase, { indeterminate: true })
        const block = findChild(bar, "block")
        tryCompare(block, "width", 125, 2000)
        tryVerify(() => block.x > 200, 2000)
        tryVerify(() => block.x < 50, 2000)
        compare(block.height, 6.25)
        bar.enabled = false
        verify(!block.visible)
    }

    // Tiles of 2h x h, one more than the bar needs, for a seamless move by one tile.
    function test_stripeTiles() {
        const bar = createTemporaryObject(barComponent, testCase, {
            indeterminate: true, indeterminateStyle: CRV_ProgressBar.Stripes })
        const image = findChild(bar, "stripes").children[0]
        compare(image.tile, 12.5)
        compare(image.height, 6.25)
        compare(image.width, 21 * 12.5)
        compare(image.fillMode, Image.Tile)
    }

    Component {
        id: toastsComponent
        CRV_ToastNotifications {
            width: 600
            height: 400
        }
    }

    function toast(view, index) {
        let item = null
        tryVerify(() => (item = view.itemAtIndex(index)) !== null)
        return item
    }

    // Gone by itself, fading from 5 s: the window the timer and the 1.2 s fade allow. A
    // warning beside it stays until clicked, then fades over 1.2 s.
    function test_toastLifetimes() {
        const view = createTemporaryObject(toastsComponent, testCase)
        view.createNotification({ message: "warning", type: CRV_ToastNotification.WARNING, messageId: "w" })
        const start = Date.now()
        view.createNotification({ message: "info", type: CRV_ToastNotification.INFO, messageId: "i" })
        const info = toast(view, 0)
        let fadeStart = 0
        info.aboutToDismiss.connect(() => fadeStart = Date.now())
        compare(info.opacity < 1, true)
        tryCompare(info, "opacity", 1, 1000)
        tryCompare(view, "count", 1, 9000)
        const gone = Date.now() - start
        verify(fadeStart - start >= 5000, "faded from " + (fadeStart - start))
        verify(gone >= 5000 && gone <= 6200 + 800, "gone after " + gone)
        // The view lays the warning out in the info's place a moment after the count drops.
        let warning = null
        tryVerify(() => (warning = view.itemAtIndex(0)) !== null && warning.text === "warning",
                  5000, "the warning did not take the info's place")
        compare(warning.opacity, 1)
        mouseClick(warning)
        const clicked = Date.now()
        tryVerify(() => warning.opacity < 0.9)
        verify(view.count === 1)
        tryCompare(view, "count", 0, 3000)
        const fade = Date.now() - clicked
        verify(fade <= 1200 + 800, "faded over " + fade)
    }

    function test_toastLooks_data() {
        return [
            { tag: "info", type: CRV_ToastNotification.INFO, colour: "#f4f9ff", icon: "Assets/Info.svg", busy: false, autoClose: true },
            { tag: "warning", type: CRV_ToastNotification.WARNING, colour: "#fffbe8", icon: "Assets/Warning.svg", busy: false, autoClose: false },
            { tag: "error", type: CRV_ToastNotification.ERROR, colour: "#ffeae6", icon: "Assets/Error.svg", busy: false, autoClose: false },
            { tag: "success", type: CRV_ToastNotification.SUCCESS, colour: "#e5f9e4", icon: "Assets/Success.svg", busy: false, autoClose: true },
            { tag: "busy", type: CRV_ToastNotification.BUSY, colour: "#f4f9ff", icon: "", busy: true, autoClose: false },
            { tag: "unknown", type: 9, colour: "#f4f9ff", icon: "", busy: false, autoClose: false }
        ]
    }

    function test_toastLooks(data) {
        const view = createTemporaryObject(toastsComponent, testCase)
        view.createNotification({ message: "m", type: data.type, messageId: 1 })
        const item = toast(view, 0)
        compare(item.background.color, data.colour)
        compare(item.autoClose, data.autoClose)
        compare(item.persistent, data.busy)
        compare(findChild(item, "icon").source.toString().endsWith(data.icon), true)
        compare(findChild(item, "busy").visible, data.busy)
        compare(item.focusPolicy, Qt.NoFocus)
        // A busy toast ignores clicks.
        if (data.busy) {
            tryCompare(item, "opacity", 1)
            mouseClick(item)
            wait(50)
            compare(item.opacity, 1)
        }
    }

    function test_dismiss_data() {
        return [
            { tag: "fading", id: "same", immediate: false, atOnce: 3, after: 1 },
            { tag: "immediate", id: "same", immediate: true, atOnce: 1, after: 1 },
            { tag: "unknown id", id: "other", immediate: true, atOnce: 3, after: 3 },
            { tag: "number against its text", id: 7, immediate: true, atOnce: 3, after: 3 }
        ]
    }

    function test_dismiss(data) {
        const view = createTemporaryObject(toastsComponent, testCase)
        view.createNotification({ message: "a", type: CRV_ToastNotification.WARNING, messageId: "same" })
        view.createNotification({ message: "b", type: CRV_ToastNotification.ERROR, messageId: "7" })
        view.createNotification({ message: "c", type: CRV_ToastNotification.WARNING, messageId: "same" })
        for (let i = 0; i < 3; ++i)
            tryCompare(toast(view, i), "opacity", 1)
        view.dismissNotification({ messageId: data.id, immediate: data.immediate })
        compare(view.count, data.atOnce)
        tryCompare(view, "count", data.after, 3000)
        wait(50)
        compare(view.count, data.after)
        if (data.after === 1)
            compare(toast(view, 0).text, "b")
    }

    function test_clearRemovesBusy() {
        const view = createTemporaryObject(toastsComponent, testCase)
        view.createNotification({ message: "busy", type: CRV_ToastNotification.BUSY, messageId: 1 })
        view.createNotification({ message: "warn", type: CRV_ToastNotification.WARNING, messageId: 2 })
        view.clearNotifications()
        compare(view.count, 0)
    }

    function test_layouts_data() {
        return [
            { tag: "BottomLeft", layout: CRV_ToastNotifications.NotificationLayoutType.BottomLeft, newestBelow: true, right: false },
            { tag: "BottomRight", layout: CRV_ToastNotifications.NotificationLayoutType.BottomRight, newestBelow: true, right: true },
            { tag: "TopLeft", layout: CRV_ToastNotifications.NotificationLayoutType.TopLeft, newestBelow: false, right: false },
            { tag: "TopRight", layout: CRV_ToastNotifications.NotificationLayoutType.TopRight, newestBelow: false, right: true }
        ]
    }

    function test_layouts(data) {
        const view = createTemporaryObject(toastsComponent, testCase, { layout: data.layout })
        view.createNotification({ message: "old", type: CRV_ToastNotification.WARNING, messageId: 1 })
        view.createNotification({ message: "new", type: CRV_ToastNotification.WARNING, messageId: 2 })
        const newest = toast(view, 0)
        const older = toast(view, 1)
        compare(newest.text, "new")
        const newestPlace = newest.mapToItem(view, 0, 0)
        tryVerify(() => Math.abs(newest.mapToItem(view, 0, 0).y - older.mapToItem(view, 0, 0).y) === 56 + 15)
        compare(newest.mapToItem(view, 0, 0).y > older.mapToItem(view, 0, 0).y, data.newestBelow)
        compare(newestPlace.x, data.right ? view.width - 400 : 0)
        if (data.newestBelow)
            compare(newest.mapToItem(view, 0, 0).y + newest.height, view.height)
        else
            compare(newest.mapToItem(view, 0, 0).y, 0)
    }

    // Wider with the message up to the view, then higher: never below 400 x 56.
    function test_toastWidth_data() {
        return [
            { tag: "short", repeat: 1, width: 400, taller: false },
            { tag: "wider", repeat: 5, width: -1, taller: false },
            { tag: "wrapped", repeat: 30, width: 600, taller: true }
        ]
    }

    function test_toastWidth(data) {
        const view = createTemporaryObject(toastsComponent, testCase)
        view.createNotification({ message: "message ".repeat(data.repeat).trim(), type: CRV_ToastNotification.WARNING, messageId: 1 })
        const item = toast(view, 0)
        if (data.width > 0)
            compare(item.width, data.width)
        else
            verify(item.width > 400 && item.width < 600, "width " + item.width)
        compare(item.height > 56, data.taller)
        verify(item.height >= 56)
        const message = findChild(item, "message")
        verify(message.x + message.width <= item.availableWidth)
    }

    // A view narrower than a toast caps every toast at its own width.
    function test_narrowView() {
        const view = createTemporaryObject(toastsComponent, testCase, { width: 300 })
        view.createNotification({ message: "m", type: CRV_ToastNotification.WARNING, messageId: 1 })
        compare(toast(view, 0).width, 300)
    }

    Component {
        id: tipComponent
        CRV_ToolTip {}
    }

    function test_toolTip() {
        const tip = createTemporaryObject(tipComponent, testCase, { text: "a long tip ".repeat(40) })
        tip.visible = true
        tryCompare(tip, "opened", true)
        compare(tip.contentItem.lineCount, 1)
        compare(tip.delay, 200)
        compare(tip.font.pixelSize, 10)
        compare(tip.leftPadding, 10)
        compare(tip.topPadding, 5)
        compare(tip.background.color, "#646262")
        compare(tip.contentItem.color, "#ffffff")
        compare(tip.horizontalAlignment, Text.AlignHCenter)
        compare(tip.textImplicitWidth, tip.contentItem.implicitWidth)
    }
}
