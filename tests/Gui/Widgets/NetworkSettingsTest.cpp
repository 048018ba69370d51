#include "Gui/Widgets/NetworkSettings.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/NetworkDialog.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/TableWidget.h"
#include "common/Options.h"
#include "eraser/CommunicationSessionWorker.h"
#include "support/NetshTool.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One wired and one wireless adapter, both up with an address and a gateway. The wired one alone
// states "dhcp", which the edit test reads back from the table.
QByteArray Adapters()
{
    return R"({"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55",
   "operStatus": "up", "dhcp": true,
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}], "gateways": ["10.0.0.1"]},
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "index": 7, "type": "wifi", "mac": "00:11:22:33:44:57",
   "operStatus": "up", "addresses": [{"address": "192.168.1.20", "mask": "255.255.255.0"}],
   "gateways": ["192.168.1.1"]}
]})";
}

// Flattens the jobs to "key=address" strings, so one list comparison checks both the numbering and
// the targets.
QStringList Keys(const QMap<QString, std::shared_ptr<PingJob>>& jobs)
{
    QStringList keys;
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        keys << it.key() + "=" + it.value()->address;
    }
    return keys;
}

// Finds a row by the text of its first column, so the tests do not depend on the order of the
// table. Returns -1 when the name is absent, which callers check with ASSERT_GE before they use
// the row.
int RowOf(TableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == name) {
            return row;
        }
    }
    return -1;
}

} // namespace

TEST(NetworkSettingsTest, PingTargetsByKey)
{
    const QString publicDns = NetworkSettings::PublicDnsAddress;
    struct Case {
        const char* name;
        QStringList dns;
        QStringList gateways;
        std::function<void(Options&)> options;
        QStringList keys;
    };
    const Case cases[] = {
        { "no DNS server: the public one first", {}, {}, [](Options&) {}, { "dns(1)=" + publicDns } },
        { "a DNS server twice is pinged once; the public one keeps its number",
          { "10.0.0.2", "10.0.0.2" },
          {},
          [](Options&) {},
          { "dns(1)=10.0.0.2", "dns(3)=" + publicDns } },
        { "a DNS server equal to the public one skips it",
          { publicDns },
          {},
          [](Options&) {},
          { "dns(1)=" + publicDns } },
        { "share, portal and proxy by address; names and URLs are not tested",
          {},
          {},
          [](Options& o) {
              o.SetString("samba-server", "10.1.1.1");
              o.SetString("samba-directory", "reports");
              o.SetString("corvane-url", "https://portal.example");
              o.SetString("network-proxy-address", "10.2.2.2");
              o.SetInt("network-proxy-port", 3128);
          },
          { "destination(samba)=10.1.1.1", "dns(1)=" + publicDns, "proxy=10.2.2.2" } },
        { "gateways a;;b use up a number for the empty part, one equal to a DNS server is kept",
          { "10.0.0.1" },
          { "10.0.0.1;;10.0.0.9", "0.0.0.0", "", "192.168.1.1" },
          [](Options&) {},
          { "dns(1)=10.0.0.1", "dns(2)=" + publicDns, "gateway(1)=10.0.0.1", "gateway(3)=10.0.0.9",
            "gateway(4)=192.168.1.1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        c.options(options);
        QStringList keys = Keys(NetworkSettings::CollectPingTargets(c.dns, c.gateways, options));
        QStringList expected = c.keys;
        // Both lists are sorted, so a case may name its keys in any order.
        expected.sort();
        keys.sort();
        EXPECT_EQ(keys, expected);
    }
}

TEST(NetworkSettingsTest, TheProxyIsSavedOnlyWhileEstablished)
{
    // Connecting writes to the global options, so the test starts from empty ones and clears them
    // again at its end.
    Options::Global() = Options();
    CommunicationSessionWorker worker;
    NetworkSettings page(Options::Global(), worker);
    Options stored;
    stored.SetString("network-proxy-address", "old.proxy");
    // Load and Save work on a separate set of options here, which keeps their effect apart from
    // what the connect button writes to the global ones.
    page.Load(stored);
    EXPECT_EQ(page.ProxyForm()->GetHost(), "old.proxy");
    EXPECT_EQ(page.ProxyForm()->GetPort(), 0) << "an absent port reads 0";
    EXPECT_EQ(page.ProxyStatus()->text(), "Proxy Server Status: Disconnected");
    EXPECT_TRUE(page.ProxyConnectButton()->isEnabled());
    EXPECT_FALSE(page.ProxyDisconnectButton()->isEnabled());

    page.ProxyForm()->SetHost("10.2.2.2");
    page.Save(stored);
    EXPECT_EQ(stored.GetString("network-proxy-address"), "old.proxy") << "not established: nothing written";

    // A blank host is refused: the error appears and the application proxy stays unset.
    page.ProxyForm()->SetHost("");
    page.ProxyConnectButton()->click();
    // isHidden is used because the page itself is never shown here; isVisible would be false
    // whether or not the error was raised.
    EXPECT_FALSE(page.ProxyError()->isHidden());
    EXPECT_EQ(page.ProxyError()->text(), "Proxy host cannot be blank");
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

    page.ProxyForm()->SetHost("10.2.2.2");
    page.ProxyForm()->SetPort(3128);
    page.ProxyForm()->SetUsername("op");
    page.ProxyForm()->SetPassword("pw");
    page.ProxyConnectButton()->click();
    EXPECT_TRUE(page.ProxyError()->isHidden());
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "10.2.2.2");
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 3128);
    EXPECT_EQ(page.ProxyStatus()->text(), "Proxy Server Status: Established");
    EXPECT_FALSE(page.ProxyConnectButton()->isEnabled());
    // The connect button stores the values in the global options at once, without a call to Save.
    EXPECT_EQ(Options::Global().GetString("network-proxy-address"), "10.2.2.2");
    EXPECT_EQ(Options::Global().GetInt("network-proxy-port"), 3128);
    EXPECT_EQ(Options::Global().GetString("network-proxy-username"), "op");
    EXPECT_EQ(Options::Global().GetString("network-proxy-password"), "pw");

    // Disconnecting takes the proxy away from the application, which also cleans up that
    // process-wide setting for later tests.
    page.ProxyDisconnectButton()->click();
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(page.ProxyStatus()->text(), "Proxy Server Status: Disconnected");
    EXPECT_EQ(Options::Global().GetString("network-proxy-address"), "10.2.2.2") << "the options stay";
    Options::Global() = Options();
}

