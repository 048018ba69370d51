/*
 * Serves HTTP, HTTPS and WebSockets to the program under test, from a thread of its own inside the
 * test process. A connection goes through PortalServer, which reads one request, asks Answer for a
 * Reply and writes it in the way the Reply's fields demand. Answer prefers a queued reply, then a
 * fixed one, then the built-in behaviour in Portal. The test scripts replies and reads back what
 * arrived from its own thread, so the shared records are guarded by m_lock. Start must come before
 * StartWebSockets, which uses the thread and the server that Start makes.
 */
#include "StandInPortal.h"

#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A status without a phrase here still gets a valid status line: 503 goes out as "HTTP/1.1 503
// Status".
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

constexpr char ReportExportPath[] = "/rest-service/report/export/";

// A generated body goes out in pieces of this size.
constexpr qint64 GeneratedPiece = 256 * 1024;

QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The other fields keep their defaults. The body need not be JSON: Portal also sends XML this way
// and sets contentType afterwards.
StandInPortal::Reply JsonReply(int status, const QByteArray& body)
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

} // namespace

// The listening side, living on the portal's thread. Each accepted socket waits for its
// first byte before Qt takes it over, so a TLS client and a plain one share the port.
class PortalServer : public QTcpServer {
public:
    explicit PortalServer(StandInPortal& portal)
        : m_portal(portal)
    {
    }

protected:
    // Replaces the base class's handling, so no Qt socket exists yet and the descriptor belongs to
    // this code until Serve hands it over.
    void incomingConnection(qintptr descriptor) override
    {
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
            // The peeked byte stays unread and would keep triggering the notifier, and the socket
            // made in Serve watches the same descriptor. So this one is switched off first, and
            // deleted later because it is still emitting.
            notifier->setEnabled(false);
            notifier->deleteLater();
            char first = 0;
            // MSG_PEEK leaves the byte in place, as the TLS handshake or the HTTP parser needs it
            // again.
            const ssize_t peeked = ::recv(int(descriptor), &first, 1, MSG_PEEK);
            // 0 means that the client has closed without sending, a negative value an error.
            // Nothing else owns the descriptor yet, so it is closed by hand.
            if (peeked <= 0) {
                ::close(int(descriptor));
                return;
            }
            // A TLS connection opens with a handshake record, whose type byte is 0x16. A plain
            // request opens with a letter, such as G (0x47) for GET.
            Serve(descriptor, first == 0x16);
        });
    }

