#include "common/Utils/Network.h"

#include "common/Platform/Windows/Network.h"
#include "common/Utils/String.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QSysInfo>
#include <QTimer>

#ifndef _WIN32
#include "winapi/net/IpHelper.h"
#include "winapi/trust/RootStore.h"

#include <netinet/in.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcUtilsNetwork, "utils.network")

namespace Common::Utils::Network {

namespace {

// What the interface walk needs of one interface Qt knows.
struct InterfaceView {
    QString systemName;
    QString humanReadableName;
    int index = 0;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool up = false;
    bool running = false;
    QString hardwareAddress;
    QList<QPair<QString, QString>> entries; // address, netmask
};

#ifdef _WIN32
std::vector<InterfaceView> AllInterfaces()
{
    std::vector<InterfaceView> views;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        InterfaceView view;
        view.systemName = nic.name();
        view.humanReadableName = nic.humanReadableName();
        view.index = nic.index();
        view.type = nic.type();
        view.up = nic.flags().testFlag(QNetworkInterface::IsUp);
        view.running = nic.flags().testFlag(QNetworkInterface::IsRunning);
        view.hardwareAddress = nic.hardwareAddress();
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            view.entries.append({ entry.ip().toString(), entry.netmask().toString() });
        views.push_back(view);
    }
    return views;
}
#else
// Qt's interface list on Windows is the IP Helper adapter list; read the same list
// here, so names, indexes and adapter details agree with GatherInterfaceInfo.
QNetworkInterface::InterfaceType TypeOf(DWORD ifType)
{
    switch (ifType) {
    case IF_TYPE_ETHERNET_CSMACD:
        return QNetworkInterface::Ethernet;
    case IF_TYPE_IEEE80211:
        return QNetworkInterface::Wifi;
    case IF_TYPE_SOFTWARE_LOOPBACK:
        return QNetworkInterface::Loopback;
    case IF_TYPE_PPP:
        return QNetworkInterface::Ppp;
    case IF_TYPE_TUNNEL:
        return QNetworkInterface::Virtual;
    default:
        return QNetworkInterface::Unknown;
    }
}

QHostAddress AddressOf(const SOCKET_ADDRESS& address)
{
    return address.lpSockaddr ? QHostAddress(address.lpSockaddr) : QHostAddress();
}

QString MaskOf(const QHostAddress& address, int prefix)
{
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    QNetworkAddressEntry entry;
    entry.setIp(address);
    entry.setPrefixLength(std::min(prefix, v4 ? 32 : 128));
    return entry.netmask().toString();
}

std::vector<InterfaceView> AllInterfaces()
{
    std::vector<InterfaceView> views;
    ULONG size = 0;
    std::unique_ptr<std::byte[]> buffer;
    ULONG status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, nullptr, &size);
    while (status == ERROR_BUFFER_OVERFLOW) {
        buffer = std::make_unique<std::byte[]>(size);
        status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                      reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size);
    }
    if (status != ERROR_SUCCESS)
        return views;
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()); adapter; adapter = adapter->Next) {
        InterfaceView view;
        view.systemName = QString::fromUtf8(adapter->AdapterName);
        view.humanReadableName = QString::fromWCharArray(adapter->FriendlyName);
        view.index = int(adapter->IfIndex);
        view.type = TypeOf(adapter->IfType);
        // An adapter that is enabled but has no link reports its lower layer down.
        view.up = adapter->OperStatus == IfOperStatusUp || adapter->OperStatus == IfOperStatusLowerLayerDown;
        view.running = adapter->OperStatus == IfOperStatusUp;
        QStringList pairs;
        for (ULONG i = 0; i < adapter->PhysicalAddressLength; ++i)
            pairs << QStringLiteral("%1").arg(adapter->PhysicalAddress[i], 2, 16, QLatin1Char('0')).toUpper();
        view.hardwareAddress = pairs.join(QLatin1Char(':'));
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const QHostAddress address = AddressOf(unicast->Address);
            if (!address.isNull())
                view.entries.append({ address.toString(), MaskOf(address, unicast->OnLinkPrefixLength) });
        }
        views.push_back(view);
    }
    return views;
}
#endif

