#include "common/Platform/Windows/Network.h"

#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include "winapi/base/LastError.h"
#include "winapi/net/Icmp.h"
#include "winapi/net/IpHelper.h"
#include "winapi/wlan/WlanApi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#ifdef _WIN32
#include <QLibrary>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcPlatformNetwork, "platform.network")

namespace Common::Platform {

using Common::Utils::Network::InterfaceInfo;

namespace {

constexpr DWORD wlanClientVersion = 2;
constexpr int connectPolls = 30;
constexpr auto connectPollInterval = std::chrono::seconds(2);
constexpr auto scanWaitConnected = std::chrono::seconds(3);
constexpr auto scanWaitIdle = std::chrono::seconds(1);
constexpr DWORD pingTimeoutMs = 2000;
constexpr const char* wlanNamespaceV1 = "http://www.microsoft.com/networking/WLAN/profile/v1";
constexpr const char* wlanNamespaceV4 = "http://www.microsoft.com/networking/WLAN/profile/v4";

struct TextOfValue {
    std::int32_t value;
    const char* written;
    bool read;
};

// Profile texts per value: what is written, and whether reading the text gives back
// this value (several values share one text).
constexpr TextOfValue authenticationTexts[] = {
    { 1, "OPEN", true },    { 2, "OWE", true },      { 3, "SHARED", true },  { 4, "WPAPSK", false },
    { 5, "WPAPSK", true },  { 6, "WPA2PSK", false }, { 7, "WPA2PSK", true }, { 8, "WPA3", true },
    { 9, "WPA3ENT", true }, { 10, "WPA3SAE", true },
};

constexpr TextOfValue encryptionTexts[] = {
    { 1, "AES", false },  { 2, "AES", false },     { 3, "AES", false },    { 4, "AES", false }, { 5, "AES", true },
    { 6, "AES", false },  { 7, "GCMP256", false }, { 8, "GCMP256", true }, { 9, "NONE", true }, { 10, "AES", false },
    { 11, "TKIP", true }, { 12, "WEP", true },     { 13, "WEP", false },
};

template <std::size_t N>
QString Written(const TextOfValue (&table)[N], std::int32_t value)
{
    for (const TextOfValue& entry : table)
        if (entry.value == value)
            return QString::fromLatin1(entry.written);
    return {};
}

template <std::size_t N>
std::int32_t Read(const TextOfValue (&table)[N], const QString& text)
{
    const QString upper = text.toUpper();
    for (const TextOfValue& entry : table)
        if (entry.read && upper == QLatin1String(entry.written))
            return entry.value;
    return 0;
}

std::string RunNetsh(const std::vector<std::string>& arguments, bool mergeErrorOutput, int& exitCode)
{
    exitCode = 0;
    return Common::Utils::System::ExecuteCommand("netsh", arguments, mergeErrorOutput, &exitCode, NetshTimeoutMs);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The WLAN library, loaded by name; a Windows PE without it answers no functions.
class WlanLibrary {
public:
    template <class F>
    F* Resolve(const char* name)
    {
#ifdef _WIN32
        return reinterpret_cast<F*>(m_library.resolve(name));
#else
        return reinterpret_cast<F*>(winapi::wlan::Resolve(name));
#endif
    }

private:
#ifdef _WIN32
    QLibrary m_library { QString::fromLatin1("wlanapi") };
#endif
};

QString SsidText(const DOT11_SSID& ssid)
{
    const ULONG length = std::min<ULONG>(ssid.uSSIDLength, DOT11_SSID_MAX_LENGTH);
    return QString::fromUtf8(reinterpret_cast<const char*>(ssid.ucSSID), qsizetype(length));
}

QString QueryWlanConnection(WlanLibrary& library, HANDLE handle, const GUID& interfaceGuid)
{
    auto* query = library.Resolve<decltype(WlanQueryInterface)>("WlanQueryInterface");
    auto* freeMemory = library.Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    if (!query || !freeMemory)
        return {};
    DWORD size = 0;
    PVOID data = nullptr;
    QString ssid;
    if (query(handle, &interfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr)
            == ERROR_SUCCESS
        && data && size >= sizeof(WLAN_CONNECTION_ATTRIBUTES)) {
        const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
        if (attributes->isState == wlan_interface_state_connected)
            ssid = SsidText(attributes->wlanAssociationAttributes.dot11Ssid);
    }
    if (data)
        freeMemory(data);
    return ssid;
}

void ReadWlanProfile(WlanLibrary& library, HANDLE handle, const GUID& interfaceGuid, const QString& profileName,
                     WirelessNetworkInfo& network)
{
    auto* getProfile = library.Resolve<decltype(WlanGetProfile)>("WlanGetProfile");
    auto* freeMemory = library.Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    if (!getProfile || !freeMemory || profileName.isEmpty())
        return;
    const std::wstring name = profileName.toStdWString();
    LPWSTR xml = nullptr;
    DWORD flags = WLAN_PROFILE_GET_PLAINTEXT_KEY;
    if (getProfile(handle, &interfaceGuid, name.c_str(), nullptr, &xml, &flags, nullptr) != ERROR_SUCCESS || !xml)
        return;
    network.ProfileName = profileName;
    QXmlStreamReader reader(QString::fromWCharArray(xml));
    bool inFirstSsid = false;
    bool ssidSeen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::EndElement) {
            if (reader.name() == QLatin1String("SSID"))
                inFirstSsid = false;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const auto element = reader.name();
        if (element == QLatin1String("SSID")) {
            inFirstSsid = !ssidSeen;
            ssidSeen = true;
        } else if (element == QLatin1String("name") && inFirstSsid && network.Ssid.isEmpty()) {
            network.Ssid = reader.readElementText();
        } else if (element == QLatin1String("keyMaterial") && network.Key.isEmpty()) {
            network.Key = reader.readElementText();
        } else if (element == QLatin1String("authentication") && network.Authentication == 0) {
            network.Authentication = std::int32_t(AuthenticationFromText(reader.readElementText()));
        } else if (element == QLatin1String("encryption") && network.Encryption == 0) {
            network.Encryption = std::int32_t(EncryptionFromText(reader.readElementText()));
        }
    }
    freeMemory(xml);
}

bool ReadIpv4(const std::string& text, in_addr& address)
{
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

bool ConfigureInterface(const InterfaceDetails& details, std::string& error)
{
    QStringList errors;
    const std::string name = details.Name.toStdString();
    int exitCode = 0;
    auto warn = [&exitCode](const char* what, const std::string& output) {
        qCWarning(lcPlatformNetwork).noquote() << what << exitCode << "\n" << QString::fromStdString(output);
    };
    if (details.Dhcp) {
        std::string output = RunNetsh({ "interface", "ipv4", "set", "address", name, "dhcp" }, false, exitCode);
        if (exitCode != 0) {
            errors << QStringLiteral("Failed to set interface to use DHCP.");
            warn("netsh set address dhcp failed with code", output);
        }
        output = RunNetsh({ "interface", "ipv4", "set", "dnsservers", name, "dhcp" }, false, exitCode);
        if (exitCode != 0) {
            errors << QStringLiteral("Failed to set interface to use DHCP DNS.");
            warn("netsh set dnsservers dhcp failed with code", output);
        }
    } else {
        std::string output
            = RunNetsh({ "interface", "ipv4", "set", "address", "name=" + name, "static", details.Address.toStdString(),
                         details.Mask.toStdString(), details.Gateway.toStdString() },
                       false, exitCode);
        if (exitCode != 0) {
            errors << QStringLiteral("Failed to set the interface address, mask, and/or gateway.");
            warn("netsh set address static failed with code", output);
        }
        if (!details.DnsServers.isEmpty()) {
            output = RunNetsh({ "interface", "ipv4", "delete", "dnsservers", name, "all" }, false, exitCode);
            if (exitCode != 0)
                warn("netsh interface delete dnsservers failed with code", output);
            const std::string primary = details.DnsServers.first().toStdString();
            output
                = RunNetsh({ "interface", "ipv4", "set", "dns", name, "static", primary, "primary" }, false, exitCode);
            if (exitCode != 0)
                warn("netsh set interface dns primary failed with code", output);
            for (qsizetype i = 1; i < details.DnsServers.size(); ++i) {
                if (details.DnsServers[i] == details.DnsServers.first())
                    continue;
                output = RunNetsh({ "interface", "ipv4", "add", "dns", name, details.DnsServers[i].toStdString(),
                                    "index=" + std::to_string(i + 1) },
                                  false, exitCode);
                if (exitCode != 0)
                    warn("netsh interface add dns failed with code", output);
            }
        }
    }
    error = errors.join(QLatin1Char('\n')).toStdString();
    return errors.isEmpty();
}

namespace {

bool SetInterfaceEnabled(const std::string& name, bool enabled)
{
    int exitCode = 0;
    const std::string output
        = RunNetsh({ "interface", "set", "interface", name, enabled ? "ENABLED" : "DISABLED" }, true, exitCode);
    if (exitCode == 0)
        return true;
    qCWarning(lcPlatformNetwork).noquote()
        << "netsh set interface" << QString::fromStdString(name)
        << (enabled ? "enabled failed with code:" : "disabled failed with code:") << exitCode << "\n"
        << QString::fromStdString(output);
    return false;
}

} // namespace

bool StartInterface(const std::string& name)
{
    return SetInterfaceEnabled(name, true);
}

bool StopInterface(const std::string& name)
{
    return SetInterfaceEnabled(name, false);
}

std::list<std::string> GetDnsServers(const std::string& name)
{
    constexpr ULONG initialSize = 448;
    ULONG size = initialSize;
    auto buffer = std::make_unique<std::byte[]>(size);
    ULONG status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                        reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size);
    if (status == ERROR_BUFFER_OVERFLOW) {
        buffer = std::make_unique<std::byte[]>(size);
        status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                      reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size);
    }
    if (status != ERROR_SUCCESS) {
        qCWarning(lcPlatformNetwork) << "GetAdaptersAddresses failed with error" << status;
        return {};
    }
    // The name's bytes widened one by one, as the adapter list's friendly names are.
    std::wstring wideName(name.begin(), name.end());
    std::transform(name.begin(), name.end(), wideName.begin(), [](char c) {
        return wchar_t(static_cast<unsigned char>(c));
    });
    std::set<std::string> servers;
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()); adapter; adapter = adapter->Next) {
        if (!name.empty() && (!adapter->FriendlyName || wideName != adapter->FriendlyName))
            continue;
        for (auto* dns = adapter->FirstDnsServerAddress; dns; dns = dns->Next) {
            const sockaddr* address = dns->Address.lpSockaddr;
            if (!address)
                continue;
            char text[65] = {};
            const void* raw = address->sa_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
            if (::inet_ntop(address->sa_family, raw, text, sizeof text)
                && Common::Utils::Network::IsValidIpAddress(QString::fromLatin1(text)))
                servers.insert(text);
        }
        if (!name.empty())
            break;
    }
    return { servers.begin(), servers.end() };
}

