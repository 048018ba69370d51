#include "common/Trust/BoundedRequestRelay.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <array>

#include <unistd.h>

namespace Common::Trust {

namespace {

// What the relay takes from the peer at a time, and the most it holds for the request's
// side unsent before it stops reading: the rest waits in the peer's socket.
constexpr qint64 RelayChunkBytes = 64 * 1024;
constexpr qint64 RelayBacklogBytes = 256 * 1024;
// A SOCKS 5 greeting or connect request is a few dozen bytes; a name takes at most 255.
constexpr qsizetype MaxHandshakeBytes = 1024;
// A request opens a few connections to its peer; others that reach the port are not held.
constexpr std::size_t MaxLinks = 32;
// Clients that have not yet shown the relay's credentials hold places of their own; a
// newcomer waits for one of them to authenticate, end or pass its deadline, so that none of
// the request's own connections ever gives way to one that has not shown them.
constexpr std::size_t MaxUnauthenticatedLinks = 32;
// This process's connections that may wait for a place; past that a newcomer is refused.
constexpr std::size_t MaxWaitingClients = 1024;
// The most of a proxy's status line a failure repeats.
constexpr qsizetype ShownStatusChars = 80;
// The random bytes of the relay's SOCKS 5 user name and of its password.
constexpr std::size_t RelaySecretBytes = 16;

constexpr char SocksVersion = 0x05;
constexpr char SocksUserPassword = 0x02;
constexpr char SocksNoAcceptableMethod = char(0xFF);
constexpr char SocksConnect = 0x01;
constexpr char SocksIpv4 = 0x01;
constexpr char SocksName = 0x03;
constexpr char SocksIpv6 = 0x04;
// The user name and password exchange has a version and answers of its own.
constexpr char SocksAuthVersion = 0x01;
constexpr char SocksAuthAccepted = 0x00;
constexpr char SocksAuthRejected = 0x01;

// The SOCKS 5 reply codes, chosen so that the request reports a failed connection to its
// peer as it would without the relay.
char SocksReplyFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 0x05;
    case QAbstractSocket::HostNotFoundError:
        return 0x04;
    case QAbstractSocket::NetworkError:
        return 0x03;
    case QAbstractSocket::SocketTimeoutError:
        return 0x06;
    default:
        return 0x01;
    }
}

QByteArray SocksReply(char code)
{
    // Version, code, reserved, an IPv4 address 0.0.0.0 and port 0 as the bound address.
    QByteArray reply(10, '\0');
    reply[0] = SocksVersion;
    reply[1] = code;
    reply[3] = SocksIpv4;
    return reply;
}

int DefaultPortOf(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

QByteArray RelaySecret()
{
    std::array<quint32, RelaySecretBytes / sizeof(quint32)> words {};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), RelaySecretBytes).toHex();
}

// A proxy's status line as printable text of bounded length, for a failure's message.
QString ShownStatusLine(const QByteArray& line)
{
    QString shown;
    for (const char c : line.left(ShownStatusChars))
        shown += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    return shown;
}

// host:port as a CONNECT request and a message name it.
QString Authority(const QString& host, quint16 port)
{
    return (host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host) + u':' + QString::number(port);
}

// Takes as long however much of a guess is right.
bool SameSecret(const QByteArray& given, const QByteArray& secret)
{
    if (given.size() != secret.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

} // namespace

struct BoundedRequestRelay::Link {
    // Tunnelling: the proxy the request would have used is asked for a tunnel to the peer.
    enum class State { Greeting, Authentication, Request, Connecting, Tunnelling, Piping, Closed };
    State state = State::Greeting;
    QTcpSocket* client = nullptr; // the request's side
    QTcpSocket* peer = nullptr;
    // The request's bytes not yet passed on: the handshake, or what came before the peer answered.
    QByteArray pending;
    bool peerEnded = false;
    // Until then the client is to have shown the relay's user name and password.
    QDeadlineTimer handshakeEnds;
    // The peer asked for, as host:port, and the proxy's answer so far when tunnelling.
    QString target;
    QByteArray tunnelAnswer;

    bool Unauthenticated() const { return state == State::Greeting || state == State::Authentication; }
};

BoundedRequestRelay::BoundedRequestRelay(const QUrl& origin, qint64 maxBytes,
                                         std::chrono::milliseconds handshakeDeadline)
    : m_origin(origin)
    , m_maxBytes(maxBytes)
    , m_handshakeDeadline(handshakeDeadline)
    , m_upstream(QNetworkProxy::NoProxy)
    , m_user(RelaySecret())
    , m_password(RelaySecret())
{
    // The proxy the request's manager would have chosen itself.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(origin));
    if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy
        && proxies.first().type() != QNetworkProxy::DefaultProxy && !proxies.first().hostName().isEmpty())
        m_upstream = proxies.first();
    m_handshakeSweep.setSingleShot(true);
    m_handshakeSweep.setTimerType(Qt::PreciseTimer);
    connect(&m_handshakeSweep, &QTimer::timeout, this, &BoundedRequestRelay::SweepHandshakes);
}