private:
    void Serve(qintptr descriptor, bool tls)
    {
        auto* socket = new QSslSocket(this);
        // On failure the socket has not taken the descriptor over, so both are disposed of
        // separately.
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (tls) {
            // Read anew for each TLS connection, so SetTls takes effect from the next one on.
            const StandInPortal::Tls mode = m_portal.CurrentTls();
            if (mode == StandInPortal::Tls::BrokenHandshake) {
                // A fatal handshake-failure alert instead of a server hello. The client's
                // hello is read first: closing with unread data would reset the connection
                // before the client has read the alert.
                connect(socket, &QIODevice::readyRead, socket, [socket] {
                    socket->readAll();
                });
                socket->readAll();
                // The length is given because the fourth byte is zero: without it the QByteArray
                // would end after three bytes.
                socket->write(QByteArray("\x15\x03\x03\x00\x02\x02\x28", 7));
                // Half a second lets the client take in the alert before the connection closes.
                QTimer::singleShot(500, socket, [socket] {
                    socket->disconnectFromHost();
                });
                return;
            }
            // Picks the file pair by mode: Expired, for instance, loads expired.key and
            // expired.pem from the certificate folder. A mode not named here gets the regular
            // server certificate.
            const char* name = mode == StandInPortal::Tls::OtherHost ? "other"
                : mode == StandInPortal::Tls::Expired                ? "expired"
                : mode == StandInPortal::Tls::SelfSigned             ? "selfsigned"
                                                                     : "server";
            const QString base = m_portal.CertificateFolder() + QLatin1Char('/') + QLatin1String(name);
            QFile keyFile(base + QStringLiteral(".key"));
            keyFile.open(QIODevice::ReadOnly);
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
            if (!chain.isEmpty())
                socket->setLocalCertificate(chain.first());
            socket->setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
            // The client is not asked for a certificate of its own.
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        // A request may arrive in several pieces. The buffer is shared with the handler and so
        // lives as long as the connection to it, separate for each socket.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer, tls] {
            buffer->append(socket->readAll());
            Consume(socket, *buffer, tls);
        });
        // Bytes that the socket already holds would bring no further signal, so for a plain client
        // the handler is triggered by hand. This must follow the connect above.
        if (tls)
            socket->startServerEncryption();
        else if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }

    // Called after each arrival with all the bytes so far. It returns without touching the buffer
    // until the head and the announced body are complete.
    void Consume(QSslSocket* socket, QByteArray& buffer, bool tls)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        StandInPortal::Request request;
        request.tls = tls;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // value() gives an empty entry where an index is missing, so a malformed request line
        // leads to an empty method or path and not to an access out of range.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype mark = target.indexOf('?');
        // The path is decoded and the query stays as sent: "/a%20b?x=%31" gives the path "/a b"
        // and the query "x=%31". Scripts and lookups go by this decoded path without the query.
        request.path = QUrl::fromPercentEncoding(mark < 0 ? target : target.left(mark));
        request.query = mark < 0 ? QString() : QString::fromLatin1(target.mid(mark + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Names are stored in lower case, which the lookup of content-length below relies on.
            // A line without a colon, or with nothing before it, is skipped.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing header reads as 0, so a GET is complete at its blank line. With end at 100 and
        // a length of 20, the request is complete at 100 + 4 + 20 = 124 bytes.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Taken out of the buffer, so that a later arrival does not answer the same request again.
        buffer.remove(0, end + 4 + length);
        // Asked before any delay, so the request is on record while the client still waits for its
        // reply.
        const StandInPortal::Reply reply = m_portal.Answer(request);
        // The reply may go out later from a timer; the guard turns null if the socket is destroyed
        // before that.
        QPointer<QSslSocket> guarded(socket);
        auto respond = [guarded, reply] {
            if (!guarded)
                return;
            // Breaks the connection off without sending a byte, so the client sees a network error
            // and no HTTP status.
            if (reply.drop) {
                guarded->abort();
                guarded->deleteLater();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + ReasonPhrase(reply.status)
                + "\r\nContent-Type: " + reply.contentType + "\r\nConnection: close\r\n";
            QByteArray body = reply.body;
            // Cuts the body into chunks with their sizes in hexadecimal. A body of 40 bytes with
            // chunkBytes 16 becomes chunks headed 10, 10 and 8, then the closing 0 chunk.
            if (reply.chunkBytes > 0) {
                head += "Transfer-Encoding: chunked\r\n";
                body.clear();
                for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkBytes) {
                    const QByteArray piece = reply.body.mid(at, reply.chunkBytes);
                    body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                }
                body += "0\r\n\r\n";
            } else if (reply.generatedBytes == 0) {
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            }
            if (reply.status == 401)
                head += "WWW-Authenticate: Basic realm=\"portal\"\r\n";
            if (!reply.location.isEmpty())
                head += "Location: " + reply.location + "\r\n";
            head += "\r\n";
            // The first case that applies wins: generated, then dripped, then cut off, then whole.
            // For a cut-off reply Content-Length still names the full body, so with 1000 bytes and
            // cutOffAfter 100 the client misses 900. cutOffAfter 0 sends the head alone; a
            // negative value switches this off.
            if (reply.generatedBytes > 0) {
                guarded->write(head);
                Generate(guarded, reply.generatedBytes);
            } else if (reply.dripMs > 0) {
                guarded->write(head);
                Drip(guarded, reply.body, reply.dripMs);
            } else if (reply.cutOffAfter >= 0) {
                guarded->write(head + reply.body.left(reply.cutOffAfter));
                guarded->disconnectFromHost();
            } else {
                guarded->write(head + body);
                // disconnectFromHost sends what is still waiting before it closes, so the reply is
                // not cut short here.
                guarded->disconnectFromHost();
            }
        };
        // A timer and not a sleep, since the thread has other connections to serve. The socket as
        // its context cancels the reply if the client's socket is gone.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, respond);
        else
            respond();
    }

    // Writes count bytes a piece at a time, each once the client has taken most of the
    // last, so the portal never holds much of a huge body.
    static void Generate(QSslSocket* socket, qint64 count)
    {
        // Shared, because the lambda is copied into two connections and goes on running after this
        // method has returned.
        auto left = std::make_shared<qint64>(count);
        auto more = [socket, left] {
            static const QByteArray piece(GeneratedPiece, 'x');
            // A TLS socket counts its encrypted bytes apart from the plain ones.
            while (*left > 0 && socket->bytesToWrite() + socket->encryptedBytesToWrite() < GeneratedPiece) {
                // The last piece may be shorter: 600 KiB go out as 256, 256 and 88 KiB.
                const qint64 size = std::min(*left, GeneratedPiece);
                socket->write(piece.constData(), size);
                *left -= size;
            }
            // Closing marks the end of the body, as the head announced no length.
            if (*left == 0)
                socket->disconnectFromHost();
        };
        // A TLS socket reports its progress to the network through encryptedBytesWritten, a plain
        // one through bytesWritten; both are needed to keep the writing going.
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        connect(socket, &QAbstractSocket::bytesWritten, socket, more);
        more();
    }

    // Sends one byte per tick and closes on the tick after the last: a body of 10 bytes at 100 ms
    // ends after about 1.1 seconds. The timer is the socket's child and goes with it.
    static void Drip(QSslSocket* socket, const QByteArray& body, int intervalMs)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(intervalMs);
    }

    // The portal must outlive this server; its destructor sees to that by deleting the server
    // first.
    StandInPortal& m_portal;
};