void GatherInterfaceInfo(InterfaceInfo& info)
{
    ULONG size = sizeof(IP_ADAPTER_INFO);
    auto buffer = std::make_unique<std::byte[]>(size);
    ULONG status = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &size);
    if (status == ERROR_BUFFER_OVERFLOW) {
        buffer = std::make_unique<std::byte[]>(size);
        status = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &size);
    }
    if (status != ERROR_SUCCESS) {
        qCWarning(lcPlatformNetwork) << "GetAdaptersInfo failed with error" << status;
        return;
    }
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()); adapter; adapter = adapter->Next) {
        if (int(adapter->Index) != info.Index && info.IpAddress != adapter->IpAddressList.IpAddress.String)
            continue;
        info.DhcpEnabled = adapter->DhcpEnabled != 0;
        info.Gateway = adapter->GatewayList.IpAddress.String;
        info.Description = adapter->Description;
        info.AdapterName = adapter->AdapterName;
        return;
    }
}

std::list<WirelessNetworkInfo> GetWirelessNetworkList()
{
    WlanLibrary library;
    auto* open = library.Resolve<decltype(WlanOpenHandle)>("WlanOpenHandle");
    auto* close = library.Resolve<decltype(WlanCloseHandle)>("WlanCloseHandle");
    auto* freeMemory = library.Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    auto* enumInterfaces = library.Resolve<decltype(WlanEnumInterfaces)>("WlanEnumInterfaces");
    auto* scan = library.Resolve<decltype(WlanScan)>("WlanScan");
    auto* getNetworks = library.Resolve<decltype(WlanGetAvailableNetworkList)>("WlanGetAvailableNetworkList");
    if (!open || !close || !freeMemory || !enumInterfaces || !scan || !getNetworks) {
        qCWarning(lcPlatformNetwork) << "Failed to resolve one or more wlanapi functions.";
        return {};
    }
    DWORD version = 0;
    HANDLE handle = nullptr;
    if (const DWORD code = open(wlanClientVersion, nullptr, &version, &handle); code != ERROR_SUCCESS) {
        qCWarning(lcPlatformNetwork) << "WlanOpenHandle failed with error code" << code;
        return {};
    }
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    if (const DWORD code = enumInterfaces(handle, nullptr, &interfaces); code != ERROR_SUCCESS) {
        qCWarning(lcPlatformNetwork) << "WlanEnumInterfaces failed with error code" << code;
        close(handle, nullptr);
        return {};
    }
    std::list<WirelessNetworkInfo> result;
    std::set<QString> seen;
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
        const WLAN_INTERFACE_INFO& nic = interfaces->InterfaceInfo[i];
        if (const DWORD code = scan(handle, &nic.InterfaceGuid, nullptr, nullptr, nullptr); code != ERROR_SUCCESS)
            qCWarning(lcPlatformNetwork) << "WlanScan failed with error code" << code;
        const bool connected = nic.isState == wlan_interface_state_connected;
        // The scan runs in the background; give it time to refresh the list.
        std::this_thread::sleep_for(connected ? scanWaitConnected : scanWaitIdle);
        const QString currentSsid = connected ? QueryWlanConnection(library, handle, nic.InterfaceGuid) : QString();
        PWLAN_AVAILABLE_NETWORK_LIST networks = nullptr;
        if (const DWORD code = getNetworks(handle, &nic.InterfaceGuid, 0, nullptr, &networks); code != ERROR_SUCCESS) {
            qCWarning(lcPlatformNetwork) << "WlanGetAvailableNetworkList failed with error code" << code;
            continue;
        }
        for (DWORD n = 0; n < networks->dwNumberOfItems; ++n) {
            const WLAN_AVAILABLE_NETWORK& available = networks->Network[n];
            const QString ssid = SsidText(available.dot11Ssid);
            if (ssid.isEmpty() || seen.count(ssid))
                continue;
            seen.insert(ssid);
            WirelessNetworkInfo network;
            network.Ssid = ssid;
            network.Connected = ssid == currentSsid;
            network.Signal = SignalFromQuality(available.wlanSignalQuality);
            network.Authentication = AuthenticationFromDot11(available.dot11DefaultAuthAlgorithm);
            network.Encryption = EncryptionFromDot11(available.dot11DefaultCipherAlgorithm);
            ReadWlanProfile(library, handle, nic.InterfaceGuid, QString::fromWCharArray(available.strProfileName),
                            network);
            result.push_back(network);
        }
        freeMemory(networks);
    }
    freeMemory(interfaces);
    close(handle, nullptr);
    return result;
}