BoundedRequestRelay::~BoundedRequestRelay()
{
    CloseAll();
}

bool BoundedRequestRelay::Start()
{
    // Called on the listener's thread; the relay outlives it, its destructor ends it.
    return m_listener.Listen(
        [this] {
            QMetaObject::invokeMethod(this, &BoundedRequestRelay::OnConnection, Qt::QueuedConnection);
        },
        &m_startFailure);
}

QNetworkProxy BoundedRequestRelay::Proxy() const
{
    const QString host = QHostAddress(QHostAddress::LocalHost).toString();
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, host, m_listener.Port(), QString::fromLatin1(m_user),
                        QString::fromLatin1(m_password));
    // Asked for the request's host by its name, the relay tells it from any other and looks
    // it up as the request would have, or leaves that to the proxy it leads through.
    proxy.setCapabilities(QNetworkProxy::TunnelingCapability | QNetworkProxy::HostNameLookupCapability);
    return proxy;
}

void BoundedRequestRelay::OnConnection()
{
    // Refused and ended clients hold no place.
    std::erase_if(m_links, [this](const std::unique_ptr<Link>& link) {
        if (link->state != Link::State::Closed || link->client->state() != QAbstractSocket::UnconnectedState)
            return false;
        Close(link.get());
        link->client->deleteLater();
        link->peer->deleteLater();
        return true;
    });
    for (const int descriptor : m_listener.TakeAccepted()) {
        if (m_exceeded || m_waiting.size() >= MaxWaitingClients)
            ::close(descriptor);
        else
            m_waiting.push_back(descriptor);
    }
    const auto unauthenticated = [](const std::unique_ptr<Link>& link) {
        return link->Unauthenticated();
    };
    while (!m_waiting.empty()
           && std::size_t(std::count_if(m_links.begin(), m_links.end(), unauthenticated)) < MaxUnauthenticatedLinks) {
        const int descriptor = m_waiting.front();
        m_waiting.pop_front();
        Admit(descriptor);
    }
    ArmHandshakeSweep();
}

void BoundedRequestRelay::OfferPlaces()
{
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &BoundedRequestRelay::OnConnection, Qt::QueuedConnection);
}

void BoundedRequestRelay::Admit(int descriptor)
{
    auto* client = new QTcpSocket(this);
    client->setProxy(QNetworkProxy::NoProxy);
    if (!client->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete client;
        return;
    }
    auto owned = std::make_unique<Link>();
    Link* link = owned.get();
    m_links.push_back(std::move(owned));
    link->client = client;
    link->handshakeEnds = QDeadlineTimer(m_handshakeDeadline);
    link->peer = new QTcpSocket(this);
    link->peer->setProxy(QNetworkProxy::NoProxy);
    link->peer->setReadBufferSize(RelayChunkBytes);
    connect(client, &QTcpSocket::readyRead, this, [this, link] {
        OnClientData(link);
    });
    connect(client, &QTcpSocket::bytesWritten, this, [this, link] {
        Pump(link);
    });
    connect(client, &QTcpSocket::disconnected, this, [this, link] {
        Close(link);
    });
    connect(link->peer, &QTcpSocket::connected, this, [this, link] {
        OnPeerConnected(link);
    });
    connect(link->peer, &QTcpSocket::readyRead, this, [this, link] {
        Pump(link);
    });
    connect(link->peer, &QTcpSocket::disconnected, this, [this, link] {
        link->peerEnded = true;
        Pump(link);
    });
    connect(link->peer, &QAbstractSocket::errorOccurred, this, [this, link] {
        OnPeerError(link);
    });
    OnClientData(link);
}

void BoundedRequestRelay::SweepHandshakes()
{
    for (const auto& link : m_links) {
        if (!link->Unauthenticated() || !link->handshakeEnds.hasExpired())
            continue;
        // What came in time and waits unread counts: the relay's own lag is no client's.
        if (link->client->bytesAvailable() == 0)
            link->client->waitForReadyRead(0);
        if (link->Unauthenticated())
            Drop(link.get());
    }
    ArmHandshakeSweep();
}