StandInPortal::StandInPortal(const QString& certificateFolder)
    : m_certificateFolder(certificateFolder)
{
}

StandInPortal::~StandInPortal()
{
    // Without a thread Start was not called, and there is no server to take down.
    if (!m_thread)
        return;
    // The server and its children, among them the sockets and the WebSocket server, belong to the
    // portal's thread and must be deleted there. The call blocks until that is done, so no handler
    // can use the portal while its members go; then the thread can be ended.
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            delete m_server;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool StandInPortal::Start(quint16 port, const QString& address)
{
    m_address = address;
    m_thread = std::make_unique<QThread>();
    // Must run before the blocking call below, which waits for this thread's event loop to carry
    // it out.
    m_thread->start();
    bool listening = false;
    // An object that lives on the new thread, needed to have the lambda run there. The server is
    // thus created on the thread whose events it will handle. Start itself must be called from
    // another thread, as a blocking call to the own thread would not return.
    auto* context = new QObject;
    context->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(
        context,
        [&] {
            m_server = new PortalServer(*this);
            listening = m_server->listen(QHostAddress(address), port);
            // Read back from the server because port 0 lets the system choose a free one.
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    context->deleteLater();
    return listening;
}

std::unique_ptr<StandInPortal> StandInPortal::StartTrusted(const TestCertificates& certificates,
                                                           const QString& trustFolder, QString& error)
{
    if (!certificates.Ok()) {
        error = certificates.Error();
        return nullptr;
    }
    QDir().mkpath(trustFolder);
    // QFile::copy does not overwrite, so a test-ca.pem that is already in the folder makes this
    // fail.
    if (!QFile::copy(certificates.Authority(), QDir(trustFolder).filePath(QStringLiteral("test-ca.pem")))) {
        error = QStringLiteral("the test authority could not be copied into the machine's trust folder");
        return nullptr;
    }
    auto portal = std::make_unique<StandInPortal>(certificates.Path({}));
    if (!portal->Start()) {
        error = QStringLiteral("the stand-in portal could not listen on 127.0.0.1");
        return nullptr;
    }
    return portal;
}

// Makes the WebSocket server on the portal's thread in the same way as Start. Of the TLS modes
// only OtherHost makes a difference here; any other gets the regular certificate.
bool StandInPortal::StartWebSockets(Tls tls)
{
    bool listening = false;
    auto* context = new QObject;
    context->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(
        context,
        [&] {
            // As a child of m_server it is deleted together with it, on the right thread.
            m_webSockets = new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::SecureMode, m_server);
            const QString base
                = m_certificateFolder + (tls == Tls::OtherHost ? QStringLiteral("/other") : QStringLiteral("/server"));
            QFile keyFile(base + QStringLiteral(".key"));
            keyFile.open(QIODevice::ReadOnly);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
            if (!chain.isEmpty())
                configuration.setLocalCertificate(chain.first());
            configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_webSockets->setSslConfiguration(configuration);
            QObject::connect(m_webSockets, &QWebSocketServer::newConnection, m_webSockets, [this] {
                // One signal may stand for several waiting connections, so all of them are taken.
                while (QWebSocket* socket = m_webSockets->nextPendingConnection()) {
                    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) {
                        Locked([&] {
                            m_webSocketFrames << text;
                        });
                    });
                    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            // Port 0 again leaves the choice to the system; WssUrl is useful only once the number
            // below is known.
            listening = m_webSockets->listen(QHostAddress::LocalHost, 0);
            m_webSocketPort = m_webSockets->serverPort();
        },
        Qt::BlockingQueuedConnection);
    context->deleteLater();
    return listening;
}

QString StandInPortal::WssUrl() const
{
    return QStringLiteral("wss://127.0.0.1:%1").arg(m_webSocketPort);
}

// Gives a copy made under the lock, so the test can go through it while more frames arrive. The
// other getters of recorded data do the same.
QStringList StandInPortal::WebSocketFrames() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_webSocketFrames;
}

// The same port as HttpsUrl: the first byte of a connection tells the two apart.
QString StandInPortal::HttpUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address).arg(m_port);
}

