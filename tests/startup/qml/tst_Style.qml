import QtQuick
import QtTest
import Corvane.Style

// The palette and the scale, value by value, as the start-up window's look asks for them.
TestCase {
    name: "Style"

    // Colours compare in the eight-digit form, alpha first, so a lost alpha shows.
    function argb(value) {
        const c = Qt.color(value)
        const hex = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return ("#" + hex(c.a) + hex(c.r) + hex(c.g) + hex(c.b)).toUpperCase()
    }

    function test_colors_data() {
        return [
            { tag: "corvaneRed", value: "#E60006" },
            { tag: "corvaneBlue", value: "#0D1BB5" },
            { tag: "darkerBlue", value: "#1420A3" },
            { tag: "darkBlue", value: "#0E1776" },
            { tag: "lightBlue", value: "#0086F3" },
            { tag: "red", value: "#E60006" },
            { tag: "lightRed", value: "#FFA395" },
            { tag: "progressRed", value: "#E60006" },
            { tag: "progressGreen", value: "#00A525" },
            { tag: "pink", value: "#F78677" },
            { tag: "orange", value: "#EA7006" },
            { tag: "yellow", value: "#FAC810" },
            { tag: "brightGreen", value: "#00A525" },
            { tag: "darkerGreen", value: "#183E1A" },
            { tag: "darkGreen", value: "#008308" },
            { tag: "green", value: "#A8E3A7" },
            { tag: "purple", value: "#BBB6FF" },
            { tag: "brightPink", value: "#E843B5" },
            { tag: "turquoise", value: "#12A1B5" },
            { tag: "reportRed", value: "#B80000" },
            { tag: "pastelPink", value: "#FFEAE6" },
            { tag: "pastelYellow", value: "#FFF5BD" },
            { tag: "pastelGreen", value: "#E5F9E4" },
            { tag: "pastelBlue", value: "#D8EDFF" },
            { tag: "pastelPurple", value: "#F1F1FF" },
            { tag: "pastelAccentPink", value: "#D50000" },
            { tag: "pastelAccentYellow", value: "#715907" },
            { tag: "pastelAccentGreen", value: "#008308" },
            { tag: "pastelAccentBlue", value: "#0156A6" },
            { tag: "pastelAccentPurple", value: "#624AC5" },
            { tag: "newPastelRed", value: "#FFEAE6" },
            { tag: "newPastelBlue", value: "#F4F9FF" },
            { tag: "newPastelGreen", value: "#E5F9E4" },
            { tag: "newPastelYellow", value: "#FFFBE8" },
            { tag: "borderBlue", value: "#DFE9FF" },
            { tag: "borderGreen", value: "#A9D3B5" },
            { tag: "borderYellow", value: "#FFF5BD" },
            { tag: "white", value: "#FFFFFF" },
            { tag: "lightGrey", value: "#F9F9F9" },
            { tag: "disabled", value: "#F1F0F0" },
            { tag: "borderGrey", value: "#D0CECE" },
            { tag: "midGrey", value: "#8F8C8C" },
            { tag: "darkGrey", value: "#646262" },
            { tag: "textGrey", value: "#4C4C4C" },
            { tag: "overlayModal", value: "#40212020" },
            { tag: "overlayWhite", value: "#F0FFFFFF" },
            { tag: "translucent", value: "#00FFFFFF" }
        ]
    }

    function test_colors(data) {
        verify(Colors[data.tag] !== undefined, data.tag)
        compare(argb(Colors[data.tag]), argb(data.value))
    }

    function test_themeColors_data() {
        return [
            { tag: "defaultBackgroundColor", value: "#FFFFFF" },
            { tag: "defaultForegroundColor", value: "#4C4C4C" },
            { tag: "invertedBackgroundColor", value: "#0D1BB5" },
            { tag: "invertedForegroundColor", value: "#FFFFFF" },
            { tag: "redBackgroundColor", value: "#FFEAE6" },
            { tag: "blueBackgroundColor", value: "#F4F9FF" },
            { tag: "greenBackgroundColor", value: "#E5F9E4" },
            { tag: "yellowBackgroundColor", value: "#FFFBE8" },
            { tag: "blueBorderColor", value: "#DFE9FF" },
            { tag: "defaultAccentColor", value: "#0D1BB5" },
            { tag: "defaultAccessibilityColor", value: "#0086F3" },
            { tag: "defaultBorderColor", value: "#D0CECE" },
            { tag: "defaultDisabledColor", value: "#F1F0F0" },
            { tag: "defaultErrorColor", value: "#E60006" },
            { tag: "defaultSuccessColor", value: "#00A525" },
            { tag: "defaultTooltipColor", value: "#646262" },
            { tag: "defaultWarningColor", value: "#FAC810" },
            { tag: "defaultRunningColor", value: "#EA7006" }
        ]
    }

    function test_themeColors(data) {
        verify(Theme[data.tag] !== undefined, data.tag)
        compare(argb(Theme[data.tag]), argb(data.value))
    }

    function test_themeSizes_data() {
        return [
            { tag: "fontSizeXXXL", value: 30 },
            { tag: "fontSizeXXL", value: 25 },
            { tag: "fontSizeXL", value: 22 },
            { tag: "fontSizeL", value: 16 },
            { tag: "fontSizeM", value: 13 },
            { tag: "fontSizeS", value: 10 },
            { tag: "fontSizeXS", value: 8 },
            { tag: "defaultControlHeight", value: 25 },
            { tag: "defaultControlWidth", value: 250 },
            { tag: "defaultControlBoxSize", value: 18 },
            { tag: "defaultControlButtonHeight", value: 40 },
            { tag: "defaultToolButtonHeight", value: 32 },
            { tag: "spacingBase", value: 5 },
            { tag: "spacingS", value: 5 },
            { tag: "spacingM", value: 10 },
            { tag: "spacingL", value: 20 },
            { tag: "spacingXL", value: 30 },
            { tag: "spacingXXL", value: 40 },
            { tag: "accessibilityBorderPadding", value: 1 },
            { tag: "accessibilityBorderWidth", value: 2 },
            { tag: "textFieldWidthM", value: 52 },
            { tag: "textFieldWidthL", value: 90 },
            { tag: "textFieldWidthXL", value: 105 }
        ]
    }

    function test_themeSizes(data) {
        compare(Theme[data.tag], data.value)
    }

    // Shared values stay properties of their own names; the new pastels are not the old ones.
    function test_sharedAndDistinctColors_data() {
        return [
            { tag: "red and corvaneRed", a: "red", b: "corvaneRed", same: true },
            { tag: "red and progressRed", a: "red", b: "progressRed", same: true },
            { tag: "brightGreen and progressGreen", a: "brightGreen", b: "progressGreen", same: true },
            { tag: "darkGreen and pastelAccentGreen", a: "darkGreen", b: "pastelAccentGreen", same: true },
            { tag: "pastelPink and newPastelRed", a: "pastelPink", b: "newPastelRed", same: true },
            { tag: "pastelGreen and newPastelGreen", a: "pastelGreen", b: "newPastelGreen", same: true },
            { tag: "pastelYellow and borderYellow", a: "pastelYellow", b: "borderYellow", same: true },
            { tag: "newPastelBlue and pastelBlue", a: "newPastelBlue", b: "pastelBlue", same: false },
            { tag: "newPastelYellow and pastelYellow", a: "newPastelYellow", b: "pastelYellow", same: false }
        ]
    }

    function test_sharedAndDistinctColors(data) {
        compare(argb(Colors[data.a]) === argb(Colors[data.b]), data.same)
    }

    function test_translucentColours() {
        compare(Colors.overlayModal.a, 0x40 / 255)
        compare(Colors.overlayWhite.a, 0xF0 / 255)
        compare(Colors.translucent.a, 0)
    }

    function test_invertedPair() {
        compare(Theme.invertedForegroundColor, Theme.defaultBackgroundColor)
        compare(Theme.invertedBackgroundColor, Theme.defaultAccentColor)
    }

    // Everything is read-only: a write is refused.
    function test_readOnly() {
        let refused = false
        try {
            Theme.spacingXXL = 1
        } catch (error) {
            refused = true
        }
        verify(refused)
        compare(Theme.spacingXXL, 40)
    }
}