void BoundedRequestRelay::ArmHandshakeSweep()
{
    qint64 next = -1;
    for (const auto& link : m_links) {
        if (link->Unauthenticated()) {
            const qint64 remaining = link->handshakeEnds.remainingTime();
            next = next < 0 ? remaining : std::min(next, remaining);
        }
    }
    if (next < 0)
        m_handshakeSweep.stop();
    else
        m_handshakeSweep.start(std::chrono::milliseconds(next));
}

void BoundedRequestRelay::Drop(Link* link)
{
    Close(link);
    link->client->abort();
}

bool BoundedRequestRelay::HasRoomForAuthenticated() const
{
    return std::size_t(std::count_if(m_links.begin(), m_links.end(),
                                     [](const std::unique_ptr<Link>& link) {
                                         return !link->Unauthenticated() && link->state != Link::State::Closed;
                                     }))
        < MaxLinks;
}

void BoundedRequestRelay::OnClientData(Link* link)
{
    const QByteArray data = link->client->readAll();
    switch (link->state) {
    case Link::State::Piping:
        link->peer->write(data);
        return;
    case Link::State::Connecting:
    case Link::State::Tunnelling:
        link->pending += data;
        return;
    case Link::State::Closed:
        return;
    case Link::State::Greeting:
    case Link::State::Authentication:
    case Link::State::Request:
        break;
    }
    link->pending += data;
    for (;;) {
        if (link->pending.size() > MaxHandshakeBytes) {
            Refuse(link, {});
            return;
        }
        const SocksStage stage = link->state == Link::State::Greeting ? SocksStage::Greeting
            : link->state == Link::State::Authentication              ? SocksStage::Authentication
                                                                      : SocksStage::Request;
        const SocksStep step = ReadSocks(link->pending, stage, m_user, m_password);
        link->pending.remove(0, step.used);
        switch (step.kind) {
        case SocksStep::Kind::More:
            return;
        case SocksStep::Kind::Greeting:
            link->client->write(step.reply);
            link->state = Link::State::Authentication;
            break;
        case SocksStep::Kind::Authenticated:
            if (!HasRoomForAuthenticated()) {
                Refuse(link, {});
                return;
            }
            link->client->write(step.reply);
            link->state = Link::State::Request;
            OfferPlaces();
            break;
        case SocksStep::Kind::Refuse:
            Refuse(link, step.reply);
            return;
        case SocksStep::Kind::Connect:
            // The relay is no proxy for anyone else on this computer.
            if (IsOwnPeer(step.host, step.port))
                ConnectPeer(link, step.host, step.port);
            else
                Refuse(link, SocksReply(0x02));
            return;
        }
    }
}

