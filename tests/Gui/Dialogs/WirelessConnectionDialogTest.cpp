#include "Gui/Dialogs/WirelessConnectionDialog.h"

#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/TableWidget.h"
#include "support/NetshTool.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Qualities 100, 80, 62, 50 and 20 are -50, -60, -69, -75 and -90 dBm; listed weakest first.
const char* const wlan = R"({
  "interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Test Radio",
                  "connection": ""}],
  "networks": [{"ssid": "Far", "signal": 20, "auth": 7, "cipher": 4, "key": "far secret"},
               {"ssid": "Yard", "signal": 50, "auth": 7, "cipher": 4, "key": "yard secret"},
               {"ssid": "Hall", "signal": 62, "auth": 7, "cipher": 4, "key": "hall secret"},
               {"ssid": "Cafe", "signal": 80, "auth": 1, "cipher": 0},
               {"ssid": "Home", "signal": 100, "auth": 7, "cipher": 4, "key": "home secret"}]
})";

// Name and description match the one interface in the JSON above, so the scan is for an adapter
// the tool knows.
Common::Utils::Network::InterfaceInfo Radio()
{
    Common::Utils::Network::InterfaceInfo radio;
    radio.Name = "Wi-Fi";
    radio.Description = "Test Radio";
    radio.Kind = Common::Utils::Network::KindWifi;
    return radio;
}

class WirelessConnectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool and its data must be in place before a dialog is constructed, because the
        // constructor already starts scanning.
        NetshTool::Install(machine);
        ASSERT_TRUE(machine.WriteFile("wlan.json", wlan));
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Background work may outlast its dialog, so it is waited for here, before the machine it runs
    // against is destroyed.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // Processes events while waiting, which lets results from the worker thread arrive. Returns
    // false if the dialog is still busy after 20 seconds.
    static bool WaitIdle(WirelessConnectionDialog& dialog)
    {
        return QTest::qWaitFor(
            [&] {
                return !dialog.IsBusy();
            },
            20000);
    }

    TestMachine machine;
    QWidget window;
};

} // namespace

TEST_F(WirelessConnectionDialogTest, NetworksAreListedStrongestFirstWithTheirPictures)
{
    WirelessConnectionDialog dialog(Radio(), &window);
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_FALSE(dialog.ConnectButton()->isEnabled());
    EXPECT_EQ(dialog.CurrentNetwork()->text(), "Scanning for available networks...");
    // The busy cursor belongs to the whole application, so it must be gone again once the scan
    // ends.
    EXPECT_EQ(QApplication::overrideCursor() != nullptr, true);
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dialog.CurrentNetwork()->text(), "Current Wireless Network: None");

    TableWidget* table = dialog.Table();
    ASSERT_EQ(table->rowCount(), 5);
    // The reverse of the JSON order, so a table that merely kept the tool's order would fail.
    const QStringList ssids { "Home", "Cafe", "Hall", "Yard", "Far" };
    const QStringList quality { "icon-wifi-signal4.svg", "icon-wifi-signal3.svg", "icon-wifi-signal2.svg",
                                "icon-wifi-signal1.svg", "icon-wifi-signal0.svg" };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(table->item(row, 2)->text(), ssids[row]);
        EXPECT_EQ(table->cellWidget(row, 1)->objectName(), quality[row]) << row;
        // The name alone would also match a picture that could not be loaded, so the pixmap itself
        // is checked.
        EXPECT_FALSE(static_cast<QLabel*>(table->cellWidget(row, 1))->pixmap().isNull());
        // Row 1 is "Cafe", the one network in the list without a key.
        EXPECT_EQ(table->cellWidget(row, 0)->objectName(), row == 1 ? "icon-unlock.svg" : "icon-lock.svg");
    }
    // The listed networks do not touch the limits between pictures, so these values do: -80 still
    // gets picture 1, and -81 drops to 0.
    EXPECT_EQ(WirelessConnectionDialog::SignalPicture(-67), "icon-wifi-signal3.svg");
    EXPECT_EQ(WirelessConnectionDialog::SignalPicture(-80), "icon-wifi-signal1.svg");
    EXPECT_EQ(WirelessConnectionDialog::SignalPicture(-81), "icon-wifi-signal0.svg");

    // A chosen row fills the form.
    table->selectRow(3);
    EXPECT_EQ(dialog.Form()->GetSsid(), "Yard");
    EXPECT_EQ(dialog.Form()->GetAuthentication(), 7);
}