QString GetConnectedWirelessNetwork(const InterfaceInfo& info)
{
    WlanLibrary library;
    auto* open = library.Resolve<decltype(WlanOpenHandle)>("WlanOpenHandle");
    auto* close = library.Resolve<decltype(WlanCloseHandle)>("WlanCloseHandle");
    auto* freeMemory = library.Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    auto* enumInterfaces = library.Resolve<decltype(WlanEnumInterfaces)>("WlanEnumInterfaces");
    if (!open || !close || !freeMemory || !enumInterfaces)
        return {};
    DWORD version = 0;
    HANDLE handle = nullptr;
    if (open(wlanClientVersion, nullptr, &version, &handle) != ERROR_SUCCESS)
        return {};
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    if (enumInterfaces(handle, nullptr, &interfaces) != ERROR_SUCCESS) {
        close(handle, nullptr);
        return {};
    }
    QString ssid;
    for (DWORD i = 0; i < interfaces->dwNumberOfItems && ssid.isEmpty(); ++i) {
        const WLAN_INTERFACE_INFO& nic = interfaces->InterfaceInfo[i];
        const std::string description = QString::fromWCharArray(nic.strInterfaceDescription).toStdString();
        if (Common::Utils::String::EqualsIgnoreCase(description, info.Description)
            && nic.isState == wlan_interface_state_connected)
            ssid = QueryWlanConnection(library, handle, nic.InterfaceGuid);
    }
    freeMemory(interfaces);
    close(handle, nullptr);
    return ssid;
}

