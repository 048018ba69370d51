#include "builder/services/FileDownload.h"

#include "reimaging/Crypto/lib/TlsClient.h"

#ifndef _WIN32
#include "winapi/trust/RootStore.h"
#endif

#include <QEventLoop>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <string_view>

using CorvaneCrypto::TlsClient;

namespace {

Q_LOGGING_CATEGORY(lcBuilderDownload, "builder.download")

// How often wait() looks whether its thread was asked to stop.
constexpr int InterruptionPollMs = 20;
// Each of the two buffers the reply is decrypted into, and what one write to the file
// moves at most. A full buffer waits for the writer to finish with the other one, and
// nothing is read meanwhile, so a disk slower than the network does not fill the memory.
constexpr qsizetype BufferBytes = 1024 * 1024;
// A reply's status line and headers together, a chunk's size line, a chunked body's
// trailer: none of them is longer from a server this program fetches from.
constexpr qsizetype MaxHeadBytes = 64 * 1024;
// As many redirects as the network access manager follows.
constexpr int MaxRedirects = 50;
constexpr int HttpsPort = 443;

// The URL as a log shows it: without a user name or password.
QString Shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString ErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

bool IsFetchable(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

// The codes the network access manager gives a reply of this status.
QNetworkReply::NetworkError StatusError(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// The few socket calls that differ between Winsock and the POSIX sockets.
#ifdef _WIN32
constexpr int RefusedError = WSAECONNREFUSED;
constexpr int TimedOutError = WSAETIMEDOUT;
int LastSocketError()
{
    return WSAGetLastError();
}
bool ConnectPending(int error)
{
    return error == WSAEWOULDBLOCK;
}
int OpenSocket(int family)
{
    const SOCKET made = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    if (made != INVALID_SOCKET && ::ioctlsocket(made, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(made);
        return -1;
    }
    return made == INVALID_SOCKET ? -1 : static_cast<int>(made);
}
void CloseSocket(int socket)
{
    ::closesocket(static_cast<SOCKET>(socket));
}
int PendingConnectError(int socket)
{
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        error = LastSocketError();
    return error;
}
QString SocketErrorText(int error)
{
    return QStringLiteral("socket error %1").arg(error);
}
#else
constexpr int RefusedError = ECONNREFUSED;
constexpr int TimedOutError = ETIMEDOUT;
int LastSocketError()
{
    return errno;
}
bool ConnectPending(int error)
{
    return error == EINPROGRESS;
}
int OpenSocket(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}
void CloseSocket(int socket)
{
    ::close(socket);
}
int PendingConnectError(int socket)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = LastSocketError();
    return error;
}
QString SocketErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

QNetworkReply::NetworkError ConnectError(int error)
{
    switch (error) {
    case RefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case TimedOutError:
        return QNetworkReply::TimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The roots the TLS client is given besides this computer's own store, which it reads
// itself where OpenSSL knows it.
#ifndef _WIN32
constexpr bool SystemRoots = true;
#else
constexpr bool SystemRoots = false;
#endif

std::vector<CorvaneCrypto::Data> Roots()
{
#ifndef _WIN32
    const QList<QSslCertificate> roots = winapi::RootStore::Installed();
#else
    const QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
#endif
    std::vector<CorvaneCrypto::Data> der;
    der.reserve(std::size_t(roots.size()));
    for (const QSslCertificate& root : roots) {
        const QByteArray bytes = root.toDer();
        if (!bytes.isEmpty())
            der.emplace_back(bytes.constData(), std::uint64_t(bytes.size()));
    }
    return der;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A run of digits in the given base as a count; -1 when it is none or too large.
qint64 Count(std::string_view digits, int base)
{
    if (digits.empty() || digits.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * base + digit;
    }
    return value;
}

} // namespace

FileDownload::FileDownload(const QUrl& url, const QString& filePath, QObject* parent,
                           std::chrono::milliseconds stallLimit)
    : QObject(parent)
    , m_url(url)
    , m_stallLimit(stallLimit)
    , m_file(filePath)
{
    if (!IsFetchable(url)) {
        qCDebug(lcBuilderDownload).noquote() << "FileDownload: refusing URL:" << Shown(url);
        m_finished = true;
        m_failed = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit downloadError(QNetworkReply::ProtocolUnknownError);
            },
            Qt::QueuedConnection);
        return;
    }
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        finish(QNetworkReply::OperationCanceledError, QStringLiteral("no data for %1 ms").arg(m_stallLimit.count()));
    });
    m_roots = Roots();
    for (std::unique_ptr<char[]>& buffer : m_buffers)
        buffer = std::make_unique_for_overwrite<char[]>(std::size_t(BufferBytes));
    m_buffer = m_buffers[0].get();
    m_writer.setMaxThreadCount(1);
    // Like a network reply, the transfer begins in the caller's event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_finished)
                request(m_url);
        },
        Qt::QueuedConnection);
}