TEST_F(WirelessConnectionDialogTest, InputRulesAndAnAcceptedConnection)
{
    WirelessConnectionDialog dialog(Radio(), &window);
    ASSERT_TRUE(WaitIdle(dialog));
    Credentials* form = dialog.Form();
    struct Case {
        QString ssid, password;
        int authentication;
        QString error;
    };
    // The first case breaks both rules, which fixes their order: the blank SSID is reported before
    // the missing password. A refusal must not start an attempt, so the dialog stays idle.
    const Case refused[] = {
        { "", "", 7, "SSID cannot be blank" },
        { "Home", "", 7, "Password is required to join the selected network" },
        { "Home", "", 10, "Password is required to join the selected network" },
    };
    for (const Case& c : refused) {
        form->SetSsid(c.ssid);
        form->SetPassword(c.password);
        form->SetAuthentication(c.authentication);
        dialog.ConnectButton()->click();
        EXPECT_FALSE(dialog.Error()->isHidden());
        EXPECT_EQ(dialog.Error()->text(), c.error);
        EXPECT_FALSE(dialog.IsBusy());
    }
    // Open and OWE need no password; the attempt runs in the background.
    for (int authentication : { 1, 2 }) {
        // This SSID is not among the five networks, so an attempt that passes the input rules is
        // bound to fail.
        form->SetSsid("Nowhere");
        form->SetPassword("");
        form->SetAuthentication(authentication);
        dialog.ConnectButton()->click();
        EXPECT_TRUE(dialog.Error()->isHidden());
        EXPECT_TRUE(dialog.IsBusy());
        ASSERT_TRUE(WaitIdle(dialog));
        // The scan after the failure has ended; the error stays.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !dialog.IsBusy() && dialog.Table()->rowCount() == 5;
            },
            20000));
        EXPECT_EQ(dialog.Error()->text(), "Unable to connect to Nowhere. Please confirm network info and try again.");
        EXPECT_FALSE(dialog.Error()->isHidden());
    }

    QTimer::singleShot(0, &dialog, [&] {
        form->SetSsid("Home");
        form->SetPassword("home secret");
        form->SetAuthentication(7);
        form->SetEncryption(5);
        dialog.ConnectButton()->click();
    });
    // Ends the dialog if the connection never completes. The code 7 is neither Accepted nor
    // Rejected, so the test fails instead of hanging.
    QTimer::singleShot(30000, &dialog, [&] {
        if (dialog.isVisible()) {
            dialog.done(7);
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    bool added = false, connected = false;
    // Looks through the recorded command lines for both steps: adding a profile, and connecting to
    // the SSID.
    for (const QStringList& run : NetshTool::Runs(machine)) {
        added = added || run.mid(0, 3) == QStringList({ "wlan", "add", "profile" });
        connected = connected || (run.mid(0, 2) == QStringList({ "wlan", "connect" }) && run.contains("ssid=\"Home\""));
    }
    EXPECT_TRUE(added);
    EXPECT_TRUE(connected);
    for (const QStringList& run : NetshTool::Runs(machine)) {
        // The password must not appear among the arguments of any recorded run.
        EXPECT_FALSE(run.join(' ').contains("home secret"));
    }
}

TEST_F(WirelessConnectionDialogTest, WrongKeyShowsTheErrorAndRescans)
{
    WirelessConnectionDialog dialog(Radio(), &window);
    ASSERT_TRUE(WaitIdle(dialog));
    dialog.Form()->SetSsid("Home");
    dialog.Form()->SetPassword("wrong");
    dialog.Form()->SetAuthentication(7);
    dialog.Form()->SetEncryption(5);
    dialog.ConnectButton()->click();
    // The failure starts a scan at once: busy again with the error shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !dialog.Error()->isHidden();
        },
        20000));
    EXPECT_EQ(dialog.CurrentNetwork()->text(), "Scanning for available networks...");
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_EQ(dialog.Error()->text(), "Unable to connect to Home. Please confirm network info and try again.");
    // Override cursors stack, so this also shows that the attempt and both scans each took back
    // what they had set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WirelessConnectionDialogTest, CancelDuringAScanDropsItsResult)
{
    // Made on the heap so that it can be deleted while its scan is still running.
    auto* dialog = new WirelessConnectionDialog(Radio(), &window);
    ASSERT_TRUE(dialog->IsBusy());
    dialog->CancelButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    delete dialog;
    // The scan ends with nobody to tell.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
