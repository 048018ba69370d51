import QtQuick
import QtQuick.Controls
import QtTest
import Corvane.Controls
import TovStartup

// The start-up program's credentials, system-requirements and confirmation dialogs, against
// the stand-in application object the test program provides.
TestCase {
    id: testCase
    name: "StartupDialogs"
    width: 800
    height: 700
    visible: true
    when: windowShown

    readonly property var configured: ({
        cmcUrl: "https://portal.example.org", cmcUsername: "operator", cmcPassword: "portal-secret",
        cmcValidateCert: true, driversPath: "\\\\192.0.2.10\\Drivers", driversShareUser: "share-user",
        driversSharePassword: "share-secret", mscServerIp: "192.0.2.20", mscBusinessId: "B-1"
    })

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: credentialsComponent
        TOV_CredentialsDialog {}
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function openedCredentials(type, credentials) {
        app.configuredCredentials = credentials || configured
        const dialog = createTemporaryObject(credentialsComponent, testCase, { type: type })
        const opened = spy(dialog, "opened")
        dialog.open()
        opened.wait()
        return dialog
    }

    function child(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function button(dialog, text) {
        const box = dialog.footer
        for (let i = 0; i < box.count; ++i) {
            if (box.itemAt(i).text === text)
                return box.itemAt(i)
        }
        return null
    }

    function test_credentialKinds_data() {
        return [
            { tag: "corvane", type: CredentialType.corvane, title: "Corvane Management Portal details", height: 406, group: "corvaneGroup" },
            { tag: "msc", type: CredentialType.msc, title: "MDOS Smart Client details", height: 302, group: "mscGroup" },
            { tag: "drivers", type: CredentialType.drivers, title: "Driver capture details", height: 406, group: "driversGroup" },
            { tag: "none", type: CredentialType.none, title: "Enter credentials", height: 400, group: "" },
            { tag: "other", type: 7, title: "Enter credentials", height: 400, group: "" }
        ]
    }

    function test_credentialKinds(data) {
        compare([CredentialType.none, CredentialType.drivers, CredentialType.msc, CredentialType.corvane], [-1, 0, 1, 2])
        const dialog = openedCredentials(data.type)
        compare(dialog.title, data.title)
        compare(dialog.height, data.height)
        compare(dialog.width, 450)
        for (const group of ["corvaneGroup", "mscGroup", "driversGroup"])
            compare(child(dialog, group).visible, group === data.group, group)
    }

    // Every group is filled and every value goes back, whichever kind is shown.
    function test_okSubmitsAllNineKeys_data() {
        return [
            { tag: "none", type: CredentialType.none },
            { tag: "msc", type: CredentialType.msc }
        ]
    }

    function test_okSubmitsAllNineKeys(data) {
        const dialog = openedCredentials(data.type)
        const submitted = spy(dialog, "submitted")
        dialog.serverIpField.text = "198.51.100.7"
        mouseClick(button(dialog, "OK"))
        compare(submitted.count, 1)
        const expected = Object.assign({}, configured, { mscServerIp: "198.51.100.7" })
        compare(Object.keys(submitted.signalArguments[0][0]).sort(), Object.keys(expected).sort())
        compare(submitted.signalArguments[0][0], expected)
        tryCompare(dialog, "visible", false)
    }

    function test_shareCredentials() {
        const dialog = openedCredentials(CredentialType.drivers)
        const include = child(dialog, "includeShareCredentialsCheckBox")
        verify(include.checked)
        compare(child(dialog, "shareUserContainer").opacity, 1)
        compare(dialog.shareUserField.width, child(dialog, "shareUserContainer").width - 20)
        compare(dialog.shareUserField.x, 20)
        dialog.shareUserField.text = "typed-user"
        dialog.sharePasswordField.text = "typed-secret"
        mouseClick(include)
        verify(!include.checked)
        compare(child(dialog, "shareUserContainer").opacity, 0)
        compare(child(dialog, "sharePasswordContainer").opacity, 0)
        const submitted = spy(dialog, "submitted")
        dialog.accept()
        const sent = submitted.signalArguments[0][0]
        compare(sent.driversShareUser, "")
        compare(sent.driversSharePassword, "")
        compare(sent.driversPath, configured.driversPath)
        compare(dialog.shareUrlField.placeholderText, "\\\\192.0.2.10\\Drivers")
    }

    // A new opening starts from the application's values again.
    function test_reopenRefills() {
        const unset = Object.assign({}, configured, { driversShareUser: "", cmcValidateCert: false })
        const dialog = openedCredentials(CredentialType.corvane, unset)
        verify(!child(dialog, "includeShareCredentialsCheckBox").checked)
        verify(!child(dialog, "validateCertCheckBox").checked)
        compare(child(dialog, "shareUserContainer").opacity, 0)
        dialog.urlField.text = "edited"
        mouseClick(button(dialog, "Cancel"))
        tryCompare(dialog, "visible", false)
        app.configuredCredentials = configured
        const opened = spy(dialog, "opened")
        dialog.open()
        opened.wait()
        compare(dialog.urlField.text, configured.cmcUrl)
        verify(child(dialog, "validateCertCheckBox").checked)
        verify(child(dialog, "includeShareCredentialsCheckBox").checked)
        compare(dialog.passwordField.echoMode, TextInput.Password)
        verify(dialog.urlField.placeholderText.startsWith("https://"))
    }

    function test_cancelEscapeAndOutside() {
        const dialog = openedCredentials(CredentialType.corvane)
        const submitted = spy(dialog, "submitted")
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        verify(dialog.opened)
        compare(dialog.closePolicy, Popup.NoAutoClose)
        verify(dialog.modal)
        compare(button(dialog, "OK").style, CRV_Button.Primary)
        compare(button(dialog, "Cancel").style, CRV_Button.Secondary)
        mouseClick(button(dialog, "Cancel"))
        tryCompare(dialog, "visible", false)
        compare(submitted.count, 0)
    }

    Component {
        id: requirementsComponent
        TOV_SystemRequirementsDialog {}
    }

    function test_requirements_data() {
        return [
            { tag: "dry run", allow: true, features: ["TPM 2.0", "SecureBoot"], buttons: ["Yes", "No"],
              action: "Would you like to continue anyway? Some Windows features may not work properly.",
              featuresText: "Missing required features: TPM 2.0, SecureBoot" },
            { tag: "live run", allow: false, features: ["SecureBoot"], buttons: ["OK"],
              action: "Please enable the missing feature(s) in your system's BIOS/UEFI settings and then restart the machine.",
              featuresText: "Missing required features: SecureBoot" },
            { tag: "nothing missing", allow: false, features: [], buttons: ["OK"],
              action: "Please enable the missing feature(s) in your system's BIOS/UEFI settings and then restart the machine.",
              featuresText: "" }
        ]
    }

    function test_requirements(data) {
        const dialog = createTemporaryObject(requirementsComponent, testCase, {
            windowsVersion: "11", missingFeatures: data.features, allowContinue: data.allow })
        const opened = spy(dialog, "opened")
        dialog.open()
        opened.wait()
        compare(dialog.title, "System Requirements Error")
        const texts = []
        for (let i = 0; i < dialog.footer.count; ++i)
            texts.push(dialog.footer.itemAt(i).text.replace("&", ""))
        compare(texts, data.buttons)
        compare(child(dialog, "contentLabel").text,
                "This system does not meet Windows 11 requirements and cannot proceed with Digital Product Key installation.")
        compare(child(dialog, "actionLabel").text, data.action)
        const features = child(dialog, "featuresLabel")
        compare(features.visible, data.featuresText !== "")
        if (features.visible) {
            compare(features.text, data.featuresText)
            verify(features.font.bold)
        }
        verify(dialog.height >= 300)
        compare(dialog.height, Math.max(300, findChild(dialog.contentItem, "contentLabel").parent.implicitHeight + 150))
        compare(dialog.width, 500)
    }

    // Long texts make it higher than 300.
    function test_requirementsGrows() {
        const dialog = createTemporaryObject(requirementsComponent, testCase, {
            windowsVersion: "11 ".repeat(80), missingFeatures: ["TPM 2.0"] })
        verify(dialog.height > 300)
    }

    Component {
        id: confirmationComponent
        TOV_ConfirmationDialog { width: 400; height: 200 }
    }

    function test_confirmation_data() {
        return [{ tag: "Yes", button: "Yes", confirmed: 1 }, { tag: "No", button: "No", confirmed: 0 }]
    }

    function test_confirmation(data) {
        const dialog = createTemporaryObject(confirmationComponent, testCase)
        const confirmed = spy(dialog, "confirmed")
        const rejected = spy(dialog, "rejected")
        const opened = spy(dialog, "opened")
        dialog.open()
        opened.wait()
        compare(dialog.title, "Are you sure?")
        keyClick(Qt.Key_Escape)
        verify(dialog.opened)
        let target = null
        for (let i = 0; i < dialog.footer.count; ++i) {
            if (dialog.footer.itemAt(i).text.replace("&", "") === data.button)
                target = dialog.footer.itemAt(i)
        }
        mouseClick(target)
        tryCompare(dialog, "visible", false)
        compare(confirmed.count, data.confirmed)
        compare(rejected.count, 1 - data.confirmed)
    }
}