FileDownload::~FileDownload()
{
    m_writer.waitForDone();
    closeConnection();
    if (m_file.isOpen())
        m_file.close();
}

bool FileDownload::wait()
{
    if (!m_finished) {
        QThread* thread = QThread::currentThread();
        QEventLoop loop;
        connect(this, &FileDownload::downloaded, &loop, &QEventLoop::quit);
        connect(this, &FileDownload::downloadError, &loop, &QEventLoop::quit);
        QTimer interruption;
        interruption.setInterval(InterruptionPollMs);
        connect(&interruption, &QTimer::timeout, &loop, [&loop, thread] {
            if (thread->isInterruptionRequested())
                loop.quit();
        });
        if (!thread->isInterruptionRequested()) {
            interruption.start();
            loop.exec();
        }
        if (!m_finished) {
            qCDebug(lcBuilderDownload).noquote() << "FileDownload: stopped on request:" << m_file.fileName();
            finish(QNetworkReply::OperationCanceledError);
        }
    }
    return !m_failed;
}

// One GET of url on a connection of its own (the request asks the server to close it), the
// last reply's state forgotten.
void FileDownload::request(const QUrl& url)
{
    closeConnection();
    m_url = url;
    m_stage = Stage::Connecting;
    m_status = 0;
    m_left = -1;
    m_bodyBegin = m_bodyEnd = m_raw = m_filled = m_headBegin = 0;
    m_connectError = RefusedError;

    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != HttpsPort)
        host += ':' + QByteArray::number(url.port());
    // The body as it is stored: the image, never a compressed form of it.
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";

    m_stall.start(m_stallLimit);
    QHostAddress literal;
    if (literal.setAddress(url.host())) {
        m_addresses = { literal };
        connectNext();
        return;
    }
    m_lookup = QHostInfo::lookupHost(url.host(), this, &FileDownload::onResolved);
}

void FileDownload::onResolved(const QHostInfo& info)
{
    m_lookup = -1;
    if (m_finished)
        return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        finish(QNetworkReply::HostNotFoundError, info.errorString());
        return;
    }
    m_addresses = info.addresses();
    connectNext();
}

// Connects to the first of the host's addresses that takes a connection.
void FileDownload::connectNext()
{
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.takeFirst();
        const auto port = quint16(m_url.port(HttpsPort));
        sockaddr_storage place {};
        socklen_t size = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&place);
            ipv4->sin_family = AF_INET;
            ipv4->sin_port = htons(port);
            ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
            size = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&place);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&ipv6->sin6_addr, &bytes, sizeof bytes);
            size = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        m_socket = OpenSocket(place.ss_family);
        if (m_socket < 0) {
            m_connectError = LastSocketError();
            continue;
        }
        if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&place), size) == 0) {
            onConnected();
            return;
        }
        const int error = LastSocketError();
        if (ConnectPending(error)) {
            watch(false, true);
            return;
        }
        m_connectError = error;
        closeConnection();
    }
    finish(ConnectError(m_connectError), SocketErrorText(m_connectError));
}

void FileDownload::onConnected()
{
    m_tls = std::make_unique<TlsClient>(m_socket, m_url.host(QUrl::FullyEncoded).toStdString(), m_roots, SystemRoots);
    m_stage = Stage::Handshake;
    advance();
}

void FileDownload::onReadyRead()
{
    if (m_finished)
        return;
    m_stall.start(m_stallLimit);
    if (m_stage != Stage::Connecting) {
        advance();
        return;
    }
    const int error = PendingConnectError(m_socket);
    if (error == 0) {
        onConnected();
        return;
    }
    m_connectError = error;
    closeConnection();
    connectNext();
}