bool ConnectWirelessNetwork(const InterfaceInfo& info, const WirelessNetworkInfo& network)
{
    if (network.Ssid.isEmpty() || info.Name.empty())
        return false;
    if (GetConnectedWirelessNetwork(info) == network.Ssid)
        return true;
    WirelessNetworkInfo wanted = network;
    if (wanted.Authentication == 0 || wanted.Encryption == 0) {
        wanted.Authentication = 0;
        wanted.Encryption = 0;
        for (const WirelessNetworkInfo& seen : GetWirelessNetworkList()) {
            if (seen.Ssid == wanted.Ssid) {
                wanted.Authentication = seen.Authentication;
                wanted.Encryption = seen.Encryption;
                break;
            }
        }
    }

    const QString profileName = GetWlanProfileName(wanted);
    int exitCode = 0;
    std::string output;
    std::string fileArgument;
    const std::string interfaceArgument = "interface=" + Quoted(info.Name);
    {
        // The profile holds the key in clear: a folder only we can enter, a file only we
        // can read, both gone as soon as netsh has read it, whatever happens.
        QTemporaryDir folder(QDir(QString::fromStdString(Common::Utils::FileSystem::GetTempDirectory()))
                                 .filePath(QStringLiteral("wlan-XXXXXX")));
        const QString path = folder.isValid() ? folder.filePath(profileName + QStringLiteral(".xml")) : QString();
        QFile file(path);
        if (!folder.isValid()
            || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            qCWarning(lcPlatformNetwork) << "Could not create/open WLAN XML profile at"
                                         << QDir::toNativeSeparators(path);
            return false;
        }
        const QByteArray xml = BuildWlanProfileXml(wanted).toUtf8();
        const bool written = file.write(xml) == xml.size() && file.flush();
        file.close();
        if (!written) {
            qCWarning(lcPlatformNetwork) << "Could not create/open WLAN XML profile at"
                                         << QDir::toNativeSeparators(path);
            return false;
        }
        fileArgument = "filename=" + Quoted(QDir::toNativeSeparators(path).toStdString());
        output = RunNetsh({ "wlan", "add", "profile", fileArgument, interfaceArgument }, true, exitCode);
    }
    if (exitCode != 0) {
        qCWarning(lcPlatformNetwork).noquote()
            << "netsh wlan add profile" << QString::fromStdString(fileArgument)
            << QString::fromStdString(interfaceArgument) << "... failed with code" << exitCode << "\n"
            << QString::fromStdString(output);
        return false;
    }

    const std::string nameArgument = "name=" + Quoted(profileName.toStdString());
    const std::string ssidArgument = "ssid=" + Quoted(wanted.Ssid.toStdString());
    output = RunNetsh({ "wlan", "connect", nameArgument, ssidArgument, interfaceArgument }, true, exitCode);
    if (exitCode != 0) {
        qCWarning(lcPlatformNetwork).noquote()
            << "netsh wlan connect" << QString::fromStdString(nameArgument) << QString::fromStdString(ssidArgument)
            << QString::fromStdString(interfaceArgument) << "...failed with code" << exitCode << "\n"
            << QString::fromStdString(output);
        return false;
    }
    for (int attempt = 0; attempt < connectPolls; ++attempt) {
        if (GetConnectedWirelessNetwork(info) == wanted.Ssid)
            return true;
        std::this_thread::sleep_for(connectPollInterval);
    }
    return false;
}

