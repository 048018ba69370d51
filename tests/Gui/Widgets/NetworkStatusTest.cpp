/*
 * Tests a status icon that reads the adapter list, sets a badge and builds the pop-up text. The
 * tests write the list to a test machine and call UpdateStatus directly, except where the widget's
 * timer is under test. Green needs a connected interface with an address, red means there are
 * interfaces but no such connection, and an empty list gives no badge.
 */
#include "Gui/Widgets/NetworkStatus.h"

#include "support/TestMachine.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A Wi-Fi listed first, a cable-less port and the wired connection with its gateway.
QByteArray AdaptersWithWired(const char* wiredStatus)
{
    // The status is spliced between two raw strings; the first ends just after the opening quote,
    // so "up" becomes "operStatus": "up".
    return QByteArray(R"({"adapters": [
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "index": 7, "type": "wifi", "mac": "00:11:22:33:44:57",
   "operStatus": "down"},
  {"adapterName": "{E2}", "friendlyName": "Ethernet 2", "index": 5, "type": "ethernet", "mac": "00:11:22:33:44:56",
   "operStatus": "nolink"},
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55",
   "operStatus": ")")
        + wiredStatus + R"(", "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}], "gateways": ["10.0.0.1"]}
]})";
}

} // namespace

TEST(NetworkStatusTest, PopupListsInterfacesByNameAndTheBadgeFollowsTheCable)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", AdaptersWithWired("up")));
    NetworkStatus status;
    EXPECT_EQ(status.Timer()->interval(), 1000);
    EXPECT_TRUE(status.Timer()->isActive());
    EXPECT_EQ(status.State(), FooterIconWidget::NoBadge);

    status.UpdateStatus();
    EXPECT_EQ(status.State(), FooterIconWidget::Green);
    // Wired interfaces come first and by name, although the list starts with Wi-Fi. Both "nolink"
    // and "down" read as Disconnected, and a missing address leaves the field blank.
    EXPECT_EQ(status.PopupText(),
              "<div style='white-space:pre;'><h3 style='margin-bottom:0px;'>Network</h3><br>"
              "<b>IP Address:</b> 10.0.0.5<br><br><b>Ethernet</b><br>"
              "Ethernet:  Connected,  Address: 10.0.0.5<br>Ethernet 2:  Disconnected,  Address: "
              "<br><br><b>Wireless</b><br>Wi-Fi:  Disconnected,  Address: </div>");

    // The widget's own timer notices the pulled cable.
    ASSERT_TRUE(machine.WriteFile("adapters.json", AdaptersWithWired("down")));
    // The timer ticks each 1000 ms, so a 2000 ms limit leaves room for a full tick.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return status.State() == FooterIconWidget::Red;
        },
        2000));
    // The address stays in the text, because the list still gives it for the adapter that is down.
    EXPECT_TRUE(status.PopupText().contains("Ethernet:  Disconnected,  Address: 10.0.0.5"));
}

TEST(NetworkStatusTest, AConnectedInterfaceWithoutAddressStaysRed)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", R"({"adapters": [
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "index": 7, "type": "wifi", "mac": "00:11:22:33:44:57",
   "operStatus": "up"}]})"));
    NetworkStatus status;
    status.UpdateStatus();
    EXPECT_EQ(status.State(), FooterIconWidget::Red);
    // A kind without interfaces keeps its heading and says None.
    EXPECT_TRUE(status.PopupText().contains("<b>Ethernet</b><br>&nbsp;&nbsp;None<br><br><b>Wireless</b><br>"
                                            "Wi-Fi:  Connected,  Address: </div>"));
}

TEST(NetworkStatusTest, NoInterfacesGiveNoBadgeAndNoText)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", R"({"adapters": []})"));
    NetworkStatus status;
    status.UpdateStatus();
    EXPECT_EQ(status.State(), FooterIconWidget::NoBadge);
    EXPECT_TRUE(status.PopupText().isEmpty());
}