QString StandInPortal::HttpsUrl() const
{
    return QStringLiteral("https://%1:%2").arg(m_address).arg(m_port);
}

void StandInPortal::SetTls(Tls tls)
{
    Locked([&] {
        m_tls = tls;
    });
}

StandInPortal::Tls StandInPortal::CurrentTls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tls;
}

void StandInPortal::AddAccount(const QString& user, const QString& password)
{
    Locked([&] {
        m_accounts.insert(user, password);
    });
}

// Queued replies to a path go out in order, once each. With two queued and a fixed one set, the
// third request and those after it get the fixed reply.
void StandInPortal::Queue(const QString& path, const Reply& reply)
{
    Locked([&] {
        m_queued[path].push_back(reply);
    });
}

void StandInPortal::SetFixed(const QString& path, const Reply& reply)
{
    Locked([&] {
        m_fixed[path] = reply;
    });
}

// Clears queued and fixed replies alone; enrollment scripts, workflows and reports stay.
void StandInPortal::ClearScripts()
{
    Locked([&] {
        m_queued.clear();
        m_fixed.clear();
    });
}

void StandInPortal::AddWorkflow(int id, const QString& name, const QByteArray& workflowJson, const QString& owner,
                                bool shared)
{
    Locked([&] {
        m_workflows.push_back({ id, name, workflowJson, owner, shared });
    });
}

// Replaces whatever was left of an earlier script for the same key. The last reply of the list is
// repeated for further requests.
void StandInPortal::ScriptEnrollment(const QString& deviceKey, const QList<Reply>& replies)
{
    Locked([&] {
        m_enrollment[deviceKey] = std::deque<Reply>(replies.begin(), replies.end());
    });
}