bool DisconnectWirelessNetwork(const InterfaceInfo& info, const WirelessNetworkInfo&)
{
    int exitCode = 0;
    const std::vector<std::string> arguments { "wlan", "disconnect", info.Name };
    const std::string output = RunNetsh(arguments, true, exitCode);
    if (exitCode != 0) {
        qCWarning(lcPlatformNetwork).noquote() << "netsh wlan disconnect" << QString::fromStdString(info.Name)
                                               << "failed with exit code:" << exitCode << "\n"
                                               << QString::fromStdString(output);
        return false;
    }
    return GetConnectedWirelessNetwork(info).isEmpty();
}

bool Ping(const std::string& target, std::string& result, const InterfaceInfo& source)
{
    in_addr destination {};
    if (!ReadIpv4(target, destination)) {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* answer = nullptr;
        if (::getaddrinfo(target.c_str(), nullptr, &hints, &answer) != 0 || !answer) {
            result = "Failed to resolve hostname";
            return false;
        }
        char text[INET_ADDRSTRLEN] = {};
        const bool readable = answer->ai_family == AF_INET
            && ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr, text, sizeof text)
            && ReadIpv4(text, destination);
        ::freeaddrinfo(answer);
        if (!readable) {
            result = "Invalid target IP address";
            return false;
        }
    }

    HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE || !icmp) {
        result = "Unable to open handle to send echo";
        return false;
    }
    char request[32] = "Packet Data";
    constexpr DWORD replySize = sizeof(ICMP_ECHO_REPLY) + sizeof request + 8;
    alignas(ICMP_ECHO_REPLY) unsigned char reply[replySize] = {};
    DWORD replies = 0;
    if (!source.IpAddress.empty()) {
        in_addr from {};
        if (!ReadIpv4(source.IpAddress, from)) {
            IcmpCloseHandle(icmp);
            result = "Invalid source IP address";
            return false;
        }
        replies = IcmpSendEcho2Ex(icmp, nullptr, nullptr, nullptr, from.s_addr, destination.s_addr, request,
                                  sizeof request, nullptr, reply, replySize, pingTimeoutMs);
    } else {
        replies
            = IcmpSendEcho(icmp, destination.s_addr, request, sizeof request, nullptr, reply, replySize, pingTimeoutMs);
    }
    const DWORD failure = GetLastError();
    IcmpCloseHandle(icmp);
    if (replies == 0) {
        result = "IcmpSendEcho error code: " + std::to_string(failure);
        return false;
    }
    ICMP_ECHO_REPLY echo {};
    std::memcpy(&echo, reply, sizeof echo);
    // An answer such as "destination unreachable" is a reply too, but not a success.
    if (echo.Status != IP_SUCCESS) {
        result = "IcmpSendEcho error code: " + std::to_string(echo.Status);
        return false;
    }
    in_addr from {};
    from.s_addr = echo.Address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from, text, sizeof text);
    result = std::string("Reply from ") + text + ": bytes=" + std::to_string(echo.DataSize)
        + " time=" + std::to_string(echo.RoundTripTime) + "ms TTL=" + std::to_string(unsigned(echo.Options.Ttl));
    return true;
}

