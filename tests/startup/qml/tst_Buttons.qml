import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls

TestCase {
    id: testCase
    name: "Buttons"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: buttonComponent
        CRV_Button {
            text: "Save"
        }
    }

    Component {
        id: framedComponent
        CRV_FramedIconButton {
            width: 40
            height: 40
            icon.source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
        }
    }

    Component {
        id: toolComponent
        CRV_ToolButton {
            text: "Tool"
        }
    }

    readonly property var styleTable: [
        { tag: "Default", style: CRV_Button.Default, border: "#d0cece", fill: "#ffffff", hovered: "#ffffff", pressed: "#ffffff", text: "#4c4c4c" },
        { tag: "Primary", style: CRV_Button.Primary, border: "#d0cece", fill: "#0d1bb5", hovered: "#1420a3", pressed: "#0e1776", text: "#ffffff" },
        { tag: "Secondary", style: CRV_Button.Secondary, border: "#0d1bb5", fill: "#ffffff", hovered: "#f9f9f9", pressed: "#f1f0f0", text: "#0d1bb5" },
        { tag: "Success", style: CRV_Button.Success, border: "#d0cece", fill: "#00a525", hovered: "#183e1a", pressed: "#008308", text: "#ffffff" },
        { tag: "Warning", style: CRV_Button.Warning, border: "#d0cece", fill: "#f78677", hovered: "#ffa395", pressed: "#e60006", text: "#ffffff" }
    ]

    function checkStyle(button, data) {
        button.style = data.style
        compare(button.borderColor, data.border)
        compare(button.backgroundColor, data.fill)
        compare(button.backgroundColorHovered, data.hovered)
        compare(button.backgroundColorPressed, data.pressed)
        compare(button.foregroundColor, data.text)
    }

    function test_buttonStyles_data() { return styleTable }
    function test_buttonStyles(data) {
        const button = createTemporaryObject(buttonComponent, testCase)
        checkStyle(button, data)
        compare(button.background.color, data.fill)
        compare(button.background.border.color, data.border)
        compare(findChild(button.contentItem, "label").color, data.text)
    }

    function test_framedIconButtonStyles_data() { return styleTable }
    function test_framedIconButtonStyles(data) {
        checkStyle(createTemporaryObject(framedComponent, testCase), data)
    }

    // The short names and the enumeration's own name are the same members.
    function test_styleNames() {
        compare(CRV_Button.CRV_ButtonStyle.Primary, CRV_Button.Primary)
        compare(CRV_Button.Warning, 4)
        compare(CRV_FramedIconButton.Secondary, CRV_Button.Secondary)
        compare(CRV_ToolButton.CRV_ToolButtonStyle.Success, 3)
    }

    // A style holds its colours over the user's; Default gives the user's back.
    function test_styleOverridesUserColours() {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { style: CRV_Button.Primary, backgroundColor: "#123456" })
        compare(button.backgroundColor, "#0d1bb5")
        button.style = CRV_Button.Default
        compare(button.backgroundColor, "#123456")
        button.style = CRV_Button.Warning
        compare(button.backgroundColor, "#f78677")
        button.style = CRV_Button.Default
        compare(button.backgroundColor, "#123456")
    }

    function test_disabledLooks_data() {
        return [
            { tag: "Default", style: CRV_Button.Default, fill: "#ffffff", text: "#ffffff", textOpacity: 1 },
            { tag: "Primary", style: CRV_Button.Primary, fill: "#0d1bb5", text: "#ffffff", textOpacity: 1 },
            { tag: "Secondary", style: CRV_Button.Secondary, fill: "#ffffff", text: "#0d1bb5", textOpacity: 0.4 }
        ]
    }

    function test_disabledLooks(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { style: data.style, enabled: false })
        compare(button.background.color, data.fill)
        compare(button.background.opacity, 0.4)
        const label = findChild(button.contentItem, "label")
        compare(label.color, data.text)
        compare(label.opacity, data.textOpacity)
    }

    function test_fixedButtonSettings() {
        const button = createTemporaryObject(buttonComponent, testCase)
        compare(button.height, 40)
        compare(button.padding, 20)
        compare(button.focusPolicy, Qt.StrongFocus)
        compare(button.display, Button.TextOnly)
        compare(button.Accessible.name, "Save")
        compare(button.background.radius, 6)
        compare(findChild(button.contentItem, "label").font.weight, Font.DemiBold)
    }

    function test_displayModes_data() {
        return [
            { tag: "text beside icon", display: Button.TextBesideIcon, icon: true, label: true, gap: 5 },
            { tag: "icon only", display: Button.IconOnly, icon: true, label: false },
            { tag: "text only", display: Button.TextOnly, icon: false, label: true }
        ]
    }

    function test_displayModes(data) {
        const button = createTemporaryObject(buttonComponent, testCase, {
            display: data.display, "icon.source": "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg" })
        const icon = findChild(button.contentItem, "icon")
        const label = findChild(button.contentItem, "label")
        compare(icon.visible, data.icon)
        compare(label.visible, data.label)
        if (data.gap !== undefined)
            tryCompare(label, "x", icon.x + icon.width + data.gap)
    }

    function test_framedIconButton() {
        const button = createTemporaryObject(framedComponent, testCase)
        const icon = findChild(button.contentItem, "icon")
        compare(icon.width, 20)
        compare(icon.height, 20)
        compare(icon.sourceSize.width, 40)
        compare(button.background.radius, 30)
        compare(button.background.border.width, 1)
        button.enabled = false
        compare(button.background.color, "#d0cece")
        compare(button.background.border.width, 0)
    }

    Component {
        id: iconButtonComponent
        CRV_IconButton {
            source: "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg"
        }
    }

    function test_iconButtonColours_data() {
        return [
            { tag: "rest", enabled: true, autoHover: true, playHovered: false, pointer: false, colour: "#0d1bb5" },
            { tag: "hovered", enabled: true, autoHover: true, playHovered: false, pointer: true, colour: "#1420a3" },
            { tag: "no auto hover", enabled: true, autoHover: false, playHovered: false, pointer: true, colour: "#0d1bb5" },
            { tag: "played hover", enabled: true, autoHover: false, playHovered: true, pointer: false, colour: "#1420a3" },
            { tag: "disabled", enabled: false, autoHover: true, playHovered: true, pointer: true, colour: "#f1f0f0" }
        ]
    }

    function test_iconButtonColours(data) {
        const button = createTemporaryObject(iconButtonComponent, testCase, {
            x: 100, y: 100, enabled: data.enabled, autoHover: data.autoHover, playHovered: data.playHovered })
        compare(button.implicitWidth, 20)
        mouseMove(testCase, 1, 1)
        if (data.pointer)
            mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "currentColor", Qt.color(data.colour))
    }

    function test_toolButton() {
        const button = createTemporaryObject(toolComponent, testCase, {
            display: Button.TextBesideIcon, "icon.source": "qrc:/qt/qml/Corvane/Controls/Assets/Info.svg" })
        compare(button.height, 32)
        compare(button.background.border.color, "#0d1bb5")
        const label = findChild(button.contentItem, "label")
        const icon = findChild(button.contentItem, "icon")
        tryCompare(icon, "status", Image.Ready)
        compare(label.leftPadding, icon.width + 5)
        button.display = Button.IconOnly
        verify(!label.visible)
        verify(findChild(button.contentItem, "iconOnly").visible)
        button.style = CRV_ToolButton.Primary
        compare(button.background.color, "#0d1bb5")
        button.enabled = false
        compare(button.background.opacity, 0.4)
    }

    Component {
        id: tabBarComponent
        CRV_TabBar {
            width: 300
            Repeater {
                model: 3
                CRV_TabButton {
                    text: "Tab " + index
                    width: 80
                }
            }
        }
    }

    function scrollButtons(bar) {
        return [findChild(bar.contentItem, "scrollLeft"), findChild(bar.contentItem, "scrollRight")]
    }

    function test_tabBarThatFits() {
        const bar = createTemporaryObject(tabBarComponent, testCase)
        compare(bar.count, 3)
        verify(!bar.contentItem.interactive)
        const [left, right] = scrollButtons(bar)
        verify(!left.visible)
        verify(!right.visible)
    }

    function test_tabBarOverflow() {
        const bar = createTemporaryObject(tabBarComponent, testCase, { width: 200 })
        for (let i = 0; i < 3; ++i)
            bar.addItem(tabButton.createObject(bar, { text: "More " + i, width: 80 }))
        tryVerify(() => bar.contentItem.interactive)
        const [left, right] = scrollButtons(bar)
        compare(bar.currentIndex, 0)
        verify(!left.visible)
        verify(right.visible)
        compare(right.width, right.height)
        compare(right.focusPolicy, Qt.NoFocus)
        bar.currentIndex = bar.count - 2
        verify(left.visible)
        mouseClick(right)
        compare(bar.currentIndex, bar.count - 1)
        verify(!right.visible)
        mouseClick(left)
        compare(bar.currentIndex, bar.count - 2)
    }

    Component {
        id: tabButton
        CRV_TabButton {}
    }

    // Checked: bold, the underline fading in, the same width.
    function test_tabButtonChecked() {
        const tab = createTemporaryObject(tabButton, testCase, { text: "Settings", checkable: true })
        const width = tab.implicitWidth
        const label = findChild(tab.contentItem, "label")
        const underline = findChild(tab.background, "underline")
        verify(!label.font.bold)
        compare(underline.opacity, 0)
        compare(tab.palette.buttonText, "#0d1bb5")
        tab.checked = true
        verify(label.font.bold)
        compare(tab.palette.buttonText, "#0e1776")
        verify(underline.opacity < 1)
        tryCompare(underline, "opacity", 1)
        compare(tab.implicitWidth, width)
        compare(underline.height, 2)
    }

    // Without an icon, still measured with room for one (the icon and the spacing); an icon
    // width of 0 removes that room.
    function test_tabButtonIconRoom() {
        const tab = createTemporaryObject(tabButton, testCase, { text: "Settings" })
        // Rows lay out on the next polish.
        waitForRendering(tab)
        const withRoom = tab.implicitWidth
        tab.icon.width = 0
        tryCompare(tab, "implicitWidth", withRoom - 20)
    }
}
