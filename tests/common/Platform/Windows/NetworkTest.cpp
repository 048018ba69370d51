#include "common/Platform/Windows/Network.h"

#include "support/NetshTool.h"
#include "support/TestMachine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <gtest/gtest.h>

#include <regex>

using namespace Common::Platform;
using Common::Utils::Network::InterfaceInfo;

namespace {

WirelessNetworkInfo Network(const char* ssid, std::int32_t authentication, std::int32_t encryption,
                            const char* key = "")
{
    WirelessNetworkInfo network;
    network.Ssid = QString::fromUtf8(ssid);
    network.Authentication = authentication;
    network.Encryption = encryption;
    network.Key = QString::fromUtf8(key);
    return network;
}

TEST(WlanProfileTest, ProfileNameIsTheShortDigestOfTheSsid)
{
    EXPECT_EQ(GetWlanProfileName(Network("abc", 7, 5)), QStringLiteral("BA7816BF8F01CFEA"));
    EXPECT_EQ(GetWlanProfileName(Network("abc", 1, 9)), QStringLiteral("BA7816BF8F01CFEA"));
}

TEST(WlanProfileTest, GoldenProfileWithPassPhrase)
{
    const QString expected
        = QStringLiteral("<?xml version=\"1.0\"?>\n"
                         "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\n"
                         "\t<name>BA7816BF8F01CFEA</name>\n"
                         "\t<SSIDConfig>\n"
                         "\t\t<SSID>\n"
                         "\t\t\t<hex>616263</hex>\n"
                         "\t\t</SSID>\n"
                         "\t\t<nonBroadcast>true</nonBroadcast>\n"
                         "\t</SSIDConfig>\n"
                         "\t<connectionType>ESS</connectionType>\n"
                         "\t<connectionMode>manual</connectionMode>\n"
                         "\t<MSM>\n"
                         "\t\t<security>\n"
                         "\t\t\t<authEncryption>\n"
                         "\t\t\t\t<authentication>WPA2PSK</authentication>\n"
                         "\t\t\t\t<encryption>AES</encryption>\n"
                         "\t\t\t\t<useOneX>false</useOneX>\n"
                         "\t\t\t</authEncryption>\n"
                         "\t\t\t<sharedKey>\n"
                         "\t\t\t\t<keyType>passPhrase</keyType>\n"
                         "\t\t\t\t<protected>false</protected>\n"
                         "\t\t\t\t<keyMaterial>a&amp;b&lt;c</keyMaterial>\n"
                         "\t\t\t</sharedKey>\n"
                         "\t\t</security>\n"
                         "\t</MSM>\n"
                         "</WLANProfile>\n");
    EXPECT_EQ(BuildWlanProfileXml(Network("abc", 7, 5, "a&b<c")), expected);
}

TEST(WlanProfileTest, KeyTypeTransitionModeAndMissingKey)
{
    struct Case {
        std::int32_t authentication;
        std::int32_t encryption;
        const char* key;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        { 1, 13, "12345", "<keyType>networkKey</keyType>", "passPhrase" },
        { 3, 12, "12345", "<encryption>WEP</encryption>", "passPhrase" },
        { 7, 5, "secret", "<keyType>passPhrase</keyType>", "networkKey" },
        { 1, 9, "", "<encryption>NONE</encryption>", "sharedKey" },
        { 10, 5, "secret",
          "\t\t\t\t<transitionMode "
          "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v4\">true</transitionMode>\n",
          "networkKey" },
        { 9, 8, "secret", "<authentication>WPA3ENT</authentication>", "<encryption>AES" },
        { 8, 5, "secret", "<authentication>WPA3</authentication>", "transitionMode" },
        { 0, 0, "secret", "<authentication></authentication>\n\t\t\t\t<encryption></encryption>", "transitionMode" },
    };
    for (const Case& c : cases) {
        const QString xml = BuildWlanProfileXml(Network("net", c.authentication, c.encryption, c.key));
        EXPECT_TRUE(xml.contains(QString::fromUtf8(c.present))) << c.authentication << "/" << c.encryption;
        EXPECT_FALSE(xml.contains(QString::fromUtf8(c.absent))) << c.authentication << "/" << c.encryption;
    }
}

TEST(WlanProfileTest, EscapeXml)
{
    struct Case {
        QString text;
        QString escaped;
    };
    const Case cases[] = {
        { QStringLiteral("plain"), QStringLiteral("plain") },
        { QStringLiteral("&<>\"'"), QStringLiteral("&amp;&lt;&gt;&quot;&apos;") },
        { QStringLiteral("&amp;"), QStringLiteral("&amp;amp;") },
        { QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd") },
        { QString::fromUtf8("a\x01"
                            "b\x1f"
                            "c\x7f"
                            "d"),
          QStringLiteral("abcd") },
        { QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeXml(c.text), c.escaped) << c.text.toStdString();
}

TEST(WlanProfileTest, TextConversions)
{
    struct Case {
        const char* text;
        std::int32_t authentication;
        std::int32_t encryption;
    };
    const Case cases[] = {
        { "open", 1, 0 },     { "OWE", 2, 0 },  { "shared", 3, 0 },     { "WPAPSK", 5, 0 },
        { "wpa2psk", 7, 0 },  { "WPA3", 8, 0 }, { "WPA3ENT192", 8, 0 }, { "WPA3ENT", 9, 0 },
        { "WPA3SAE", 10, 0 }, { "aes", 0, 5 },  { "GCMP256", 0, 8 },    { "none", 0, 9 },
        { "TKIP", 0, 11 },    { "WEP", 0, 12 }, { "WPA", 0, 0 },        { "", 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::int32_t(AuthenticationFromText(QString::fromLatin1(c.text))), c.authentication) << c.text;
        EXPECT_EQ(std::int32_t(EncryptionFromText(QString::fromLatin1(c.text))), c.encryption) << c.text;
    }
    const char* const authenticationWritten[]
        = { "", "OPEN", "OWE", "SHARED", "WPAPSK", "WPAPSK", "WPA2PSK", "WPA2PSK", "WPA3", "WPA3ENT", "WPA3SAE", "" };
    for (std::int32_t value = 0; value <= 11; ++value)
        EXPECT_EQ(AuthenticationToText(value), QString::fromLatin1(authenticationWritten[value])) << value;
    const char* const encryptionWritten[] = { "",        "AES",  "AES", "AES",  "AES", "AES", "AES", "GCMP256",
                                              "GCMP256", "NONE", "AES", "TKIP", "WEP", "WEP", "" };
    for (std::int32_t value = 0; value <= 14; ++value)
        EXPECT_EQ(EncryptionToText(value), QString::fromLatin1(encryptionWritten[value])) << value;
}

TEST(WlanScanMappingTest, Dot11AlgorithmsAndSignal)
{
    const std::int32_t authentication[] = { 0, 1, 3, 4, 5, 5, 7, 7, 8, 10, 2, 9, 0 };
    for (int algorithm = 0; algorithm <= 12; ++algorithm)
        EXPECT_EQ(AuthenticationFromDot11(algorithm), authentication[algorithm]) << algorithm;
    EXPECT_EQ(AuthenticationFromDot11(0x80000000), 0);
    struct Cipher {
        int algorithm;
        std::int32_t encryption;
    };
    const Cipher ciphers[] = { { 0, 9 },  { 1, 13 }, { 2, 11 }, { 4, 5 },  { 5, 12 },     { 8, 7 },     { 9, 8 },
                               { 10, 6 }, { 11, 3 }, { 12, 4 }, { 13, 2 }, { 0x100, 12 }, { 0x101, 12 } };
    for (const Cipher& c : ciphers)
        EXPECT_EQ(EncryptionFromDot11(c.algorithm), c.encryption) << c.algorithm;
    const std::pair<unsigned, std::int32_t> qualities[]
        = { { 0, -100 }, { 1, -100 }, { 50, -75 }, { 99, -51 }, { 100, -50 } };
    for (const auto& [quality, dbm] : qualities)
        EXPECT_EQ(SignalFromQuality(quality), dbm) << quality;
}

// The adapters the netsh of the test machine configures.
const char* const adapters = R"({"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "description": "Wired One", "index": 4, "type": "ethernet", "dhcp": true,
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}], "gateways": ["10.0.0.1"], "dns": ["10.0.0.53", "1.1.1.1", "10.0.0.53"]},
  {"adapterName": "{E2}", "friendlyName": "Ethernet 2", "description": "Wired Two", "index": 5, "type": "ethernet", "dhcp": false,
   "addresses": [{"address": "10.1.0.5", "mask": "255.255.255.0"}], "dns": ["fd00::53", "9.9.9.9"]}]})";

class InterfaceConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetshTool::Install(machine);
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), adapters));
    }
    TestMachine machine;
};

InterfaceDetails Static(const char* name, QList<QString> dns)
{
    return { QString::fromUtf8(name),
             QStringLiteral("192.168.7.20"),
             QStringLiteral("255.255.255.0"),
             QStringLiteral("192.168.7.1"),
             dns,
             false };
}

TEST_F(InterfaceConfigurationTest, StaticWithDnsListRunsPrimaryThenIndexedAdds)
{
    std::string error = "stale";
    const QList<QString> dns { QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1"),
                               QStringLiteral("9.9.9.9") };
    EXPECT_TRUE(ConfigureInterface(Static("Ethernet", dns), error));
    EXPECT_EQ(error, "");
    const QList<QStringList> expected {
        { "interface", "ipv4", "set", "address", "name=Ethernet", "static", "192.168.7.20", "255.255.255.0",
          "192.168.7.1" },
        { "interface", "ipv4", "delete", "dnsservers", "Ethernet", "all" },
        { "interface", "ipv4", "set", "dns", "Ethernet", "static", "1.1.1.1", "primary" },
        { "interface", "ipv4", "add", "dns", "Ethernet", "8.8.8.8", "index=2" },
        { "interface", "ipv4", "add", "dns", "Ethernet", "9.9.9.9", "index=4" },
    };
    EXPECT_EQ(NetshTool::Runs(machine), expected);
    const QJsonObject state = NetshTool::Interface(machine, QStringLiteral("Ethernet"));
    EXPECT_EQ(state.value(QStringLiteral("address")).toString(), QStringLiteral("192.168.7.20"));
    EXPECT_FALSE(state.value(QStringLiteral("dhcp")).toBool());
    // The adapter list reads back what netsh set.
    EXPECT_EQ(GetDnsServers("Ethernet"), (std::list<std::string> { "1.1.1.1", "8.8.8.8", "9.9.9.9" }));
    InterfaceInfo info;
    info.Index = 4;
    GatherInterfaceInfo(info);
    EXPECT_FALSE(info.DhcpEnabled);
    EXPECT_EQ(info.Gateway, "192.168.7.1");
}