QString GetWlanProfileName(const WirelessNetworkInfo& network)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(network.Ssid.toUtf8(), QCryptographicHash::Sha256).toHex().left(16))
        .toUpper();
}

QString BuildWlanProfileXml(const WirelessNetworkInfo& network)
{
    const QString encryption = EncryptionToText(network.Encryption);
    QString xml;
    auto line = [&xml](int depth, const QString& text) {
        xml += QString(depth, QLatin1Char('\t')) + text + QLatin1Char('\n');
    };
    auto element = [&line](int depth, const QString& name, const QString& value) {
        line(depth, QStringLiteral("<%1>%2</%1>").arg(name, value));
    };
    line(0, QStringLiteral("<?xml version=\"1.0\"?>"));
    line(0, QStringLiteral("<WLANProfile xmlns=\"%1\">").arg(QLatin1String(wlanNamespaceV1)));
    element(1, QStringLiteral("name"), GetWlanProfileName(network));
    line(1, QStringLiteral("<SSIDConfig>"));
    line(2, QStringLiteral("<SSID>"));
    element(3, QStringLiteral("hex"), QString::fromLatin1(network.Ssid.toUtf8().toHex().toUpper()));
    line(2, QStringLiteral("</SSID>"));
    element(2, QStringLiteral("nonBroadcast"), QStringLiteral("true"));
    line(1, QStringLiteral("</SSIDConfig>"));
    element(1, QStringLiteral("connectionType"), QStringLiteral("ESS"));
    element(1, QStringLiteral("connectionMode"), QStringLiteral("manual"));
    line(1, QStringLiteral("<MSM>"));
    line(2, QStringLiteral("<security>"));
    line(3, QStringLiteral("<authEncryption>"));
    element(4, QStringLiteral("authentication"), AuthenticationToText(network.Authentication));
    element(4, QStringLiteral("encryption"), encryption);
    element(4, QStringLiteral("useOneX"), QStringLiteral("false"));
    if (network.Authentication == std::int32_t(WirelessAuthentication::Wpa3Enterprise)
        || network.Authentication == std::int32_t(WirelessAuthentication::Wpa3Sae))
        line(4,
             QStringLiteral("<transitionMode xmlns=\"%1\">true</transitionMode>").arg(QLatin1String(wlanNamespaceV4)));
    line(3, QStringLiteral("</authEncryption>"));
    if (!network.Key.isEmpty()) {
        line(3, QStringLiteral("<sharedKey>"));
        element(4, QStringLiteral("keyType"),
                encryption == QLatin1String("WEP") ? QStringLiteral("networkKey") : QStringLiteral("passPhrase"));
        element(4, QStringLiteral("protected"), QStringLiteral("false"));
        element(4, QStringLiteral("keyMaterial"), EscapeXml(network.Key));
        line(3, QStringLiteral("</sharedKey>"));
    }
    line(2, QStringLiteral("</security>"));
    line(1, QStringLiteral("</MSM>"));
    line(0, QStringLiteral("</WLANProfile>"));
    return xml;
}

