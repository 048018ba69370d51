#include "builder/services/WlanServices.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include "winapi/wlan/DemoWlan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString longSsid = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");

QString StoredProfile(const QString& ssid, const QString& authentication, const QString& key)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><WLANProfile "
                                 "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\"><name>%1</name>"
                                 "<SSIDConfig><SSID><hex>00</hex><name>%1</name></SSID></SSIDConfig><MSM><security>"
                                 "<authEncryption><authentication>%2</authentication><encryption>AES</encryption>"
                                 "</authEncryption>")
                      .arg(ssid, authentication);
    if (!key.isEmpty())
        xml += QStringLiteral("<sharedKey><keyType>passPhrase</keyType><protected>false</protected>"
                              "<keyMaterial>%1</keyMaterial></sharedKey>")
                   .arg(key);
    return xml + QStringLiteral("</security></MSM></WLANProfile>");
}

QJsonObject Interface(const char* guid, const char* name, const char* connection, const char* profile)
{
    QJsonObject entry { { "guid", guid }, { "name", name }, { "description", name }, { "connection", connection } };
    if (profile)
        entry.insert("profile", profile);
    return entry;
}

QJsonObject Net(const QString& ssid, int signal, int auth, int cipher)
{
    return QJsonObject { { "ssid", ssid }, { "signal", signal }, { "auth", auth }, { "cipher", cipher } };
}

// Two radios that see the same air: the home network twice, a hidden one, a name of the
// full 32 bytes and an open café; the first radio is connected through a profile not
// named after its SSID.
QByteArray TwoRadios(const char* connectedProfile = "Home profile")
{
    const QJsonObject state {
        { "interfaces",
          QJsonArray { Interface("{11111111-1111-1111-1111-111111111111}", "Wi-Fi", "Home", connectedProfile),
                       Interface("{22222222-2222-2222-2222-222222222222}", "Wi-Fi 2", "", nullptr) } },
        { "networks",
          QJsonArray { Net("Home", 80, 7, 4), Net("", 90, 7, 4), Net("Home", 10, 1, 0), Net(longSsid, 50, 9, 4),
                       Net("Cafe", 33, 1, 0) } },
        { "profiles",
          QJsonArray {
              QJsonObject { { "name", "Home profile" },
                            { "ssid", "Home" },
                            { "xml", StoredProfile("Home", "WPA2PSK", "pa&amp;ss") } },
              QJsonObject { { "name", "Corp" },
                            { "ssid", "Corp" },
                            { "interface", "Wi-Fi 2" },
                            { "xml", StoredProfile("Corp", "WPA2", {}) } },
              QJsonObject { { "name", "Broken" },
                            { "ssid", "Broken" },
                            { "xml", "<WLANProfile><MSM><authentication>OPEN</authentication><oops></WLANProfile>" } },
          } },
    };
    return QJsonDocument(state).toJson();
}

} // namespace

TEST(WlanServices, ScanListsEachSsidOnceWithItsStoredKey)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("wlan.json", TwoRadios()));
    const QList<WifiDetails> networks = scanWifiNetworks(0ms, 0ms);
    ASSERT_EQ(networks.size(), 3);

    const WifiDetails& home = networks.at(0);
    EXPECT_EQ(home.SSID, "Home");
    EXPECT_TRUE(home.IsCurrentConnection);
    EXPECT_EQ(home.Authentication, WifiAuthentication::Wpa2Psk);
    EXPECT_EQ(home.Encryption, WifiEncryption::Ccmp);
    EXPECT_EQ(home.SignalStrength, -60);
    EXPECT_EQ(home.ProfileName, "Home profile");
    // The key in clear, as the profile stores it, not the protected form.
    EXPECT_EQ(home.Password, "pa&ss");
    EXPECT_TRUE(home.isValid());

    EXPECT_EQ(networks.at(1).SSID, longSsid);
    EXPECT_EQ(networks.at(1).Authentication, WifiAuthentication::Wpa3Sae);
    EXPECT_EQ(networks.at(1).SignalStrength, -75);
    // No stored profile, no key.
    EXPECT_TRUE(networks.at(1).ProfileName.isEmpty());
    EXPECT_EQ(networks.at(1).Password, "");

    const WifiDetails& cafe = networks.at(2);
    EXPECT_EQ(cafe.SSID, "Cafe");
    EXPECT_FALSE(cafe.IsCurrentConnection);
    EXPECT_EQ(cafe.Authentication, WifiAuthentication::Open);
    EXPECT_EQ(cafe.Encryption, WifiEncryption::None);
    EXPECT_EQ(cafe.SignalStrength, -84); // 33 % is -83.5 dBm, taken down
    EXPECT_TRUE(cafe.ProfileName.isEmpty());
}