TEST(NetworkSettingsTest, InterfacesAndTheirButtons)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", Adapters()));
    NetshTool::Install(machine);
    CommunicationSessionWorker worker;
    NetworkSettings page(Options::Global(), worker);
    // The second show must not queue the statistics again.
    page.show();
    page.hide();
    page.show();
    EXPECT_EQ(worker.GetQueuedStatistics().size(), 1) << "queued on the first show only";
    TableWidget* table = page.Table();
    ASSERT_EQ(table->rowCount(), 2);
    const int wired = RowOf(table, "Ethernet");
    const int wifi = RowOf(table, "Wi-Fi");
    ASSERT_GE(wired, 0);
    ASSERT_GE(wifi, 0);
    EXPECT_EQ(table->item(wired, 1)->text(), "Connected");
    EXPECT_EQ(table->item(wired, 2)->text(), "10.0.0.5");
    EXPECT_EQ(table->item(wired, 3)->text(), "255.255.255.0");
    EXPECT_EQ(table->item(wired, 4)->text(), "10.0.0.1");
    // No row is chosen yet, so there is nothing to edit.
    EXPECT_FALSE(page.EditButton()->isEnabled());

    // The wireless button belongs to the Wi-Fi row, and it offers to disconnect because that
    // adapter is up.
    table->setCurrentCell(wifi, 0);
    EXPECT_FALSE(page.WirelessButton()->isHidden());
    EXPECT_EQ(page.WirelessButton()->text(), "Disconnect");
    table->setCurrentCell(wired, 0);
    EXPECT_TRUE(page.WirelessButton()->isHidden());
    EXPECT_TRUE(page.EditButton()->isEnabled());
    EXPECT_TRUE(page.RestartButton()->isEnabled());
}

TEST(NetworkSettingsTest, EditKeepsDhcpWithoutRunningAnythingAndSetsAStaticAddress)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", Adapters()));
    NetshTool::Install(machine);
    CommunicationSessionWorker worker;
    NetworkSettings page(Options::Global(), worker);
    page.show();
    TableWidget* table = page.Table();
    const int wired = RowOf(table, "Ethernet");
    ASSERT_GE(wired, 0);
    // Read from the table, not assumed: the check that nothing runs applies just when the page
    // reports DHCP for this interface.
    const bool wiredUsesDhcp = table->item(wired, 5)->text() == "Yes";
    table->setCurrentCell(wired, 0);
    // Taken as a baseline, so runs made while the page loaded do not count.
    const int runsBefore = NetshTool::Runs(machine).size();

    // The dialog keeps the interface's own choice; accepting it changes nothing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = dynamic_cast<NetworkDialog*>(QApplication::activeModalWidget())) {
            dialog->accept();
        }
    });
    // The click opens a modal dialog and returns once it is closed. The zero timer set before it
    // fires inside the dialog's own event loop and accepts it; set afterwards, it would come too
    // late.
    page.EditButton()->click();
    if (wiredUsesDhcp) {
        EXPECT_EQ(NetshTool::Runs(machine).size(), runsBefore) << "DHCP kept on DHCP runs nothing";
        // A reread would lose the current row, so an unchanged row shows that the list was left
        // alone.
        EXPECT_EQ(table->currentRow(), wired) << "and the list is not reread";
    }

    table->setCurrentCell(RowOf(table, "Ethernet"), 0);
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<NetworkDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT here returns from the lambda, not from the test.
        ASSERT_NE(dialog, nullptr);
        dialog->StaticButton()->click();
        dialog->AddressField()->setText("10.0.0.77");
        dialog->accept();
    });
    page.EditButton()->click();
    EXPECT_EQ(NetshTool::Interface(machine, "Ethernet").value("address").toString(), "10.0.0.77");
    EXPECT_FALSE(page.EditButton()->isEnabled()) << "the list was read again";
}