TEST_F(InterfaceConfigurationTest, StaticWithoutDnsLeavesServersAlone)
{
    std::string error;
    EXPECT_TRUE(ConfigureInterface(Static("Ethernet", {}), error));
    ASSERT_EQ(NetshTool::Runs(machine).size(), 1);
    EXPECT_EQ(NetshTool::Runs(machine)[0].value(3), QStringLiteral("address"));
    EXPECT_EQ(GetDnsServers("Ethernet"), (std::list<std::string> { "1.1.1.1", "10.0.0.53" }));
}

TEST_F(InterfaceConfigurationTest, DhcpRunsAddressAndDnsCommands)
{
    std::string error;
    EXPECT_TRUE(ConfigureInterface({ QStringLiteral("Ethernet 2"), {}, {}, {}, {}, true }, error));
    const QList<QStringList> expected {
        { "interface", "ipv4", "set", "address", "Ethernet 2", "dhcp" },
        { "interface", "ipv4", "set", "dnsservers", "Ethernet 2", "dhcp" },
    };
    EXPECT_EQ(NetshTool::Runs(machine), expected);
    EXPECT_TRUE(NetshTool::Interface(machine, QStringLiteral("Ethernet 2")).value(QStringLiteral("dhcp")).toBool());
}

TEST_F(InterfaceConfigurationTest, FailuresAreCollected)
{
    std::string error;
    EXPECT_FALSE(ConfigureInterface({ QStringLiteral("Nowhere"), {}, {}, {}, {}, true }, error));
    EXPECT_EQ(error, "Failed to set interface to use DHCP.\nFailed to set interface to use DHCP DNS.");
    EXPECT_FALSE(ConfigureInterface(Static("Nowhere", { QStringLiteral("1.1.1.1") }), error));
    EXPECT_EQ(error, "Failed to set the interface address, mask, and/or gateway.");
}

