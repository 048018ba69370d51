#include "Gui/Dialogs/NetworkDialog.h"
#include "GuiDialogsTestSupport.h"

#include "Gui/Dialogs/ListDialog.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/NetworkTestDialog.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/IconButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using GuiDialogsTestSupport::Button;

// Clicks OK; a message that opens is read and closed. Returns the message's texts.
QStringList ConfirmAndReadMessage(NetworkDialog& dialog)
{
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* message = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (!message) {
            return;
        }
        for (QLabel* label : message->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        message->accept();
    });
    Button(dialog, "&OK")->click();
    return texts;
}

std::shared_ptr<PingJob> FinishedPing(const QString& name, const QString& address, bool success,
                                      const std::string& message = {})
{
    return std::make_shared<PingJob>(PingJob { name, address, success, message });
}

QStringList Rows(Accordion* section)
{
    QStringList rows;
    for (QLabel* label : section->Content()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            rows << label->text();
        }
    }
    return rows;
}

class NetworkDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST_F(NetworkDialogTest, StaticValuesAreCheckedInOrderAndDhcpSkipsThem)
{
    NetworkDialog dialog(&window);
    EXPECT_FALSE(dialog.AddressField()->isEnabled());
    EXPECT_FALSE(dialog.DhcpButton()->isChecked());
    EXPECT_FALSE(dialog.StaticButton()->isChecked());
    dialog.SetDhcp(false);
    EXPECT_TRUE(dialog.AddressField()->isEnabled());
    EXPECT_TRUE(dialog.EditButton()->isEnabled());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const QStringList empty = ConfirmAndReadMessage(dialog);
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_EQ(empty.front(),
              "Invalid input:  is not a valid IPv4 address.\n is not a valid network mask.\n"
              " is not a valid gateway.");
    EXPECT_TRUE(dialog.isVisible());

    struct Case {
        QString address, mask, gateway;
        QStringList dns;
        QStringList errors;
    };
    const Case cases[] = {
        { "fe80::1", "fe80::1", "fe80::1", { "fe80::1" }, { "fe80::1 is not a valid IPv4 address." } },
        { "10.0.0.5", "255.255.255.0", "10.0.0.1,10.0.0.2", {}, { "10.0.0.1,10.0.0.2 is not a valid gateway." } },
        { "10.0.0.5",
          "255.255.255.0",
          "10.0.0.1",
          { "10.0.0.53", "dns.example" },
          { "dns.example is not a valid DNS server." } },
        { "10.0.0.5", "255.255.255.0", "10.0.0.1", {}, {} },
    };
    for (const Case& c : cases) {
        dialog.SetIpAddress(c.address);
        dialog.SetNetMask(c.mask);
        dialog.SetGateways(c.gateway);
        dialog.SetDnsServers(c.dns);
        EXPECT_EQ(dialog.ValidationErrors(), c.errors) << c.address.toStdString();
    }
    EXPECT_EQ(dialog.IpAddress(), "10.0.0.5");
    EXPECT_EQ(dialog.NetMask(), "255.255.255.0");
    EXPECT_EQ(dialog.Gateways(), "10.0.0.1");

    // DHCP closes with nonsense left in the disabled fields.
    dialog.SetIpAddress("nonsense");
    dialog.SetDhcp(true);
    EXPECT_FALSE(dialog.AddressField()->isEnabled());
    EXPECT_TRUE(ConfirmAndReadMessage(dialog).isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.IsDhcp());
}

TEST_F(NetworkDialogTest, ACancelledDnsEditChangesNothing)
{
    NetworkDialog dialog(&window);
    dialog.SetDhcp(false);
    dialog.SetDnsServers(std::vector<std::string> { "10.0.0.53", "10.0.0.54" });
    auto answer = [](bool accept) {
        QTimer::singleShot(0, [accept] {
            auto* list = dynamic_cast<ListDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetItems(), QStringList({ "10.0.0.53", "10.0.0.54" }));
            list->DeleteItem();
            accept ? list->accept() : list->reject();
        });
    };
    answer(false);
    dialog.EditButton()->click();
    EXPECT_EQ(dialog.DnsServers(), QStringList({ "10.0.0.53", "10.0.0.54" }));
    EXPECT_EQ(dialog.DnsBox()->count(), 2);
    answer(true);
    dialog.EditButton()->click();
    EXPECT_EQ(dialog.DnsServers(), QStringList({ "10.0.0.54" }));
    EXPECT_EQ(dialog.DnsBox()->count(), 1);
    EXPECT_EQ(dialog.DnsBox()->itemText(0), "10.0.0.54");
}

TEST_F(NetworkDialogTest, TestResultsAreGroupedInKeyOrder)
{
    QMap<QString, std::shared_ptr<PingJob>> results;
    results["dns(2)"] = FinishedPing("dns(2)", "10.0.0.2", true);
    results["dns(10)"] = FinishedPing("dns(10)", "10.0.0.10", false, "Request timed out.");
    results["gateway(1)"] = FinishedPing("gateway(1)", "10.0.0.1", true);
    results["destination(samba)"] = FinishedPing("destination(samba)", "192.168.1.4", true);
    results["activation(mc)"] = FinishedPing("activation(mc)", "203.0.113.9", false);
    results["other"] = FinishedPing("other", "1.1.1.1", true);
    NetworkTestDialog dialog(results, &window);
    const QList<Accordion*> sections = dialog.Sections();
    ASSERT_EQ(sections.size(), 4);
    QStringList titles;
    for (Accordion* section : sections) {
        titles << section->Title()->text();
        EXPECT_TRUE(section->Content()->isVisibleTo(&dialog));
        EXPECT_TRUE(section->Toggle()->isChecked());
    }
    EXPECT_EQ(
        titles,
        QStringList({ "DNS Test(s)", "Gateway Test(s)", "Report Destination Test(s)", "Corvane Server Test(s)" }));
    EXPECT_EQ(Rows(sections[0]), QStringList({ "Name Server: 10.0.0.10", "Name Server: 10.0.0.2" }));
    EXPECT_EQ(Rows(sections[2]), QStringList({ "Network Share Server: 192.168.1.4" }));
    EXPECT_EQ(Rows(sections[3]), QStringList({ "Management Portal Server: 203.0.113.9" }));
    const auto details = sections[0]->Content()->findChildren<QToolButton*>();
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0]->toolTip(), "Request timed out.");
    EXPECT_TRUE(details[1]->toolTip().isEmpty());

    NetworkTestDialog none({}, &window);
    QStringList empty;
    for (Accordion* section : none.Sections()) {
        empty << Rows(section);
    }
    EXPECT_EQ(empty,
              QStringList({ "No DNS server(s) found", "No gateway(s) found", "No destination(s) configured",
                            "No connection(s) configured" }));

    QMap<QString, std::shared_ptr<PingJob>> withProxy;
    withProxy["proxy"] = FinishedPing("proxy", "10.9.9.9", true);
    NetworkTestDialog proxied(withProxy, &window);
    ASSERT_EQ(proxied.Sections().size(), 5);
    EXPECT_EQ(proxied.Sections()[4]->Title()->text(), "Network Proxy");
    EXPECT_EQ(Rows(proxied.Sections()[4]), QStringList({ "Proxy Server: 10.9.9.9" }));
}