void StandInPortal::SetSessionStartAnswer(const QByteArray& document)
{
    Locked([&] {
        m_sessionStart = document;
    });
}

void StandInPortal::QueueSessionRequest(const QByteArray& document)
{
    Locked([&] {
        m_sessionRequests.push_back(document);
    });
}

void StandInPortal::SetTime(const QString& isoUtc)
{
    Locked([&] {
        m_time = isoUtc;
    });
}

// Keyed in lower case, as are uploads and lookups, so the spelling of a uuid does not matter.
void StandInPortal::SetReport(const QString& uuid, const QByteArray& document)
{
    Locked([&] {
        m_reports[uuid.toLower()] = document;
    });
}

QByteArray StandInPortal::StoredReport(const QString& uuid) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_reports.find(uuid.toLower());
    return found == m_reports.end() ? QByteArray() : found->second;
}

// Takes the first document_id in the text and gives an empty string when there is none.
QString StandInPortal::DocumentId(const QByteArray& document)
{
    static const QRegularExpression id(QStringLiteral("<document_id>([^<]*)</document_id>"));
    return id.match(QString::fromUtf8(document)).captured(1).trimmed();
}

QList<StandInPortal::Request> StandInPortal::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

QList<StandInPortal::Request> StandInPortal::RequestsTo(const QString& path) const
{
    QList<Request> result;
    // Works on the copy from Requests, which takes the lock itself. Locking here as well would
    // block, since std::mutex cannot be taken twice by one thread.
    for (const Request& request : Requests())
        if (request.path == path)
            result << request;
    return result;
}

void StandInPortal::ClearRequests()
{
    Locked([&] {
        m_requests.clear();
    });
}

QStringList StandInPortal::SessionMessages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessionMessages;
}

QStringList StandInPortal::EndedSessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_endedSessions;
}

QList<QList<StandInPortal::Part>> StandInPortal::Uploads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

QList<QByteArray> StandInPortal::EnrollmentPosts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enrollmentPosts;
}

QList<QByteArray> StandInPortal::Statistics() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_statistics;
}

// Reads m_accounts without locking, because Answer already holds m_lock when Portal calls this.
bool StandInPortal::Authorised(const Request& request) const
{
    // Without any account the portal is open; the first AddAccount turns the check on.
    if (m_accounts.isEmpty())
        return true;
    const QByteArray header = request.Header("Authorization");
    if (!header.startsWith("Basic "))
        return false;
    const QByteArray pair = QByteArray::fromBase64(header.mid(6));
    // Splits at the first colon, so a password may contain more: "ann:a:b" is user "ann" with
    // password "a:b".
    const qsizetype colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    const QString user = QString::fromLocal8Bit(pair.left(colon));
    return m_accounts.contains(user) && m_accounts.value(user) == QString::fromLocal8Bit(pair.mid(colon + 1));
}