bool IsIpv4(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// TLS failures that an installation with its own or an outdated certificate gives;
// every other kind still ends the request.
bool IsIgnorable(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::HostNameMismatch:
    case QSslError::CertificateUntrusted:
    case QSslError::SelfSignedCertificate:
    case QSslError::CertificateExpired:
        return true;
    default:
        return false;
    }
}

// The time-out and trusted roots every synchronous request gets.
QNetworkRequest Prepared(QNetworkRequest request)
{
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(DefaultTransferTimeoutMs);
#ifndef _WIN32
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(winapi::RootStore::Certificates());
        request.setSslConfiguration(tls);
    }
#endif
    return request;
}

// Logs Qt's text of every TLS failure and, without validation, lets the ignorable ones
// through.
void WatchTls(QNetworkReply* reply, bool validateCertificates)
{
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply,
        [reply, validateCertificates](const QList<QSslError>& errors) {
            QList<QSslError> ignored;
            QStringList ignoredTexts;
            QStringList refusedTexts;
            for (const QSslError& error : errors) {
                if (!validateCertificates && IsIgnorable(error)) {
                    ignored << error;
                    ignoredTexts << error.errorString();
                } else {
                    refusedTexts << error.errorString();
                }
            }
            if (!refusedTexts.isEmpty()) {
                qCWarning(lcUtilsNetwork).noquote()
                    << "TLS peer" << reply->url().host() << "refused:" << refusedTexts.join(QStringLiteral("; "));
                return;
            }
            if (ignored.isEmpty())
                return;
            qCWarning(lcUtilsNetwork) << "Certificate validation is off; ignoring for" << reply->url().host() << ":"
                                      << ignoredTexts.join(QStringLiteral("; "));
            reply->ignoreSslErrors(ignored);
        },
        Qt::DirectConnection);
}

QNetworkReply* Send(QNetworkRequest request, bool validateCertificates,
                    const std::function<QNetworkReply*(QNetworkAccessManager&, const QNetworkRequest&)>& issue)
{
    request = Prepared(request);
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = issue(*manager, request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    WatchTls(reply, validateCertificates);
    if (!reply->isFinished())
        loop.exec();
    reply->setParent(nullptr);
    return reply;
}

// The eraser's TLS set-up and certificate handling around the shared bounded request.
BoundedReply SendBoundedPrepared(const QNetworkRequest& request, bool validateCertificates, const ReplyBounds& bounds,
                                 const Trust::IssueRequest& issue)
{
    return Trust::SendBounded(Prepared(request), bounds, issue, [validateCertificates](QNetworkReply* reply) {
        WatchTls(reply, validateCertificates);
    });
}

} // namespace

void EstablishHttpProxy(const QString& host, int port, const QString& user, const QString& password)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port), user, password));
    qCInfo(lcUtilsNetwork) << "Network proxy established";
}

void RelinquishHttpProxy()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    qCInfo(lcUtilsNetwork) << "Network proxy relinquished";
}

bool IsHttpProxyEstablished()
{
    return QNetworkProxy::applicationProxy().type() != QNetworkProxy::NoProxy;
}

QString GetHostName()
{
    return QSysInfo::machineHostName();
}

bool IsValidIpv4Address(const QString& text)
{
    return IsIpv4(text);
}

bool IsValidIpAddress(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text))
        return false;
    return address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol;
}

QString GetLocalIpAddress()
{
    for (const InterfaceInfo& info : GetInterfaces(true, false)) {
        if (!info.IsUp || info.Gateway == "0.0.0.0")
            continue;
        const QHostAddress address(QString::fromStdString(info.IpAddress));
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        return QString::fromStdString(info.IpAddress);
    }
    return {};
}