TEST_F(InterfaceConfigurationTest, NamesReachNetshUnchanged)
{
    // A name full of command-interpreter syntax is one argument, untouched.
    const char* hostile = "Eth \"quoted\" & del x | y > z ^ %PATH%";
    std::string error;
    EXPECT_FALSE(ConfigureInterface({ QString::fromUtf8(hostile), {}, {}, {}, {}, true }, error));
    ASSERT_FALSE(NetshTool::Runs(machine).isEmpty());
    EXPECT_EQ(NetshTool::Runs(machine)[0].value(4), QString::fromUtf8(hostile));
}

TEST_F(InterfaceConfigurationTest, StartAndStop)
{
    EXPECT_TRUE(StopInterface("Ethernet"));
    EXPECT_FALSE(NetshTool::Interface(machine, QStringLiteral("Ethernet")).value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(StartInterface("Ethernet"));
    EXPECT_TRUE(NetshTool::Interface(machine, QStringLiteral("Ethernet")).value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(NetshTool::Runs(machine).last(),
              (QStringList { "interface", "set", "interface", "Ethernet", "ENABLED" }));
    EXPECT_FALSE(StartInterface("Nowhere"));
}

TEST_F(InterfaceConfigurationTest, DnsServersSortedAndDistinct)
{
    EXPECT_EQ(GetDnsServers("Ethernet"), (std::list<std::string> { "1.1.1.1", "10.0.0.53" }));
    EXPECT_EQ(GetDnsServers(""), (std::list<std::string> { "1.1.1.1", "10.0.0.53", "9.9.9.9", "fd00::53" }));
    EXPECT_TRUE(GetDnsServers("ethernet").empty());
}

TEST_F(InterfaceConfigurationTest, GatherByIndexOrAddress)
{
    struct Case {
        int index;
        const char* ip;
        const char* description;
        const char* gateway;
    };
    const Case cases[] = {
        { 4, "", "Wired One", "10.0.0.1" },
        { -1, "10.1.0.5", "Wired Two", "0.0.0.0" },
        { 99, "10.9.9.9", "untouched", "untouched" },
    };
    for (const Case& c : cases) {
        InterfaceInfo info;
        info.Index = c.index;
        info.IpAddress = c.ip;
        info.Description = info.Gateway = "untouched";
        GatherInterfaceInfo(info);
        EXPECT_EQ(info.Description, c.description) << c.index;
        EXPECT_EQ(info.Gateway, c.gateway) << c.index;
    }
}

const char* const wlan = R"({
  "interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Test Radio", "connection": ""}],
  "networks": [{"ssid": "Home", "signal": 50, "auth": 7, "cipher": 4, "key": "home secret"},
               {"ssid": "Cafe", "signal": 100, "auth": 1, "cipher": 0},
               {"ssid": "", "signal": 90, "auth": 1, "cipher": 0},
               {"ssid": "Home", "signal": 10, "auth": 1, "cipher": 0},
               {"ssid": "Lab", "signal": 0, "auth": 9, "cipher": 4, "key": "lab secret"}],
  "profiles": [{"name": "Stored", "interface": "Wi-Fi", "ssid": "Lab",
                "xml": "<WLANProfile><SSIDConfig><SSID><name>Lab</name></SSID></SSIDConfig><MSM><security><authEncryption><authentication>WPA3SAE</authentication><encryption>AES</encryption></authEncryption><sharedKey><keyMaterial>lab secret</keyMaterial></sharedKey></security></MSM></WLANProfile>"}]
})";

// Collects every log line, to show that no key ever reaches the log.
class NetworkLogCapture {
public:
    NetworkLogCapture() { s_previous = qInstallMessageHandler(&NetworkLogCapture::Handle); }
    ~NetworkLogCapture() { qInstallMessageHandler(s_previous); }
    static QString Text()
    {
        QMutexLocker lock(&s_mutex);
        return s_text;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_text += message + QLatin1Char('\n');
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QString s_text;
};

class WirelessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetshTool::Install(machine);
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("wlan.json"), wlan));
        radio.Name = "Wi-Fi";
        radio.Description = "test radio"; // matched ignoring case
    }

    QJsonObject State() const
    {
        return QJsonDocument::fromJson(machine.ReadFile(QStringLiteral("wlan.json"))).object();
    }

    TestMachine machine;
    InterfaceInfo radio;
};

