#pragma once

#include "common/Utils/Network.h"

#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <list>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcPlatformNetwork)

// Changes and queries of the computer's network configuration: interface addresses
// and DNS servers (through netsh), adapter details (IP Helper), wireless networks (the
// WLAN API, loaded at run time, and netsh) and ping. Nothing here throws.
namespace Common::Platform {

// The wanted configuration of one interface; with Dhcp the four fields before it are
// not used.
struct InterfaceDetails {
    QString Name;
    QString Address;
    QString Mask;
    QString Gateway;
    QList<QString> DnsServers;
    bool Dhcp = false;
};

enum class WirelessAuthentication : std::int32_t {
    Unknown = 0,
    Open = 1,
    Owe = 2,
    Shared = 3,
    Wpa = 4,
    WpaPsk = 5,
    Wpa2 = 6,
    Wpa2Psk = 7,
    Wpa3 = 8,
    Wpa3Enterprise = 9,
    Wpa3Sae = 10,
};

enum class WirelessEncryption : std::int32_t {
    Unknown = 0,
    Aes = 1,
    BipCmac256 = 2,
    BipGmac128 = 3,
    BipGmac256 = 4,
    Ccmp = 5,
    Ccmp256 = 6,
    Gcmp = 7,
    Gcmp256 = 8,
    None = 9,
    AesVariant = 10,
    Tkip = 11,
    Wep = 12,
    Wep40 = 13,
};

struct WirelessNetworkInfo {
    QString Ssid;
    QString Key;
    std::int32_t Signal = -100;      // dBm, -100 to -50
    std::int32_t Authentication = 0; // a WirelessAuthentication value
    std::int32_t Encryption = 0;     // a WirelessEncryption value
    QString ProfileName;
    bool Connected = false;
};

// Each netsh command may run this long.
constexpr int NetshTimeoutMs = 120000;

bool ConfigureInterface(const InterfaceDetails& details, std::string& error);
bool StartInterface(const std::string& name);
bool StopInterface(const std::string& name);
// The sorted, distinct DNS servers of the interface with that friendly name, or of
// every adapter when the name is empty.
std::list<std::string> GetDnsServers(const std::string& name);
// Completes Description, AdapterName, DhcpEnabled and Gateway from the adapter with the
// record's index or first IPv4 address.
void GatherInterfaceInfo(Common::Utils::Network::InterfaceInfo& info);

std::list<WirelessNetworkInfo> GetWirelessNetworkList();
QString GetConnectedWirelessNetwork(const Common::Utils::Network::InterfaceInfo& info);
bool ConnectWirelessNetwork(const Common::Utils::Network::InterfaceInfo& info, const WirelessNetworkInfo& network);
bool DisconnectWirelessNetwork(const Common::Utils::Network::InterfaceInfo& info, const WirelessNetworkInfo& network);

// One ICMP echo of the target (dotted IPv4 or host name), from info's IpAddress when it
// has one. On success result is "Reply from A: bytes=N time=Tms TTL=L".
bool Ping(const std::string& target, std::string& result, const Common::Utils::Network::InterfaceInfo& source);

// The profile helpers, public so that their exact output can be checked.
QString GetWlanProfileName(const WirelessNetworkInfo& network);
QString BuildWlanProfileXml(const WirelessNetworkInfo& network);
QString EscapeXml(const QString& text);
WirelessAuthentication AuthenticationFromText(const QString& text);
WirelessEncryption EncryptionFromText(const QString& text);
QString AuthenticationToText(std::int32_t authentication);
QString EncryptionToText(std::int32_t encryption);
// Windows DOT11 algorithm numbers to the values above.
std::int32_t AuthenticationFromDot11(int algorithm);
std::int32_t EncryptionFromDot11(int algorithm);
// A signal quality of 0 to 100 as dBm.
std::int32_t SignalFromQuality(unsigned quality);

} // namespace Common::Platform

Q_DECLARE_METATYPE(Common::Platform::WirelessNetworkInfo)
Q_DECLARE_METATYPE(std::list<Common::Platform::WirelessNetworkInfo>)