QList<InterfaceInfo> GetInterfaces(bool requireAddress, bool requireConnected)
{
    static const QRegularExpression macPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Fa-f0-9]{2}(:|$)){6}")));
    QList<InterfaceInfo> result;
    for (const InterfaceView& nic : AllInterfaces()) {
        if (nic.type != QNetworkInterface::Ethernet && nic.type != QNetworkInterface::Wifi)
            continue;
        InterfaceInfo info;
        info.Name = nic.humanReadableName.toStdString();
        info.Index = nic.index;
        if (Common::Utils::String::ContainsIgnoreCase(info.Name, "Bluetooth"))
            continue;
        const bool ethernet = nic.type == QNetworkInterface::Ethernet;
        info.Kind = ethernet ? KindEthernet : KindWifi;
        info.IsUp = ethernet ? nic.up && nic.running : nic.up;
        if (macPattern.match(nic.hardwareAddress).hasMatch())
            info.MacAddress = nic.hardwareAddress.toStdString();
        for (const auto& [ip, mask] : nic.entries) {
            if (!IsIpv4(ip))
                continue;
            info.IpAddress = ip.toStdString();
            if (QHostAddress parsed; parsed.setAddress(mask))
                info.SubnetMask = mask.toStdString();
        }
        if ((requireAddress && info.IpAddress.empty()) || (requireConnected && !info.IsUp))
            continue;
        Common::Platform::GatherInterfaceInfo(info);
        if (requireConnected && info.Gateway == "0.0.0.0")
            continue;
        result.append(info);
    }
    return result;
}

QList<InterfaceInfo> GetWirelessInterfaces(bool requireAddress, bool requireUp)
{
    QList<InterfaceInfo> result;
    for (const InterfaceInfo& info : GetInterfaces(requireAddress, false))
        if (info.Kind == KindWifi && (!requireUp || info.IsUp))
            result.append(info);
    return result;
}

bool IsWirelessInterface(const QString& name)
{
    for (const InterfaceView& nic : AllInterfaces()) {
        const bool wifi = nic.type == QNetworkInterface::Wifi;
        if (nic.systemName == name) {
            if (wifi)
                return true;
        } else if (nic.humanReadableName == name && wifi) {
            return true;
        }
    }
    return false;
}

bool PingAddress(const std::string& target, std::string& error)
{
    if (target.empty()) {
        error = "IP address not set.";
        return false;
    }
    return Common::Platform::Ping(target, error, InterfaceInfo {});
}

bool PingFromInterface(const std::string& interfaceName, const std::string& target, std::string& error)
{
    if (interfaceName.empty()) {
        error = "Interface not set.";
        return false;
    }
    if (target.empty()) {
        error = "IP address not set.";
        return false;
    }
    const InterfaceInfo* source = nullptr;
    const QList<InterfaceInfo> interfaces = GetInterfaces(true, false);
    for (const InterfaceInfo& info : interfaces)
        if (info.Name == interfaceName)
            source = &info;
    if (!source) {
        error = "Interface not found.";
        return false;
    }
    return Common::Platform::Ping(target, error, *source);
}

QNetworkReply* SendRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                           const QByteArray& body)
{
    return Send(request, validateCertificates,
                [&verb, &body](QNetworkAccessManager& manager, const QNetworkRequest& r) {
                    return manager.sendCustomRequest(r, verb, body);
                });
}

QNetworkReply* SendMultipartRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                                    QHttpMultiPart* body)
{
    return Send(request, validateCertificates, [&verb, body](QNetworkAccessManager& manager, const QNetworkRequest& r) {
        return manager.sendCustomRequest(r, verb, body);
    });
}

BoundedReply SendBoundedRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                                const QByteArray& body, const ReplyBounds& bounds)
{
    return SendBoundedPrepared(request, validateCertificates, bounds,
                               [&verb, &body](QNetworkAccessManager& manager, const QNetworkRequest& r) {
                                   return manager.sendCustomRequest(r, verb, body);
                               });
}

BoundedReply SendBoundedMultipartRequest(const QNetworkRequest& request, const QByteArray& verb,
                                         bool validateCertificates, QHttpMultiPart* body, const ReplyBounds& bounds)
{
    return SendBoundedPrepared(request, validateCertificates, bounds,
                               [&verb, body](QNetworkAccessManager& manager, const QNetworkRequest& r) {
                                   return manager.sendCustomRequest(r, verb, body);
                               });
}

} // namespace Common::Utils::Network