bool BoundedRequestRelay::IsOwnPeer(const QString& host, quint16 port) const
{
    if (port != DefaultPortOf(m_origin))
        return false;
    const QHostAddress ownAddress(m_origin.host());
    if (!ownAddress.isNull())
        return QHostAddress(host) == ownAddress;
    return host.compare(m_origin.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0;
}

void BoundedRequestRelay::Refuse(Link* link, const QByteArray& reply)
{
    if (link->Unauthenticated())
        OfferPlaces();
    link->state = Link::State::Closed;
    if (!reply.isEmpty())
        link->client->write(reply);
    link->client->disconnectFromHost();
}

BoundedRequestRelay::SocksStep BoundedRequestRelay::ReadSocks(const QByteArray& bytes, SocksStage stage,
                                                              const QByteArray& user, const QByteArray& password)
{
    SocksStep step;
    if (bytes.isEmpty())
        return step;
    if (bytes[0] != (stage == SocksStage::Authentication ? SocksAuthVersion : SocksVersion)) {
        step.kind = SocksStep::Kind::Refuse;
        return step;
    }
    if (stage == SocksStage::Greeting) {
        if (bytes.size() < 2)
            return step;
        const qsizetype methods = static_cast<unsigned char>(bytes[1]);
        if (bytes.size() < 2 + methods)
            return step;
        step.used = 2 + methods;
        const bool offered = bytes.mid(2, methods).contains(SocksUserPassword);
        step.kind = offered ? SocksStep::Kind::Greeting : SocksStep::Kind::Refuse;
        step.reply = QByteArray(1, SocksVersion) + (offered ? SocksUserPassword : SocksNoAcceptableMethod);
        return step;
    }
    if (stage == SocksStage::Authentication) {
        if (bytes.size() < 2)
            return step;
        const qsizetype userBytes = static_cast<unsigned char>(bytes[1]);
        if (bytes.size() < 3 + userBytes)
            return step;
        const qsizetype passwordBytes = static_cast<unsigned char>(bytes[2 + userBytes]);
        const qsizetype total = 3 + userBytes + passwordBytes;
        if (bytes.size() < total)
            return step;
        step.used = total;
        // Both are compared whole: the time taken tells nothing of which one was wrong.
        const bool userRight = SameSecret(bytes.mid(2, userBytes), user);
        const bool passwordRight = SameSecret(bytes.mid(3 + userBytes, passwordBytes), password);
        const bool accepted = !user.isEmpty() && !password.isEmpty() && userRight && passwordRight;
        step.kind = accepted ? SocksStep::Kind::Authenticated : SocksStep::Kind::Refuse;
        step.reply = QByteArray(1, SocksAuthVersion) + (accepted ? SocksAuthAccepted : SocksAuthRejected);
        return step;
    }
    if (bytes.size() < 5)
        return step;
    qsizetype addressBytes = 0;
    switch (bytes[3]) {
    case SocksIpv4:
        addressBytes = 4;
        break;
    case SocksIpv6:
        addressBytes = 16;
        break;
    case SocksName:
        addressBytes = 1 + static_cast<unsigned char>(bytes[4]);
        break;
    default:
        step.kind = SocksStep::Kind::Refuse;
        step.reply = SocksReply(0x08); // address type not supported
        return step;
    }
    const qsizetype total = 4 + addressBytes + 2;
    if (bytes.size() < total)
        return step;
    step.used = total;
    if (bytes[1] != SocksConnect) {
        step.kind = SocksStep::Kind::Refuse;
        step.reply = SocksReply(0x07); // command not supported
        return step;
    }
    const char* address = bytes.constData() + 4;
    if (bytes[3] == SocksIpv4)
        step.host = QHostAddress(qFromBigEndian<quint32>(address)).toString();
    else if (bytes[3] == SocksIpv6)
        step.host = QHostAddress(reinterpret_cast<const quint8*>(address)).toString();
    else
        step.host = QString::fromLatin1(address + 1, addressBytes - 1);
    step.port = qFromBigEndian<quint16>(bytes.constData() + 4 + addressBytes);
    step.kind = SocksStep::Kind::Connect;
    return step;
}

void BoundedRequestRelay::ConnectPeer(Link* link, const QString& host, quint16 port)
{
    m_ledOn = true;
    link->state = Link::State::Connecting;
    link->target = Authority(host, port);
    if (!ThroughUpstream()) {
        link->peer->connectToHost(host, port);
        return;
    }
    // A SOCKS 5 proxy answers in a few bytes of fixed form, which Qt reads itself; an HTTP
    // proxy's answer has headers, which the relay reads and counts.
    if (m_upstream.type() == QNetworkProxy::Socks5Proxy) {
        link->peer->setProxy(m_upstream);
        link->peer->connectToHost(host, port);
        return;
    }
    link->peer->connectToHost(m_upstream.hostName(), m_upstream.port());
}

void BoundedRequestRelay::OnPeerConnected(Link* link)
{
    if (link->state != Link::State::Connecting)
        return;
    if (ThroughUpstream() && m_upstream.type() != QNetworkProxy::Socks5Proxy) {
        QByteArray ask
            = "CONNECT " + link->target.toLatin1() + " HTTP/1.1\r\nHost: " + link->target.toLatin1() + "\r\n";
        if (!m_upstream.user().isEmpty())
            ask += "Proxy-Authorization: Basic "
                + (m_upstream.user() + u':' + m_upstream.password()).toUtf8().toBase64() + "\r\n";
        link->peer->write(ask + "\r\n");
        link->state = Link::State::Tunnelling;
        return;
    }
    link->client->write(SocksReply(0x00));
    link->state = Link::State::Piping;
    if (!link->pending.isEmpty()) {
        link->peer->write(link->pending);
        link->pending.clear();
    }
}

void BoundedRequestRelay::FailLink(Link* link, char socksCode, QNetworkReply::NetworkError error, const QString& why)
{
    m_failure = why;
    m_failureError = error;
    Close(link);
    link->client->write(SocksReply(socksCode));
    link->client->disconnectFromHost();
}

void BoundedRequestRelay::ReadTunnelAnswer(Link* link)
{
    const QString proxy = Authority(m_upstream.hostName(), m_upstream.port());
    for (;;) {
        const QByteArray chunk = link->peer->read(RelayChunkBytes);
        if (chunk.isEmpty())
            break;
        if (!Counts(chunk.size()))
            return;
        // The answer's end is looked for in what is new and the three bytes before it; the
        // bound keeps an answer without end to the bytes the request may take.
        const qsizetype from = std::max<qsizetype>(0, link->tunnelAnswer.size() - 3);
        link->tunnelAnswer += chunk;
        const qsizetype end = link->tunnelAnswer.indexOf("\r\n\r\n", from);
        if (end < 0)
            continue;
        const QByteArray statusLine = link->tunnelAnswer.left(link->tunnelAnswer.indexOf("\r\n"));
        const QList<QByteArray> words = statusLine.split(' ');
        const int status = words.size() >= 2 && words[0].startsWith("HTTP/1.") ? words[1].toInt() : 0;
        if (status / 100 != 2) {
            const bool credentials = status == 407;
            FailLink(link, 0x02,
                     credentials ? QNetworkReply::ProxyAuthenticationRequiredError
                                 : QNetworkReply::ProxyConnectionRefusedError,
                     QStringLiteral("the proxy %1 refused the connection to %2%3: %4")
                         .arg(proxy, link->target,
                              credentials ? QStringLiteral(" with the user name and password given") : QString(),
                              ShownStatusLine(statusLine)));
            return;
        }
        // What came after the answer is the peer's, counted already.
        const QByteArray rest = link->tunnelAnswer.mid(end + 4);
        link->tunnelAnswer.clear();
        link->state = Link::State::Piping;
        link->client->write(SocksReply(0x00));
        link->client->write(rest);
        if (!link->pending.isEmpty()) {
            link->peer->write(link->pending);
            link->pending.clear();
        }
        Pump(link);
        return;
    }
    if (link->peerEnded)
        FailLink(
            link, 0x01, QNetworkReply::ProxyConnectionClosedError,
            QStringLiteral("the proxy %1 closed the connection to %2 before it answered").arg(proxy, link->target));
}

bool BoundedRequestRelay::Counts(qint64 bytes)
{
    m_received += bytes;
    if (m_received <= m_maxBytes)
        return true;
    m_exceeded = true;
    CloseAll();
    emit BoundExceeded();
    return false;
}

void BoundedRequestRelay::OnPeerError(Link* link)
{
    const QAbstractSocket::SocketError error = link->peer->error();
    if (link->state == Link::State::Connecting) {
        if (ThroughUpstream()) {
            const QString proxy = Authority(m_upstream.hostName(), m_upstream.port());
            const bool named = error == QAbstractSocket::HostNotFoundError;
            FailLink(link, SocksReplyFor(error),
                     named ? QNetworkReply::ProxyNotFoundError : QNetworkReply::ProxyConnectionRefusedError,
                     QStringLiteral("the proxy %1 could not be reached for the connection to %2: %3")
                         .arg(proxy, link->target, link->peer->errorString()));
            return;
        }
        link->client->write(SocksReply(SocksReplyFor(error)));
        link->client->disconnectFromHost();
        link->state = Link::State::Closed;
        return;
    }
    if (link->state == Link::State::Tunnelling) {
        link->peerEnded = true;
        ReadTunnelAnswer(link);
        return;
    }
    if (link->state != Link::State::Piping)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        link->peerEnded = true;
        Pump(link);
        return;
    }
    link->client->abort();
    Close(link);
}