TEST_F(WirelessTest, ScanMapsSignalSecurityAndStoredProfiles)
{
    const std::list<WirelessNetworkInfo> networks = GetWirelessNetworkList();
    ASSERT_EQ(networks.size(), 3u);
    auto it = networks.begin();
    EXPECT_EQ(it->Ssid, QStringLiteral("Home"));
    EXPECT_EQ(it->Signal, -75);
    EXPECT_EQ(it->Authentication, 7);
    EXPECT_EQ(it->Encryption, 5);
    EXPECT_TRUE(it->ProfileName.isEmpty());
    EXPECT_TRUE(it->Key.isEmpty());
    EXPECT_FALSE(it->Connected);
    ++it;
    EXPECT_EQ(it->Ssid, QStringLiteral("Cafe"));
    EXPECT_EQ(it->Signal, -50);
    EXPECT_EQ(it->Authentication, 1);
    EXPECT_EQ(it->Encryption, 9);
    ++it;
    EXPECT_EQ(it->Ssid, QStringLiteral("Lab"));
    EXPECT_EQ(it->Signal, -100);
    EXPECT_EQ(it->Authentication, 10); // WPA3-SAE
    EXPECT_EQ(it->ProfileName, QStringLiteral("Stored"));
    EXPECT_EQ(it->Key, QStringLiteral("lab secret"));
}

TEST_F(WirelessTest, ConnectWritesAPrivateProfileAndWaitsForTheConnection)
{
    NetworkLogCapture log;
    WirelessNetworkInfo home = Network("Home", 7, 5, "home secret");
    EXPECT_TRUE(ConnectWirelessNetwork(radio, home));
    EXPECT_EQ(GetConnectedWirelessNetwork(radio), QStringLiteral("Home"));

    const QJsonArray entries = NetshTool::Log(machine);
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject add = entries[0].toObject();
    const QJsonArray addArgs = add.value(QStringLiteral("args")).toArray();
    ASSERT_EQ(addArgs.size(), 5);
    EXPECT_EQ(addArgs[4].toString(), QStringLiteral("interface=\"Wi-Fi\""));
    QString path = addArgs[3].toString();
    ASSERT_TRUE(path.startsWith(QStringLiteral("filename=\"")));
    path = path.mid(10).chopped(1);
    EXPECT_EQ(QFileInfo(path).fileName(), GetWlanProfileName(home) + QStringLiteral(".xml"));
    EXPECT_EQ(add.value(QStringLiteral("fileMode")).toString(), QStringLiteral("0o600"));
    EXPECT_EQ(add.value(QStringLiteral("folderMode")).toString(), QStringLiteral("0o700"));
    // Profile file and folder are gone once netsh has read them.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));

    const QJsonArray connectArgs = entries[1].toObject().value(QStringLiteral("args")).toArray();
    EXPECT_EQ(connectArgs.toVariantList(),
              (QVariantList { "wlan", "connect", "name=\"" + GetWlanProfileName(home) + "\"", "ssid=\"Home\"",
                              "interface=\"Wi-Fi\"" }));
    for (const QJsonValue& entry : entries)
        for (const QJsonValue& arg : entry.toObject().value(QStringLiteral("args")).toArray())
            EXPECT_FALSE(arg.toString().contains(QStringLiteral("home secret")));
    EXPECT_FALSE(NetworkLogCapture::Text().contains(QStringLiteral("home secret")));

    // Already connected: nothing more is run.
    EXPECT_TRUE(ConnectWirelessNetwork(radio, home));
    EXPECT_EQ(NetshTool::Log(machine).size(), 2);
}