// Takes the connection as far as the socket lets it: the handshake, the request, the reply.
void FileDownload::advance()
{
    if (m_stage == Stage::Handshake) {
        const TlsClient::Status status = m_tls->handshake();
        if (status != TlsClient::Status::Done) {
            if (!watchFor(status))
                finish(QNetworkReply::SslHandshakeFailedError, QString::fromStdString(m_tls->error()));
            return;
        }
        m_stage = Stage::Request;
    }
    if (m_stage == Stage::Request) {
        const TlsClient::Status status = m_tls->write(reinterpret_cast<const unsigned char*>(m_request.constData()),
                                                      std::size_t(m_request.size()));
        if (status != TlsClient::Status::Done) {
            if (!watchFor(status))
                finish(QNetworkReply::RemoteHostClosedError, QString::fromStdString(m_tls->error()));
            return;
        }
        m_stage = Stage::Head;
        watch(true, false);
    }
    receive();
}

// Waits for what the TLS client asked of the socket; false when it asked nothing of it.
bool FileDownload::watchFor(TlsClient::Status status)
{
    if (status == TlsClient::Status::WantRead)
        watch(true, false);
    else if (status == TlsClient::Status::WantWrite)
        watch(false, true);
    else
        return false;
    return true;
}

void FileDownload::watch(bool read, bool write)
{
    if (!m_readable) {
        m_readable = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
        m_writable = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Write, this);
        connect(m_readable, &QSocketNotifier::activated, this, &FileDownload::onReadyRead);
        connect(m_writable, &QSocketNotifier::activated, this, &FileDownload::onReadyRead);
    }
    m_readable->setEnabled(read);
    m_writable->setEnabled(write);
}

void FileDownload::closeConnection()
{
    if (m_lookup != -1) {
        QHostInfo::abortHostLookup(m_lookup);
        m_lookup = -1;
    }
    m_tls.reset();
    // The notifiers may be the ones whose signal is being handled.
    for (QSocketNotifier* notifier : { m_readable, m_writable }) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    m_readable = m_writable = nullptr;
    if (m_socket >= 0) {
        CloseSocket(m_socket);
        m_socket = -1;
    }
}