TEST(WlanServices, StoredProfilesByName)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("wlan.json", TwoRadios()));
    const WifiDetails home = getWifiProfile("Home profile");
    EXPECT_EQ(home.ProfileName, "Home profile");
    EXPECT_EQ(home.SSID, "Home");
    EXPECT_EQ(home.Password, "pa&ss");
    EXPECT_EQ(home.Authentication, WifiAuthentication::Wpa2Psk);
    EXPECT_EQ(home.Encryption, WifiEncryption::Ccmp);
    EXPECT_TRUE(home.isValid());

    // An enterprise profile has no pre-shared key the boot image could use.
    const WifiDetails corp = getWifiProfile("Corp");
    EXPECT_EQ(corp.ProfileName, "Corp");
    EXPECT_EQ(corp.Authentication, WifiAuthentication::Unknown);
    EXPECT_FALSE(corp.isValid());

    // Profiles are found by name, not by SSID.
    EXPECT_TRUE(getWifiProfile("Home").ProfileName.isEmpty());

    LogCapture log;
    const WifiDetails broken = getWifiProfile("Broken");
    EXPECT_EQ(broken.Authentication, WifiAuthentication::Open);
    EXPECT_TRUE(log.Contains("Failed parsing XML for wifi profile: Broken - "))
        << log.Messages().join("\n").toStdString();
}

TEST(WlanServices, TheConnectionIsNamedByItsProfile)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("wlan.json", TwoRadios()));
    EXPECT_EQ(getConnectedNetworkName(), "Home profile");
    EXPECT_TRUE(getWifiProfile(getConnectedNetworkName()).isValid());
    ASSERT_TRUE(machine.WriteFile("wlan.json", TwoRadios(nullptr)));
    EXPECT_EQ(getConnectedNetworkName(), "Home");
}

// The demo machine's Wi-Fi as the builder reads it: three networks, strongest first in the
// radio's order, the connection marked and complete with its stored key; its stored profile
// by name is the same network.
TEST(WlanServices, TheDemoMachinesNetworksAndConnection)
{
    TestMachine machine;
    ASSERT_TRUE(winapi::wlan::DemoWlan::Install(machine.Root()));
    LogCapture log;
    const QList<WifiDetails> networks = scanWifiNetworks(0ms, 0ms);
    ASSERT_EQ(networks.size(), 3);
    EXPECT_EQ(networks[0].SSID, "Demo Office");
    EXPECT_TRUE(networks[0].IsCurrentConnection);
    EXPECT_EQ(networks[0].Authentication, WifiAuthentication::Wpa2Psk);
    EXPECT_EQ(networks[0].Encryption, WifiEncryption::Ccmp);
    EXPECT_EQ(networks[0].Password, "demo-office-key");
    EXPECT_TRUE(networks[0].isValid());
    EXPECT_EQ(networks[1].SSID, "Demo Guest");
    EXPECT_EQ(networks[1].Authentication, WifiAuthentication::Open);
    EXPECT_EQ(networks[2].SSID, "Demo Lab");
    EXPECT_EQ(networks[2].Authentication, WifiAuthentication::Wpa3Sae);
    EXPECT_EQ(networks[2].Password, "");
    EXPECT_FALSE(networks[2].isValid());
    EXPECT_EQ(log.Count("Failed to resolve one or more wlanapi functions."), 0);
    EXPECT_EQ(getConnectedNetworkName(), "Demo Office");
    const WifiDetails stored = getWifiProfile("Demo Office");
    EXPECT_TRUE(stored.isValid());
    EXPECT_EQ(stored.Password, "demo-office-key");
    // A machine's own file is kept.
    ASSERT_TRUE(machine.WriteFile("wlan.json", "{}"));
    ASSERT_TRUE(winapi::wlan::DemoWlan::Install(machine.Root()));
    EXPECT_EQ(machine.ReadFile("wlan.json"), "{}");
}

TEST(WlanServices, WithoutTheLibraryEveryWrapperIsEmptyAndSaysWhy)
{
    TestMachine machine;
    LogCapture log;
    EXPECT_TRUE(scanWifiNetworks(0ms, 0ms).isEmpty());
    EXPECT_EQ(log.Count("Failed to resolve one or more wlanapi functions."), 1);
    const WifiDetails none = getWifiProfile("Home profile");
    EXPECT_TRUE(none.SSID.isEmpty() && none.ProfileName.isEmpty());
    EXPECT_TRUE(getConnectedNetworkName().isEmpty());
    EXPECT_EQ(log.Count("Unable to resolve one or more wlanapi functions"), 2);
}