void BoundedRequestRelay::Pump(Link* link)
{
    if (link->state == Link::State::Tunnelling) {
        ReadTunnelAnswer(link);
        return;
    }
    if (link->state != Link::State::Piping)
        return;
    // Read until a read comes back empty: only a read that the buffer alone cannot serve lets
    // a socket whose buffer was full read on.
    while (link->client->bytesToWrite() < RelayBacklogBytes) {
        const QByteArray chunk = link->peer->read(RelayChunkBytes);
        if (chunk.isEmpty())
            break;
        if (!Counts(chunk.size()))
            return;
        link->client->write(chunk);
    }
    if (link->peerEnded && link->peer->bytesAvailable() == 0
        && link->client->state() == QAbstractSocket::ConnectedState)
        link->client->disconnectFromHost();
}

void BoundedRequestRelay::Close(Link* link)
{
    if (link->Unauthenticated())
        OfferPlaces();
    link->state = Link::State::Closed;
    link->peer->disconnect(this);
    link->client->disconnect(this);
    link->peer->abort();
}

void BoundedRequestRelay::CloseAll()
{
    m_handshakeSweep.stop();
    m_listener.Close();
    for (const int descriptor : m_waiting)
        ::close(descriptor);
    m_waiting.clear();
    for (const auto& link : m_links) {
        Close(link.get());
        link->client->abort();
    }
}

} // namespace Common::Trust