StandInPortal::Reply StandInPortal::Answer(const Request& request)
{
    // Held until the reply is ready, Portal included. So nothing called from here may use a method
    // that takes m_lock.
    std::lock_guard<std::mutex> guard(m_lock);
    // Recorded before a reply is chosen, so scripted requests show up in Requests too. A scripted
    // reply bypasses Portal, though, and with it the account check and the records of uploads,
    // messages and statistics.
    m_requests << request;
    if (auto queued = m_queued.find(request.path); queued != m_queued.end() && !queued->second.empty()) {
        // Copied out first, since pop_front destroys the element.
        const Reply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    if (auto fixed = m_fixed.find(request.path); fixed != m_fixed.end())
        return fixed->second;
    return Portal(request);
}

// Tests the paths from special to general, with the account check in between, so the order of the
// blocks matters.
StandInPortal::Reply StandInPortal::Portal(const Request& request)
{
    const QString& path = request.path;
    const bool portalPath = path.startsWith(QLatin1String("/api/")) || path.startsWith(QLatin1String("/communication/"))
        || path == QLatin1String("/rest-service/report/upload") || path.startsWith(QLatin1String(ReportExportPath));
    if (!portalPath) {
        // Anything else is echoed, for the workflow's server steps.
        QJsonObject headers;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
        return JsonReply(200,
                         Json({ { QStringLiteral("method"), QString::fromLatin1(request.method) },
                                { QStringLiteral("path"), path },
                                { QStringLiteral("query"), request.query },
                                { QStringLiteral("headers"), headers },
                                { QStringLiteral("body"), QString::fromUtf8(request.body) } }));
    }
    // Stands before the account check and so takes statistics without a login. Its bodies land in
    // the same list as those of /api/ust below.
    if (path == QLatin1String("/api/ust/una")) {
        m_statistics << request.body;
        return JsonReply(200, {});
    }
    if (!Authorised(request))
        return JsonReply(401, R"({"error":"unauthorized"})");
    if (path == QLatin1String("/api/time"))
        return JsonReply(200, Json({ { QStringLiteral("time"), m_time } }));
    if (path == QLatin1String("/api/ust")) {
        m_statistics << request.body;
        return JsonReply(200, {});
    }
    auto workflowObject = [](const Workflow& workflow) {
        return QJsonDocument::fromJson(workflow.json).object();
    };
    // Must come before the prefix test further down, where "default" would be read as an id and
    // end in a 404.
    if (path == QLatin1String("/api/workflow/default")) {
        for (const Workflow& workflow : m_workflows)
            if (workflow.id == m_defaultWorkflow)
                return JsonReply(200,
                                 Json({ { QStringLiteral("workflow"), workflowObject(workflow) },
                                        { QStringLiteral("id"), workflow.id } }));
        return JsonReply(404, R"({"error":"no default workflow"})");
    }
    if (path == QLatin1String("/api/workflow")) {
        QJsonArray entries;
        for (const Workflow& workflow : m_workflows)
            entries.append(QJsonObject {
                { QStringLiteral("id"), workflow.id },
                { QStringLiteral("name"), workflow.name },
                { QStringLiteral("owner"), QJsonObject { { QStringLiteral("username"), workflow.owner } } },
                { QStringLiteral("shared"), workflow.shared },
                { QStringLiteral("workflow"), workflowObject(workflow) } });
        return JsonReply(200, Json({ { QStringLiteral("workflows"), entries } }));
    }
    if (path.startsWith(QLatin1String("/api/workflow/"))) {
        bool number = false;
        // The prefix is 14 characters long, so "/api/workflow/7" gives 7. Text that is no number
        // leaves number false and leads to the 404. If two workflows share an id, the one added
        // first is served.
        const int id = path.mid(14).toInt(&number);
        for (const Workflow& workflow : m_workflows)
            if (number && workflow.id == id)
                return JsonReply(200,
                                 Json({ { QStringLiteral("workflow"), workflowObject(workflow) },
                                        { QStringLiteral("id"), workflow.id } }));
        return JsonReply(404, R"({"error":"no such workflow"})");
    }
    if (path == QLatin1String("/api/v1/autopilot/validations") && request.method == "POST") {
        m_enrollmentPosts << request.body;
        return JsonReply(200, R"({"status":"VALIDATING"})");
    }
    if (path.startsWith(QLatin1String("/api/v1/autopilot/validations/"))) {
        // Skips the 30 characters of the prefix; the rest is the device key, compared exactly.
        auto scripted = m_enrollment.find(path.mid(30));
        if (scripted == m_enrollment.end() || scripted->second.empty())
            return JsonReply(404, R"({"status":"NOT_FOUND"})");
        const Reply reply = scripted->second.front();
        // The last reply stays in the queue, so polling goes on getting the final state: a script
        // of A, B answers A, B, B and so on.
        if (scripted->second.size() > 1)
            scripted->second.pop_front();
        return reply;
    }
    // Messages come as a form field named input; this undoes the form's percent encoding. A
    // missing field gives an empty string.
    auto input = [&request] {
        return QUrlQuery(QString::fromLatin1(request.body)).queryItemValue(QStringLiteral("input"), QUrl::FullyDecoded);
    };
    if (path == QLatin1String("/communication/") || path == QLatin1String("/communication/monitor/")) {
        m_sessionMessages << input();
        return JsonReply(200, m_sessionStart);
    }
    if (path.startsWith(QLatin1String("/communication/sessions/"))) {
        // Tested before the POST below, so ending a session adds no message. For
        // "/communication/sessions/42/end", mid(24) leaves "42/end" and chopped(4) leaves "42".
        if (path.endsWith(QLatin1String("/end"))) {
            m_endedSessions << path.mid(24).chopped(4);
            return JsonReply(200, {});
        }
        if (request.method == "POST")
            m_sessionMessages << input();
        QByteArray next;
        // All sessions share this one queue, and a request of any method takes the next document
        // from it. When the queue is empty the reply has an empty body.
        if (!m_sessionRequests.empty()) {
            next = m_sessionRequests.front();
            m_sessionRequests.pop_front();
        }
        Reply reply = JsonReply(200, next);
        reply.contentType = "application/xml";
        return reply;
    }
    if (path == QLatin1String("/rest-service/report/upload")) {
        const QList<Part> parts = ParseMultipart(request.Header("Content-Type"), request.body);
        m_uploads << parts;
        for (const Part& part : parts) {
            // Just an xmlReport part with a document id becomes a stored report, replacing one
            // with the same id. The other parts can be seen through Uploads.
            const QString id = part.name == "xmlReport" ? DocumentId(part.body) : QString();
            if (!id.isEmpty())
                m_reports[id.toLower()] = part.body;
        }
        return JsonReply(200, R"({"result":"stored"})");
    }
    if (path.startsWith(QLatin1String(ReportExportPath)) && request.method == "GET") {
        // sizeof counts the closing null of the array as well, hence 29 - 1 = 28 characters to
        // skip.
        const auto found = m_reports.find(path.mid(qsizetype(sizeof(ReportExportPath)) - 1).toLower());
        if (found == m_reports.end())
            return JsonReply(404, R"({"error":"no such report"})");
        Reply reply = JsonReply(200, found->second);
        reply.contentType = "application/xml";
        return reply;
    }
    return JsonReply(404, R"({"error":"unknown portal path"})");
}

// Walks from delimiter to delimiter and keeps the parts that are complete. Without a boundary in
// the content type the list is empty.
QList<StandInPortal::Part> StandInPortal::ParseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<Part> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9);
    // The boundary may be quoted: for "abc" in quotes the closing one is at index 4, so mid(1, 3)
    // gives abc.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        // The delimiter followed by two dashes closes the whole body.
        if (body.mid(position, 2) == "--")
            break;
        position += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        // The line break before a delimiter belongs to the delimiter, so it is searched for along
        // with it and stays out of the part's body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        // A part without a blank line or a following delimiter is unfinished; it is left out and
        // the parsing ends.
        if (headEnd < 0 || next < 0)
            break;
        Part part;
        // The word boundary keeps this from matching the end of filename=, which would give the
        // file's name as the part's name.
        static const QRegularExpression name(QStringLiteral(R"(\bname="([^"]*)\")"));
        static const QRegularExpression file(QStringLiteral(R"(\bfilename="([^"]*)\")"));
        const QString head = QString::fromLatin1(body.mid(position, headEnd - position));
        if (const auto m = name.match(head); m.hasMatch())
            part.name = m.captured(1).toLatin1();
        if (const auto m = file.match(head); m.hasMatch()) {
            // hasFileName tells an empty file name from a missing one.
            part.fileName = m.captured(1).toLatin1();
            part.hasFileName = true;
        }
        part.head = body.mid(position, headEnd - position);
        // Skips the 4 bytes of the blank line: with headEnd at 6 and next at 12, the body is the 2
        // bytes at 10 and 11.
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts << part;
        // Moves past the line break onto the delimiter itself, where the loop expects to start.
        position = next + 2;
    }
    return parts;
}
