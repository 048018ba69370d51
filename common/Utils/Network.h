#pragma once

#include "common/Trust/BoundedRequest.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <string>

class QHttpMultiPart;
class QNetworkRequest;

Q_DECLARE_LOGGING_CATEGORY(lcUtilsNetwork)

// The eraser's network helpers above the raw Windows calls: the application-wide
// proxy, the computer's interfaces, ping and the synchronous HTTP request.
namespace Common::Utils::Network {

// One wired or wireless interface; the adapter details come from the Windows adapter
// list (Common::Platform::GatherInterfaceInfo).
struct InterfaceInfo {
    std::string Name;
    std::string Description;
    std::string AdapterName;
    int Index = -1;
    std::string IpAddress;
    std::string SubnetMask;
    bool DhcpEnabled = true;
    std::string Gateway;
    std::string MacAddress;
    int Kind = 0; // 1 wired Ethernet, 2 Wi-Fi
    bool IsUp = false;
};

constexpr int KindEthernet = 1;
constexpr int KindWifi = 2;

// The bounded request's limits and reply are the shared ones.
using Trust::BoundedReply;
using Trust::DefaultDeadlineMs;
using Trust::DefaultMaxReplyBytes;
using Trust::DefaultTransferTimeoutMs;
using Trust::IsSameOrigin;
using Trust::ReplyBounds;

void EstablishHttpProxy(const QString& host, int port, const QString& user, const QString& password);
void RelinquishHttpProxy();
bool IsHttpProxyEstablished();

QString GetHostName();
bool IsValidIpv4Address(const QString& text);
bool IsValidIpAddress(const QString& text);
// The IPv4 address of the first interface that is up, has a usable gateway and is
// neither loopback nor link-local; empty when there is none.
QString GetLocalIpAddress();

// The Ethernet and Wi-Fi interfaces, Bluetooth ones left out. requireConnected also
// leaves out interfaces without a link and those whose gateway is "0.0.0.0".
QList<InterfaceInfo> GetInterfaces(bool requireAddress, bool requireConnected);
QList<InterfaceInfo> GetWirelessInterfaces(bool requireAddress, bool requireUp);
bool IsWirelessInterface(const QString& name);

// True on an echo reply; otherwise false with the reason in error.
bool PingAddress(const std::string& target, std::string& error);
bool PingFromInterface(const std::string& interfaceName, const std::string& target, std::string& error);

// Performs the request on the calling thread, processing its events meanwhile, and
// gives the finished reply, which the caller owns. Every failure (network, TLS, HTTP
// status) is carried by the reply. Without certificate validation only host-name
// mismatch, untrusted, self-signed and expired certificates are let through.
QNetworkReply* SendRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                           const QByteArray& body = {});
// The same with a multipart body, which stays the caller's.
QNetworkReply* SendMultipartRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                                    QHttpMultiPart* body);

// Like SendRequest, but the reply is read here against bounds and redirects are
// followed only to the request's own scheme, host and port.
BoundedReply SendBoundedRequest(const QNetworkRequest& request, const QByteArray& verb, bool validateCertificates,
                                const QByteArray& body, const ReplyBounds& bounds);
BoundedReply SendBoundedMultipartRequest(const QNetworkRequest& request, const QByteArray& verb,
                                         bool validateCertificates, QHttpMultiPart* body, const ReplyBounds& bounds);

} // namespace Common::Utils::Network