TEST_F(WirelessTest, ConnectPollsUntilAssociated)
{
    QJsonObject state = State();
    QJsonArray interfaces = state.value(QStringLiteral("interfaces")).toArray();
    QJsonObject nic = interfaces[0].toObject();
    nic.insert(QStringLiteral("associationPolls"), 1);
    interfaces[0] = nic;
    state.insert(QStringLiteral("interfaces"), interfaces);
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("wlan.json"), QJsonDocument(state).toJson()));

    // Authentication unknown: the values come from a scan.
    EXPECT_TRUE(ConnectWirelessNetwork(radio, Network("Home", 0, 0, "home secret")));
    EXPECT_EQ(GetConnectedWirelessNetwork(radio), QStringLiteral("Home"));
    const QJsonArray profiles = State().value(QStringLiteral("profiles")).toArray();
    const QString xml = profiles.last().toObject().value(QStringLiteral("xml")).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<authentication>WPA2PSK</authentication>")));
}

TEST_F(WirelessTest, WrongKeyAndBadArgumentsFail)
{
    NetworkLogCapture log;
    EXPECT_FALSE(ConnectWirelessNetwork(radio, Network("Home", 7, 5, "wrong key")));
    EXPECT_TRUE(GetConnectedWirelessNetwork(radio).isEmpty());
    EXPECT_FALSE(NetworkLogCapture::Text().contains(QStringLiteral("wrong key")));

    const qsizetype runs = NetshTool::Log(machine).size();
    EXPECT_FALSE(ConnectWirelessNetwork(radio, Network("", 7, 5, "x")));
    InterfaceInfo unnamed = radio;
    unnamed.Name.clear();
    EXPECT_FALSE(ConnectWirelessNetwork(unnamed, Network("Home", 7, 5, "home secret")));
    EXPECT_EQ(NetshTool::Log(machine).size(), runs);

    InterfaceInfo unknown = radio;
    unknown.Name = "Wi-Fi 9";
    EXPECT_FALSE(ConnectWirelessNetwork(unknown, Network("Home", 7, 5, "home secret")));
}

TEST_F(WirelessTest, Disconnect)
{
    ASSERT_TRUE(ConnectWirelessNetwork(radio, Network("Cafe", 1, 9)));
    EXPECT_TRUE(DisconnectWirelessNetwork(radio, {}));
    EXPECT_TRUE(GetConnectedWirelessNetwork(radio).isEmpty());
    EXPECT_EQ(NetshTool::Runs(machine).last(), (QStringList { "wlan", "disconnect", "Wi-Fi" }));
    InterfaceInfo unknown = radio;
    unknown.Name = "Wi-Fi 9";
    EXPECT_FALSE(DisconnectWirelessNetwork(unknown, {}));
}

TEST(WirelessWithoutLibraryTest, AnswersEmpty)
{
    TestMachine machine; // no wlan.json: a Windows PE without the WLAN package
    EXPECT_TRUE(GetWirelessNetworkList().empty());
    InterfaceInfo radio;
    radio.Name = "Wi-Fi";
    EXPECT_TRUE(GetConnectedWirelessNetwork(radio).isEmpty());
}

TEST(PingTest, LoopbackGivesTheReplyLine)
{
    std::string result;
    EXPECT_TRUE(Ping("127.0.0.1", result, {})) << result;
    EXPECT_TRUE(std::regex_match(result, std::regex(R"(Reply from 127\.0\.0\.1: bytes=32 time=\d+ms TTL=\d+)")))
        << result;

    EXPECT_TRUE(Ping("localhost", result, {})) << result;
    EXPECT_EQ(result.rfind("Reply from 127.0.0.1: bytes=32 time=", 0), 0u) << result;
}

TEST(PingTest, FailuresBeforeTheEcho)
{
    struct Case {
        const char* target;
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        { "127.0.0.1", "not an address", "Invalid source IP address" },
        { "127.0.0.1", "::1", "Invalid source IP address" },
        { "", "", "Failed to resolve hostname" },
        // A source that is no address of this computer: the echo cannot be sent.
        { "127.0.0.1", "192.0.2.1", "IcmpSendEcho error code: 11011" },
    };
    for (const Case& c : cases) {
        InterfaceInfo source;
        source.IpAddress = c.source;
        std::string result;
        EXPECT_FALSE(Ping(c.target, result, source)) << c.target << " " << c.source;
        EXPECT_EQ(result, c.result) << c.target << " " << c.source;
    }
}

} // namespace
