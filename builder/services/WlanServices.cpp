#include "builder/services/WlanServices.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcBuilderWlan, "builder.wlan")

constexpr DWORD clientVersion = 2;

// The WLAN library, loaded by name and left loaded.
template <class F>
F* Resolve(const char* name)
{
#ifdef _WIN32
    static QLibrary library(QStringLiteral("wlanapi"));
    return reinterpret_cast<F*>(library.resolve(name));
#else
    return reinterpret_cast<F*>(winapi::wlan::Resolve(name));
#endif
}

QString SsidText(const DOT11_SSID& ssid)
{
    const ULONG length = std::min<ULONG>(ssid.uSSIDLength, DOT11_SSID_MAX_LENGTH);
    return QString::fromUtf8(reinterpret_cast<const char*>(ssid.ucSSID), qsizetype(length));
}

// The functions every wrapper needs, and the client handle, closed on every path.
struct Client {
    decltype(WlanOpenHandle)* open = Resolve<decltype(WlanOpenHandle)>("WlanOpenHandle");
    decltype(WlanCloseHandle)* close = Resolve<decltype(WlanCloseHandle)>("WlanCloseHandle");
    decltype(WlanFreeMemory)* freeMemory = Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    decltype(WlanEnumInterfaces)* enumInterfaces = Resolve<decltype(WlanEnumInterfaces)>("WlanEnumInterfaces");
    HANDLE handle = nullptr;
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;

    bool resolved() const { return open && close && freeMemory && enumInterfaces; }
    DWORD start()
    {
        DWORD version = 0;
        return open(clientVersion, nullptr, &version, &handle);
    }
    ~Client()
    {
        if (interfaces)
            freeMemory(interfaces);
        if (handle)
            close(handle, nullptr);
    }
};

} // namespace

QString escapeXml(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    QString kept;
    kept.reserve(escaped.size());
    for (QChar c : escaped) {
        const char16_t unit = c.unicode();
        if (unit == 9 || unit == 10 || unit == 13 || (unit >= 32 && unit != 127))
            kept.append(c);
    }
    return kept;
}

void readWlanProfile(HANDLE client, const GUID& interfaceGuid, const QString& profileName, WifiDetails& details)
{
    auto* getProfile = Resolve<decltype(WlanGetProfile)>("WlanGetProfile");
    auto* freeMemory = Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    if (profileName.isEmpty() || !getProfile || !freeMemory)
        return;
    LPWSTR document = nullptr;
    // The image's profile carries the key as the user would type it, so it is read in clear.
    DWORD flags = WLAN_PROFILE_GET_PLAINTEXT_KEY;
    DWORD access = 0;
    if (getProfile(client, &interfaceGuid, profileName.toStdWString().c_str(), nullptr, &document, &flags, &access)
            != ERROR_SUCCESS
        || !document)
        return;
    details.ProfileName = profileName;
    QXmlStreamReader xml(QString::fromWCharArray(document));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("SSID") && details.SSID.isEmpty()) {
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("name")) {
                    details.SSID = xml.readElementText();
                    break;
                }
            }
        } else if (name == QLatin1String("keyMaterial") && details.Password.isEmpty()) {
            details.Password = xml.readElementText();
        } else if (name == QLatin1String("authentication") && details.Authentication == WifiAuthentication::Unknown) {
            details.Authentication = authenticationFromText(xml.readElementText());
        } else if (name == QLatin1String("encryption") && details.Encryption == WifiEncryption::Unknown) {
            details.Encryption = encryptionFromText(xml.readElementText());
        }
    }
    if (xml.hasError())
        qCDebug(lcBuilderWlan).noquote() << QStringLiteral("Failed parsing XML for wifi profile: ") + profileName
                + QStringLiteral(" - ") + xml.errorString();
    freeMemory(document);
}

