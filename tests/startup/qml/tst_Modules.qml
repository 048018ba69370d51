import QtQuick
import QtTest
import Corvane.Controls

// The modules as the program's resources hold them: the qmldir files, the versions of the
// program's own module, and pictures named relative to a control.
TestCase {
    id: testCase
    name: "Modules"

    // The control module's types in their registration order.
    readonly property var controlTypes: [
        "CRV_AccessibilityFrame", "CRV_ApplicationWindow", "CRV_BusyIndicator", "CRV_BusyIndicatorDots",
        "CRV_Button", "CRV_CheckDelegate", "CRV_CheckBox", "CRV_CheckIndicator", "CRV_ComboBox",
        "CRV_ComboBoxDelegate", "CRV_Dialog", "CRV_DialogButtonBox", "CRV_Expand", "CRV_FieldFrame",
        "CRV_Flickable", "CRV_FramedIconButton", "CRV_GroupBox", "CRV_GroupedComboBox", "CRV_IconButton",
        "CRV_Label", "CRV_MultiselectComboBox", "CRV_Page", "CRV_PasswordField", "CRV_ProgressBar",
        "CRV_RasterImage", "CRV_ScalableImage", "CRV_ScrollBar", "CRV_SearchField", "CRV_Slider",
        "CRV_SliderWithTextField", "CRV_Switch", "CRV_TabBar", "CRV_TabButton", "CRV_TableView", "CRV_Text",
        "CRV_TextArea", "CRV_TextField", "CRV_ToastNotifications", "CRV_ToastNotification", "CRV_ToolButton",
        "CRV_ToolSeparator", "CRV_ToolTip"
    ]
    // The control files the module holds, as its resources list them.
    readonly property var controlsBuilt: resourceFiles.files(":/qt/qml/Corvane/Controls", "CRV_*.qml")
                                                      .map(file => file.replace(/\.qml$/, ""))
    readonly property var assets: [
        "ArrowDownBlue.svg", "ArrowDownGrey.svg", "CheckMarkBlue.svg", "CheckMarkWhite.svg", "Close.svg",
        "EditWhite.svg", "Error.svg", "ExpandClosedWhite.svg", "ExpandOpenWhite.svg", "HideEye.svg",
        "HorizontalLineWhite.svg", "Info.svg", "LoaderBig.svg", "LoaderSmall.svg", "ProgressStripe.svg",
        "RemoveWhite.svg", "ShowEye.svg", "Success.svg", "Warning.svg", "clear.svg", "search.svg"
    ]

    function controlsQmldir() {
        const lines = [
            "module Corvane.Controls",
            "linktarget Corvane_Controlsplugin",
            "optional plugin Corvane_Controlsplugin",
            "classname Corvane_ControlsPlugin",
            "typeinfo Corvane_Controls.qmltypes",
            "depends Corvane.Style",
            "prefer :/qt/qml/Corvane/Controls/"
        ]
        for (const type of controlTypes)
            lines.push(type + " 1.0 " + type + ".qml")
        return lines
    }

    // The program's own types in their registration order.
    function programQmldir() {
        const types = [
            "TOV_ProgressBar 2.0 qml/Components/TOV_ProgressBar.qml",
            "singleton CredentialType 2.0 qml/CredentialType.qml",
            "TOV_ConfirmationDialog 2.0 qml/Dialogs/TOV_ConfirmationDialog.qml",
            "TOV_CredentialsDialog 2.0 qml/Dialogs/TOV_CredentialsDialog.qml",
            "TOV_SystemRequirementsDialog 2.0 qml/Dialogs/TOV_SystemRequirementsDialog.qml",
            "Main 2.0 qml/Main.qml"
        ]
        return ["module TovStartup", "typeinfo TovStartup.qmltypes", "prefer :/qt/qml/TovStartup/"].concat(types)
    }

    function test_qmldir_data() {
        return [
            { tag: "Corvane.Style", path: ":/qt/qml/Corvane/Style/qmldir", lines: [
                "module Corvane.Style",
                "linktarget Corvane_Styleplugin",
                "optional plugin Corvane_Styleplugin",
                "classname Corvane_StylePlugin",
                "typeinfo Corvane_Style.qmltypes",
                "prefer :/qt/qml/Corvane/Style/",
                "singleton Colors 1.0 Colors.qml",
                "singleton Theme 1.0 Theme.qml"] },
            { tag: "Corvane.Controls", path: ":/qt/qml/Corvane/Controls/qmldir", lines: controlsQmldir() },
            { tag: "Corvane.TovCommon", path: ":/qt/qml/Corvane/TovCommon/qmldir", lines: [
                "module Corvane.TovCommon",
                "linktarget TovCommon_rootplugin",
                "optional plugin TovCommon_rootplugin",
                "classname Corvane_TovCommonPlugin",
                "typeinfo TovCommon_root.qmltypes",
                "depends Corvane.Style",
                "prefer :/qt/qml/Corvane/TovCommon/"] },
            { tag: "Corvane.TovCommon.Components", path: ":/qt/qml/Corvane/TovCommon/Components/qmldir", lines: [
                "module Corvane.TovCommon.Components",
                "linktarget TovCommon_Componentsplugin",
                "optional plugin TovCommon_Componentsplugin",
                "classname Corvane_TovCommon_ComponentsPlugin",
                "typeinfo TovCommon_Components.qmltypes",
                "depends Corvane.Style",
                "depends Corvane.Controls",
                "prefer :/qt/qml/Corvane/TovCommon/Components/",
                "TC_HeaderButton 1.0 TC_HeaderButton.qml"] },
            { tag: "Corvane.TovCommon.Dialogs", path: ":/qt/qml/Corvane/TovCommon/Dialogs/qmldir", lines: [
                "module Corvane.TovCommon.Dialogs",
                "linktarget TovCommon_Dialogsplugin",
                "optional plugin TovCommon_Dialogsplugin",
                "classname Corvane_TovCommon_DialogsPlugin",
                "typeinfo TovCommon_Dialogs.qmltypes",
                "depends QtQuick",
                "depends QtQuick.Controls",
                "depends QtQuick.Dialogs",
                "depends Corvane.Style",
                "depends Corvane.Controls",
                "prefer :/qt/qml/Corvane/TovCommon/Dialogs/",
                "IssueReportDialog 1.0 IssueReportDialog.qml"] },
            // The program's own types come with its window and dialogs.
            { tag: "TovStartup", path: ":/qt/qml/TovStartup/qmldir", lines: programQmldir() },
            { tag: "TovStartup/qml", path: ":/qt/qml/TovStartup/qml/qmldir", lines: ["prefer :/qt/qml/TovStartup/"] },
            { tag: "TovStartup/qml/Components", path: ":/qt/qml/TovStartup/qml/Components/qmldir",
              lines: ["prefer :/qt/qml/TovStartup/"] },
            { tag: "TovStartup/qml/Dialogs", path: ":/qt/qml/TovStartup/qml/Dialogs/qmldir",
              lines: ["prefer :/qt/qml/TovStartup/"] }
        ]
    }

    function test_qmldir(data) {
        compare(resourceFiles.lines(data.path), data.lines)
    }

    // The module holds exactly the listed controls: none missing, none unlisted.
    function test_controlsAreListed() {
        compare(controlsBuilt.slice().sort(), controlTypes.slice().sort())
        for (const type of controlTypes)
            verify(resourceFiles.exists(":/qt/qml/Corvane/Controls/" + type + ".qml"), type)
    }

    // Each of the program's types is in its module's resources.
    function test_programTypesExist() {
        for (const line of programQmldir().slice(3))
            verify(resourceFiles.exists(":/qt/qml/TovStartup/" + line.split(" ").pop()), line)
    }

    function test_resourceRoot_data() {
        const paths = [":/icon-step-complete.svg", ":/icon-step-in-progress.svg", ":/icon-step-incomplete.svg",
                       ":/icon-step-separator-blue.svg", ":/icon-step-separator-grey.svg", ":/icon-corvane.svg",
                       ":/program.ico", ":/Lato-Regular.ttf", ":/Assets/TovCommon/header_issue_report.svg",
                       ":/Assets/TovCommon/arrow_down_icon.svg"]
        return paths.concat(assets.map(asset => ":/qt/qml/Corvane/Controls/Assets/" + asset)).map(path => ({ tag: path, path: path }))
    }

    function test_resourceRoot(data) {
        verify(resourceFiles.exists(data.path))
    }

    // The program's module answers for both its versions and for no version.
    function test_programModuleVersions_data() {
        return [
            { tag: "2.0", line: "import TovStartup 2.0", loads: true },
            { tag: "2.1", line: "import TovStartup 2.1", loads: true },
            { tag: "no version", line: "import TovStartup", loads: true }
        ]
    }

    function test_programModuleVersions(data) {
        let made = null
        try {
            made = Qt.createQmlObject(data.line + "\nimport QtQml\nQtObject {}", testCase)
        } catch (error) {
            made = null
        }
        compare(made !== null, data.loads)
        if (made)
            made.destroy()
    }

    Component {
        id: scalableComponent
        CRV_ScalableImage {
            source: "Assets/Error.svg"
        }
    }

    Component {
        id: dialogComponent
        CRV_Dialog {
            closePolicy: CRV_Dialog.CloseOnEscape
        }
    }

    // A picture named inside a file of the control module resolves in the module's folder:
    // the dialog's own close cross, and Error.svg named by a file placed in the module. This
    // folder holds no Assets/, so a path resolved against the caller would not load.
    function test_assetsResolveInTheControlModule() {
        const image = Qt.createQmlObject("import QtQuick\nImage { source: \"Assets/Error.svg\" }", testCase,
                                         "qrc:/qt/qml/Corvane/Controls/CRV_Probe.qml")
        tryCompare(image, "status", Image.Ready)
        compare(image.implicitWidth, 20)
        image.destroy()
        // A user names a control's picture the same way, through the control's source.
        const scalable = createTemporaryObject(scalableComponent, testCase)
        tryCompare(scalable, "implicitWidth", 20)
        const dialog = createTemporaryObject(dialogComponent, testCase)
        const close = findChild(dialog.background, "close")
        verify(close)
        tryCompare(close, "status", Image.Ready)
    }
}