QString EscapeXml(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    escaped.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 32 && u != u'\t' && u != u'\n' && u != u'\r') || u == 127;
    });
    return escaped;
}

WirelessAuthentication AuthenticationFromText(const QString& text)
{
    if (text.toUpper() == QLatin1String("WPA3ENT192"))
        return WirelessAuthentication::Wpa3;
    return WirelessAuthentication(Read(authenticationTexts, text));
}

WirelessEncryption EncryptionFromText(const QString& text)
{
    return WirelessEncryption(Read(encryptionTexts, text));
}

QString AuthenticationToText(std::int32_t authentication)
{
    return Written(authenticationTexts, authentication);
}

QString EncryptionToText(std::int32_t encryption)
{
    return Written(encryptionTexts, encryption);
}

std::int32_t AuthenticationFromDot11(int algorithm)
{
    switch (algorithm) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 5;
    case 6:
        return 7;
    case 7:
        return 7;
    case 8:
        return 8;
    case 9:
        return 10;
    case 10:
        return 2;
    case 11:
        return 9;
    default:
        return 0;
    }
}

std::int32_t EncryptionFromDot11(int algorithm)
{
    switch (algorithm) {
    case 0:
        return 9;
    case 1:
        return 13;
    case 2:
        return 11;
    case 4:
        return 5;
    case 8:
        return 7;
    case 9:
        return 8;
    case 10:
        return 6;
    case 11:
        return 3;
    case 12:
        return 4;
    case 13:
        return 2;
    default:
        return 12;
    }
}

std::int32_t SignalFromQuality(unsigned quality)
{
    return std::int32_t(std::floor(double(quality) / 100.0 * 50.0 - 100.0));
}

} // namespace Common::Platform