QString queryConnectedSsid(HANDLE client, const GUID& interfaceGuid)
{
    auto* query = Resolve<decltype(WlanQueryInterface)>("WlanQueryInterface");
    auto* freeMemory = Resolve<decltype(WlanFreeMemory)>("WlanFreeMemory");
    if (!query || !freeMemory)
        return {};
    DWORD size = 0;
    PVOID data = nullptr;
    QString ssid;
    if (query(client, &interfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr)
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

QList<WifiDetails> scanWifiNetworks(std::chrono::milliseconds connectedWait, std::chrono::milliseconds idleWait)
{
    Client client;
    auto* scan = Resolve<decltype(WlanScan)>("WlanScan");
    auto* getNetworks = Resolve<decltype(WlanGetAvailableNetworkList)>("WlanGetAvailableNetworkList");
    if (!client.resolved() || !scan || !getNetworks) {
        qCDebug(lcBuilderWlan).noquote() << "Failed to resolve one or more wlanapi functions.";
        return {};
    }
    if (const DWORD code = client.start(); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan).noquote() << QStringLiteral("WlanOpenHandle failed with error code: %1").arg(code);
        return {};
    }
    if (const DWORD code = client.enumInterfaces(client.handle, nullptr, &client.interfaces); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan).noquote() << QStringLiteral("WlanEnumInterfaces failed with error code: %1").arg(code);
        return {};
    }
    QList<WifiDetails> result;
    QSet<QString> seen;
    for (DWORD i = 0; i < client.interfaces->dwNumberOfItems; ++i) {
        const WLAN_INTERFACE_INFO& nic = client.interfaces->InterfaceInfo[i];
        if (const DWORD code = scan(client.handle, &nic.InterfaceGuid, nullptr, nullptr, nullptr);
            code != ERROR_SUCCESS)
            qCDebug(lcBuilderWlan).noquote() << QStringLiteral("WlanScan failed with error code: %1").arg(code);
        const bool connected = nic.isState == wlan_interface_state_connected;
        // The scan runs in the background; the list is fresh only after a while.
        std::this_thread::sleep_for(connected ? connectedWait : idleWait);
        const QString currentSsid = connected ? queryConnectedSsid(client.handle, nic.InterfaceGuid) : QString();
        PWLAN_AVAILABLE_NETWORK_LIST networks = nullptr;
        if (const DWORD code = getNetworks(client.handle, &nic.InterfaceGuid, 0, nullptr, &networks);
            code != ERROR_SUCCESS) {
            qCDebug(lcBuilderWlan).noquote()
                << QStringLiteral("WlanGetAvailableNetworkList failed with error code: %1").arg(code);
            continue;
        }
        for (DWORD n = 0; n < networks->dwNumberOfItems; ++n) {
            const WLAN_AVAILABLE_NETWORK& available = networks->Network[n];
            const QString ssid = SsidText(available.dot11Ssid);
            if (ssid.isEmpty() || seen.contains(ssid))
                continue;
            seen.insert(ssid);
            WifiDetails network;
            network.SSID = ssid;
            network.IsCurrentConnection = ssid == currentSsid;
            network.Authentication = authenticationFromDot11(available.dot11DefaultAuthAlgorithm);
            network.Encryption = encryptionFromDot11(available.dot11DefaultCipherAlgorithm);
            network.SignalStrength = qint32(std::floor(double(available.wlanSignalQuality) / 100.0 * 50.0 - 100.0));
            // A stored profile completes the network, its key included: the wizard asks
            // only for what no profile holds.
            readWlanProfile(client.handle, nic.InterfaceGuid, QString::fromWCharArray(available.strProfileName),
                            network);
            result.append(network);
        }
        client.freeMemory(networks);
    }
    return result;
}

WifiDetails getWifiProfile(const QString& profileName)
{
    Client client;
    auto* getProfileList = Resolve<decltype(WlanGetProfileList)>("WlanGetProfileList");
    if (!client.resolved() || !getProfileList || !Resolve<decltype(WlanGetProfile)>("WlanGetProfile")) {
        qCDebug(lcBuilderWlan) << "Unable to resolve one or more wlanapi functions";
        return {};
    }
    if (const DWORD code = client.start(); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan) << "wlan failed to open handle:" << code;
        return {};
    }
    if (const DWORD code = client.enumInterfaces(client.handle, nullptr, &client.interfaces); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan) << "wlan failed to enumerate interfaces:" << code;
        return {};
    }
    WifiDetails details;
    for (DWORD i = 0; i < client.interfaces->dwNumberOfItems && !details.isValid(); ++i) {
        const GUID& guid = client.interfaces->InterfaceInfo[i].InterfaceGuid;
        PWLAN_PROFILE_INFO_LIST profiles = nullptr;
        if (getProfileList(client.handle, &guid, nullptr, &profiles) != ERROR_SUCCESS || !profiles)
            continue;
        for (DWORD p = 0; p < profiles->dwNumberOfItems; ++p) {
            if (QString::fromWCharArray(profiles->ProfileInfo[p].strProfileName) == profileName) {
                readWlanProfile(client.handle, guid, profileName, details);
                break;
            }
        }
        client.freeMemory(profiles);
    }
    return details;
}

QString getConnectedNetworkName()
{
    Client client;
    auto* query = Resolve<decltype(WlanQueryInterface)>("WlanQueryInterface");
    if (!client.resolved() || !query) {
        qCDebug(lcBuilderWlan) << "Unable to resolve one or more wlanapi functions";
        return {};
    }
    if (const DWORD code = client.start(); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan) << "wlan failed to open handle:" << code;
        return {};
    }
    if (const DWORD code = client.enumInterfaces(client.handle, nullptr, &client.interfaces); code != ERROR_SUCCESS) {
        qCDebug(lcBuilderWlan) << "wlan failed to enumerate interfaces:" << code;
        return {};
    }
    for (DWORD i = 0; i < client.interfaces->dwNumberOfItems; ++i) {
        const WLAN_INTERFACE_INFO& nic = client.interfaces->InterfaceInfo[i];
        if (nic.isState != wlan_interface_state_connected)
            continue;
        // getWifiProfile finds profiles by name, and a profile may be named otherwise
        // than its SSID.
        DWORD size = 0;
        PVOID data = nullptr;
        QString name;
        if (query(client.handle, &nic.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size, &data,
                  nullptr)
                == ERROR_SUCCESS
            && data && size >= sizeof(WLAN_CONNECTION_ATTRIBUTES)) {
            const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
            if (attributes->isState == wlan_interface_state_connected) {
                name = QString::fromWCharArray(attributes->strProfileName);
                if (name.isEmpty())
                    name = SsidText(attributes->wlanAssociationAttributes.dot11Ssid);
            }
        }
        if (data)
            client.freeMemory(data);
        if (!name.isEmpty())
            return name;
    }
    return {};
}
