pragma Singleton
import QtQuick

// The values the controls ask for: semantic colours, font sizes, control sizes, spacing.
QtObject {
    readonly property color defaultBackgroundColor: Colors.white
    readonly property color defaultForegroundColor: Colors.textGrey
    // Content drawn on the accent colour: white on the brand blue.
    readonly property color invertedBackgroundColor: defaultAccentColor
    readonly property color invertedForegroundColor: defaultBackgroundColor
    readonly property color redBackgroundColor: Colors.newPastelRed
    readonly property color blueBackgroundColor: Colors.newPastelBlue
    readonly property color greenBackgroundColor: Colors.newPastelGreen
    readonly property color yellowBackgroundColor: Colors.newPastelYellow
    readonly property color blueBorderColor: Colors.borderBlue
    readonly property color defaultAccentColor: Colors.corvaneBlue
    readonly property color defaultAccessibilityColor: Colors.lightBlue
    readonly property color defaultBorderColor: Colors.borderGrey
    readonly property color defaultDisabledColor: Colors.disabled
    readonly property color defaultErrorColor: Colors.red
    readonly property color defaultSuccessColor: Colors.brightGreen
    readonly property color defaultTooltipColor: Colors.darkGrey
    readonly property color defaultWarningColor: Colors.yellow
    readonly property color defaultRunningColor: Colors.orange

    readonly property real fontSizeXXXL: 30
    readonly property real fontSizeXXL: 25
    readonly property real fontSizeXL: 22
    readonly property real fontSizeL: 16
    readonly property real fontSizeM: 13
    readonly property real fontSizeS: 10
    readonly property real fontSizeXS: 8

    readonly property real defaultControlHeight: 25
    readonly property real defaultControlWidth: 10 * defaultControlHeight
    readonly property real defaultControlBoxSize: 18
    readonly property real defaultControlButtonHeight: 40
    readonly property real defaultToolButtonHeight: 32

    // A multiplicative scale: 1, 2, 4, 6 and 8 units.
    readonly property real spacingBase: 5
    readonly property real spacingS: spacingBase * 1
    readonly property real spacingM: spacingBase * 2
    readonly property real spacingL: spacingBase * 4
    readonly property real spacingXL: spacingBase * 6
    readonly property real spacingXXL: spacingBase * 8

    readonly property real accessibilityBorderPadding: 1
    readonly property real accessibilityBorderWidth: 2

    readonly property real textFieldWidthM: 52
    readonly property real textFieldWidthL: 90
    readonly property real textFieldWidthXL: 105
}