// Reads the reply until the socket has no more for now, the buffer went to the file, or the
// transfer ended.
void FileDownload::receive()
{
    for (;;) {
        if (m_filled == BufferBytes) {
            if (!flush())
                return;
            // Back to the event loop after each buffer, so that a stop request is seen
            // however fast the data comes. What the TLS client holds already raises no
            // socket notice of its own.
            if (m_tls->pending() && !m_rereadQueued) {
                m_rereadQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_rereadQueued = false;
                        if (!m_finished && m_stage >= Stage::Head) {
                            m_stall.start(m_stallLimit);
                            receive();
                        }
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        std::size_t got = 0;
        const TlsClient::Status status = m_tls->read(reinterpret_cast<unsigned char*>(m_buffer) + m_filled,
                                                     std::size_t(BufferBytes - m_filled), got);
        switch (status) {
        case TlsClient::Status::Done:
            m_filled += qsizetype(got);
            if (!consume())
                return;
            break;
        case TlsClient::Status::WantRead:
        case TlsClient::Status::WantWrite:
            watchFor(status);
            return;
        case TlsClient::Status::Closed:
        case TlsClient::Status::Cut:
            endOfStream(status == TlsClient::Status::Closed);
            return;
        case TlsClient::Status::Failed:
            finish(QNetworkReply::UnknownNetworkError, QString::fromStdString(m_tls->error()));
            return;
        }
    }
}

// Parses what has come; false once the reply has ended or given way to a redirect's.
bool FileDownload::consume()
{
    while (!m_finished && m_stage >= Stage::Head) {
        bool more = false;
        switch (m_stage) {
        case Stage::Head:
            more = readHead();
            break;
        case Stage::Length: {
            // The body lies where it came: the bytes need no move.
            const qsizetype taken = qsizetype(std::min<qint64>(m_filled - m_raw, m_left));
            m_raw += taken;
            m_bodyEnd = m_raw;
            m_left -= taken;
            if (m_left == 0)
                finish(StatusError(m_status));
            break;
        }
        case Stage::UntilClose:
            m_raw = m_filled;
            m_bodyEnd = m_raw;
            break;
        default:
            more = readChunked();
            break;
        }
        if (!more)
            break;
    }
    return !m_finished && m_stage >= Stage::Head;
}

// One line of the head or the chunked framing, without its line end; false while it has
// not come whole.
bool FileDownload::takeLine(std::string_view& line)
{
    const char* begin = m_buffer + m_raw;
    const auto* end = static_cast<const char*>(std::memchr(begin, '\n', std::size_t(m_filled - m_raw)));
    if (!end) {
        if (m_filled - m_raw > MaxHeadBytes)
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("a line of the reply is too long"));
        return false;
    }
    m_raw += end - begin + 1;
    line = std::string_view(begin, std::size_t(end - begin));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// The status line and the headers, one line a call; false while more must come, or when
// the reply ended with its head.
bool FileDownload::readHead()
{
    std::string_view line;
    if (!takeLine(line))
        return false;
    if (m_raw - m_headBegin > MaxHeadBytes) {
        finish(QNetworkReply::ProtocolFailure, QStringLiteral("the reply's head is too long"));
        return false;
    }
    if (m_status == 0) {
        // "HTTP/1.1 200 OK"
        const qint64 status = line.size() >= 12 && line.substr(0, 7) == "HTTP/1." && line[8] == ' '
                && (line.size() == 12 || line[12] == ' ')
            ? Count(line.substr(9, 3), 10)
            : -1;
        if (status < 100 || status > 999) {
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("no HTTP reply"));
            return false;
        }
        m_status = int(status);
        m_left = -1;
        m_chunked = false;
        m_location.clear();
        return true;
    }
    if (!line.empty()) {
        const std::size_t colon = line.find(':');
        // A line that is no header (the obsolete folded form) carries nothing of ours.
        if (colon == std::string_view::npos)
            return true;
        const std::string_view name = Trimmed(line.substr(0, colon));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameName(name, "content-length")) {
            const qint64 length = Count(value, 10);
            if (length < 0 || (m_left >= 0 && m_left != length)) {
                finish(QNetworkReply::ProtocolFailure, QStringLiteral("a bad Content-Length"));
                return false;
            }
            m_left = length;
        } else if (SameName(name, "transfer-encoding")) {
            // The last coding frames the body; any other before it is the body's own.
            const std::size_t comma = value.rfind(',');
            m_chunked = SameName(Trimmed(comma == std::string_view::npos ? value : value.substr(comma + 1)), "chunked");
            m_coded = true;
        } else if (SameName(name, "location")) {
            m_location = QByteArray(value.data(), qsizetype(value.size()));
        }
        return true;
    }

    // The end of the head.
    if (m_status < 200) {
        if (m_status == 101) {
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("a protocol switch nobody asked for"));
            return false;
        }
        // An interim reply; the real one follows.
        m_status = 0;
        m_coded = false;
        return true;
    }
    if (IsRedirect(m_status) && !m_location.isEmpty()) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(m_location));
        if (++m_redirects > MaxRedirects) {
            finish(QNetworkReply::TooManyRedirectsError, Shown(next));
        } else if (next.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            finish(QNetworkReply::InsecureRedirectError, Shown(next));
        } else if (!IsFetchable(next)) {
            finish(QNetworkReply::ProtocolUnknownError, Shown(next));
        } else {
            request(next);
        }
        return false;
    }
    m_bodyBegin = m_bodyEnd = m_raw;
    if (m_status == 204 || m_status == 304) {
        finish(QNetworkReply::NoError);
        return false;
    }
    if (m_chunked) {
        m_stage = Stage::ChunkSize;
    } else if (m_coded || m_left < 0) {
        // Framed by nothing but the end of the connection.
        m_stage = Stage::UntilClose;
    } else if (m_left == 0) {
        finish(StatusError(m_status));
        return false;
    } else {
        m_stage = Stage::Length;
    }
    return true;
}

// The chunked framing: size lines, each chunk's bytes moved up to the body before them,
// and the trailer after the last. False while more must come, or when the body ended.
bool FileDownload::readChunked()
{
    std::string_view line;
    switch (m_stage) {
    case Stage::ChunkSize: {
        if (!takeLine(line))
            return false;
        const std::size_t extension = line.find(';');
        const qint64 size = Count(Trimmed(line.substr(0, extension)), 16);
        if (size < 0) {
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("a bad chunk size"));
            return false;
        }
        m_left = size;
        m_headBegin = m_raw;
        m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData: {
        const qsizetype taken = qsizetype(std::min<qint64>(m_filled - m_raw, m_left));
        if (taken == 0)
            return false;
        if (m_raw != m_bodyEnd)
            std::memmove(m_buffer + m_bodyEnd, m_buffer + m_raw, std::size_t(taken));
        m_bodyEnd += taken;
        m_raw += taken;
        m_left -= taken;
        if (m_left == 0)
            m_stage = Stage::ChunkEnd;
        return true;
    }
    case Stage::ChunkEnd:
        if (!takeLine(line))
            return false;
        if (!line.empty()) {
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("a chunk longer than its size"));
            return false;
        }
        m_stage = Stage::ChunkSize;
        return true;
    default: // the trailer
        if (!takeLine(line))
            return false;
        if (line.empty()) {
            finish(StatusError(m_status));
            return false;
        }
        if (m_raw - m_headBegin > MaxHeadBytes) {
            finish(QNetworkReply::ProtocolFailure, QStringLiteral("the reply's trailer is too long"));
            return false;
        }
        return true;
    }
}

// Hands the body that has come to the file's writer and goes on in the other buffer, once
// the writer is done with that one; false when the file takes the body not.
bool FileDownload::flush()
{
    if (!awaitWrite())
        return false;
    const qsizetype body = m_bodyEnd - m_bodyBegin;
    if (body > 0) {
        if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            qCDebug(lcBuilderDownload).noquote()
                << "FileDownload: cannot open" << m_file.fileName() << m_file.errorString();
            failLocally();
            return false;
        }
        // Only the writer touches the file until its result is taken.
        auto write = std::make_shared<std::packaged_task<bool()>>([this, from = m_buffer + m_bodyBegin, body] {
            return m_file.write(from, body) == body;
        });
        m_written = write->get_future();
        m_writer.start([write] {
            (*write)();
        });
    }
    // What is not parsed yet (part of a line) goes to the front of the other buffer.
    char* next = m_buffer == m_buffers[0].get() ? m_buffers[1].get() : m_buffers[0].get();
    const qsizetype rest = m_filled - m_raw;
    if (rest > 0)
        std::memcpy(next, m_buffer + m_raw, std::size_t(rest));
    m_buffer = next;
    m_headBegin = std::max<qsizetype>(0, m_headBegin - m_raw);
    m_filled = rest;
    m_raw = m_bodyBegin = m_bodyEnd = 0;
    return true;
}

// Waits for the file's writer; false when its last write failed.
bool FileDownload::awaitWrite()
{
    if (!m_written.valid() || m_written.get())
        return true;
    qCDebug(lcBuilderDownload).noquote() << "FileDownload: cannot write" << m_file.fileName() << m_file.errorString();
    failLocally();
    return false;
}

void FileDownload::endOfStream(bool closingAlert)
{
    // Only TLS's closing alert shows that a body framed by the connection's end is whole:
    // a connection that merely ends may have been cut by anyone on the way.
    if (m_stage == Stage::UntilClose && closingAlert) {
        finish(StatusError(m_status));
        return;
    }
    finish(QNetworkReply::RemoteHostClosedError,
           m_stage == Stage::Head
               ? QStringLiteral("the server closed the connection without a reply")
               : QStringLiteral("the reply ended early: %1").arg(QString::fromStdString(m_tls->error())));
}

// A file that takes no data ends the transfer: the rest would be lost anyway.
void FileDownload::failLocally()
{
    m_failed = true;
    finish(QNetworkReply::OperationCanceledError);
}

void FileDownload::finish(QNetworkReply::NetworkError error, const QString& reason)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stall.stop();
    // What has come stays in the file, whatever ends the transfer.
    if (!m_failed && m_stage > Stage::Head)
        flush();
    if (!m_failed)
        awaitWrite();
    m_writer.waitForDone();
    closeConnection();
    if (m_file.isOpen())
        m_file.close();
    if (error != QNetworkReply::NoError || m_failed) {
        if (error == QNetworkReply::NoError)
            error = QNetworkReply::OperationCanceledError;
        qCDebug(lcBuilderDownload).noquote() << "FileDownload: failed:" << Shown(m_url) << ErrorName(error) << reason;
        m_failed = true;
        emit downloadError(error);
    } else {
        emit downloaded();
    }
}
