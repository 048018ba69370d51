#include "common/Trust/BoundedRequest.h"

#include "TrustTestSupport.h"

#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

// A peer on a free loopback port that answers every request with the opening given, then,
// when told, the same piece of text again and again for as long as the connection lasts,
// writing only while little of it waits unsent.
class EndlessPeer {
public:
    EndlessPeer(QByteArray opening, QByteArray piece)
        : m_opening(std::move(opening))
        , m_piece(std::move(piece))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(m_opening);
                        Feed(socket);
                    }
                });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    Feed(socket);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_server.serverPort())); }
    qint64 Sent() const { return m_sent; }
    QByteArray Request() const { return m_request; }

private:
    void Feed(QTcpSocket* socket)
    {
        while (!m_piece.isEmpty() && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 256 * 1024)
            m_sent += socket->write(m_piece);
    }

    QTcpServer m_server;
    QByteArray m_opening;
    QByteArray m_piece;
    QByteArray m_request;
    qint64 m_sent = 0;
};

// The program's HTTP proxy on a free loopback port: it answers a tunnel's request with the
// answer given, closing the connection when that is empty, and then serves as the peer at
// the tunnel's end, with one reply to each request.
class TunnelProxy {
public:
    TunnelProxy(QByteArray answer, QByteArray response)
        : m_answer(std::move(answer))
        , m_response(std::move(response))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& heard = m_heard[socket];
                    heard += socket->readAll();
                    if (!heard.contains("\r\n\r\n"))
                        return;
                    if (m_asked.isEmpty())
                        m_asked = heard;
                    const bool tunnelled = socket->property("tunnelled").toBool();
                    heard.clear();
                    if (tunnelled) {
                        socket->write(m_response);
                        return;
                    }
                    if (m_answer.isEmpty()) {
                        socket->close();
                        return;
                    }
                    socket->setProperty("tunnelled", true);
                    socket->write(m_answer);
                });
            }
        });
    }

    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_server.serverPort(); }
    // The first request the proxy was sent.
    QByteArray Asked() const { return m_asked; }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_response;
    QByteArray m_asked;
    std::map<QTcpSocket*, QByteArray> m_heard;
};

// Sets the program's proxy while it lives, as the eraser's start does.
class ProgramProxy {
public:
    ProgramProxy(quint16 port, const QString& user, const QString& password)
        : m_saved(QNetworkProxy::applicationProxy())
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port, user, password));
    }
    ~ProgramProxy() { QNetworkProxy::setApplicationProxy(m_saved); }

private:
    QNetworkProxy m_saved;
};

// The deadline is far beyond what the bound needs; unbounded, the peer would run into it.
Common::Trust::BoundedReply Get(const QUrl& url, qint64 maxBytes,
                                std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    Common::Trust::ReplyBounds bounds;
    bounds.maxBodyBytes = maxBytes;
    bounds.deadline = deadline;
    return Common::Trust::SendBounded(QNetworkRequest(url), bounds,
                                      [](QNetworkAccessManager& manager, const QNetworkRequest& request) {
                                          return manager.get(request);
                                      },
                                      {});
}

} // namespace

// Qt reads a status line and headers without end until they are complete: what the peer
// sends counts against the reply's bound from its first byte, so an endless header ends
// with the bound's error at the bound, and memory stays near it.
TEST(BoundedRequest, AnEndlessStatusLineOrHeaderEndsAtTheReplysBound)
{
    constexpr qint64 bound = 1024 * 1024;
    const struct {
        const char* name;
        QByteArray opening;
        QByteArray piece;
    } rows[] = {
        { "an endless status line", "HTTP/1.1 200 ", QByteArray(16 * 1024, 'o') },
        { "an endless header line", "HTTP/1.1 200 OK\r\nX-Endless: ", QByteArray(16 * 1024, 'h') },
        { "endless header lines", "HTTP/1.1 200 OK\r\n", QByteArray("X-Again: and again\r\n").repeated(1000) },
        { "headers and a body past the bound",
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Large: " + QByteArray(700000, 'x')
              + "\r\nContent-Length: 600000\r\n\r\n" + QByteArray(600000, 'b'),
          {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EndlessPeer peer(row.opening, row.piece);
        ASSERT_TRUE(peer.Listen());
        LogCapture log;
        const PeakMemory peak;
        const Common::Trust::BoundedReply reply = Get(peer.Url(), bound);
        std::cout << row.name << ": peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB, "
                  << peer.Sent() << " bytes sent" << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
        EXPECT_TRUE(reply.tooLarge);
        EXPECT_FALSE(reply.timedOut);
        EXPECT_FALSE(reply.Complete());
        EXPECT_EQ(reply.Failure(), "the reply is larger than the call allows");
        EXPECT_TRUE(reply.body.isEmpty());
        // The body's bound, a sixteenth more and 64 KiB for what comes with it.
        EXPECT_EQ(
            log.Count(QStringLiteral("Reply from %1 refused: larger than %2 bytes with its status line and headers")
                          .arg(peer.Url().toString())
                          .arg(bound + bound / 16 + 64 * 1024)),
            1);
        EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 64);
    }
}

// Through the relay that counts it, a reply within the bound reads as it did, and a peer
// that is not there is refused as it was.
TEST(BoundedRequest, RepliesWithinTheBoundAndRefusedConnectionsReadAsBefore)
{
    const QByteArray body(200000, 'b');
    EndlessPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 200000\r\nX-Kept: yes\r\n\r\n" + body, {});
    ASSERT_TRUE(peer.Listen());
    const Common::Trust::BoundedReply reply = Get(peer.Url(), 256 * 1024);
    EXPECT_TRUE(reply.Complete()) << reply.Failure().toStdString();
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, body);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    const Common::Trust::BoundedReply refused = Get(gone, 256 * 1024);
    EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError) << refused.errorText.toStdString();
    EXPECT_FALSE(refused.Complete());
}

// With the program's own proxy the request speaks to it through the relay, which counts
// what the proxy passes on.
TEST(BoundedRequest, ThroughTheProgramsProxyTheBoundHoldsToo)
{
    EndlessPeer proxy("HTTP/1.1 200 OK\r\nX-Endless: ", QByteArray(16 * 1024, 'p'));
    ASSERT_TRUE(proxy.Listen());
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.Url().port(), "user", "secret"));
    // A name only the proxy knows: nothing here looks it up.
    const Common::Trust::BoundedReply reply = Get(QUrl(QStringLiteral("http://portal.test/export")), 1024 * 1024);
    QNetworkProxy::setApplicationProxy(saved);
    EXPECT_TRUE(reply.tooLarge);
    EXPECT_EQ(reply.Failure(), "the reply is larger than the call allows");
    // The relay asks the proxy for the tunnel, with the program's user name and password.
    EXPECT_EQ(proxy.Request().toStdString(),
              "CONNECT portal.test:80 HTTP/1.1\r\nHost: portal.test:80\r\n"
              "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
}

// Through the program's proxy the request goes as far as the proxy lets it, and when the
// proxy refuses it, the request's failure says what the proxy answered, naming the proxy the
// operator set rather than the relay between them.
TEST(BoundedRequest, ThroughTheProgramsProxyARefusalReadsAsTheProxysAnswer)
{
    const QByteArray body(3000, 'b');
    const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + body;
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 gonePort = gone.serverPort();
    gone.close();
    const struct {
        const char* name;
        QByteArray answer;
        bool listening;
        QNetworkReply::NetworkError error;
        QString failure; // %1: the proxy's host and port
    } rows[] = {
        { "a tunnel made", "HTTP/1.1 200 Connection established\r\n\r\n", true, QNetworkReply::NoError, {} },
        { "the user name and password refused",
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n", true,
          QNetworkReply::ProxyAuthenticationRequiredError,
          "the proxy %1 refused the connection to portal.test:80 with the user name and password given: "
          "HTTP/1.1 407 Proxy Authentication Required" },
        { "the peer forbidden", "HTTP/1.1 403 Forbidden\x1b[2J\r\nContent-Length: 0\r\n\r\n", true,
          QNetworkReply::ProxyConnectionRefusedError,
          "the proxy %1 refused the connection to portal.test:80: HTTP/1.1 403 Forbidden?[2J" },
        { "closed without an answer",
          {},
          true,
          QNetworkReply::ProxyConnectionClosedError,
          "the proxy %1 closed the connection to portal.test:80 before it answered" },
        { "no proxy listening",
          {},
          false,
          QNetworkReply::ProxyConnectionRefusedError,
          "the proxy %1 could not be reached for the connection to portal.test:80: Connection refused" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TunnelProxy proxy(row.answer, response);
        ASSERT_TRUE(proxy.Listen());
        const quint16 port = row.listening ? proxy.Port() : gonePort;
        const Common::Trust::BoundedReply reply = [&] {
            const ProgramProxy programs(port, "user", "secret");
            // Far beyond what a refusal needs, and short of the check's limit for all rows.
            return Get(QUrl(QStringLiteral("http://portal.test/export")), 64 * 1024, std::chrono::seconds(10));
        }();
        EXPECT_EQ(reply.error, row.error) << reply.errorText.toStdString();
        if (row.error == QNetworkReply::NoError) {
            EXPECT_TRUE(reply.Complete()) << reply.Failure().toStdString();
            EXPECT_EQ(reply.body, body);
            continue;
        }
        const QString failure = row.failure.arg(QStringLiteral("127.0.0.1:%1").arg(port));
        EXPECT_EQ(reply.errorText.toStdString(), failure.toStdString());
        EXPECT_EQ(reply.Failure().toStdString(), failure.toStdString());
        EXPECT_FALSE(reply.Complete());
    }
}

// This process may hold more idle connections to the relay than it has places for before the
// request's own manager comes: they hold their places only until their handshake deadline,
// and the request still gets its reply.
TEST(BoundedRequest, IdleConnectionsToTheRelayBeforeTheRequestKeepItOutNever)
{
    const QByteArray body(2000, 'b');
    EndlessPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + body, {});
    ASSERT_TRUE(peer.Listen());
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    Common::Trust::ReplyBounds bounds;
    // Far beyond what the request needs, short of the check's limit.
    bounds.deadline = std::chrono::seconds(20);
    const Common::Trust::BoundedReply reply
        = Common::Trust::SendBounded(QNetworkRequest(peer.Url()), bounds,
                                     [&idle](QNetworkAccessManager& manager, const QNetworkRequest& request) {
                                         // Greeted or not, they wait for the relay to take them before the request does.
                                         for (int i = 0; i < 40; ++i) {
                                             auto client = std::make_unique<QTcpSocket>();
                                             client->setProxy(QNetworkProxy::NoProxy);
                                             client->connectToHost(QHostAddress::LocalHost, manager.proxy().port());
                                             if (client->waitForConnected(10000) && i % 2 == 1) {
                                                 client->write("\x05\x01\x02");
                                                 client->waitForBytesWritten(10000);
                                             }
                                             idle.push_back(std::move(client));
                                         }
                                         return manager.get(request);
                                     },
                                     {});
    ASSERT_EQ(idle.size(), 40U);
    EXPECT_TRUE(reply.Complete()) << reply.Failure().toStdString();
    EXPECT_EQ(reply.body, body);
}

// When the relay refuses or drops the request's own connection, or the request's connection to
// it is never led on before the deadline, the failure says it was the relay's, not the peer's.
TEST(BoundedRequest, ARelayFailureSaysItIsTheRelays)
{
    EndlessPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", {});
    ASSERT_TRUE(peer.Listen());
    const QString relayFor = QStringLiteral("loopback relay for 127.0.0.1:%1").arg(peer.Url().port());
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    const struct {
        const char* name;
        // Spoils the relay's proxy for the request's manager, or keeps the relay busy.
        std::function<void(QNetworkAccessManager&)> prepare;
        std::chrono::milliseconds deadline;
        bool timedOut;
        QString failure;
    } rows[] = {
        { "credentials the relay does not take",
          [](QNetworkAccessManager& manager) {
              QNetworkProxy relay = manager.proxy();
              relay.setPassword(relay.password() + QStringLiteral("x"));
              manager.setProxy(relay);
          },
          std::chrono::seconds(20), false,
          QStringLiteral("the %1 closed the request's connection before it was led on").arg(relayFor) },
        // Every place for a client not yet authenticated is held, past the request's deadline.
        { "no place free before the deadline",
          [&holders](QNetworkAccessManager& manager) {
              for (int i = 0; i < 32; ++i) {
                  holders.push_back(std::make_unique<QTcpSocket>());
                  holders.back()->setProxy(QNetworkProxy::NoProxy);
                  holders.back()->connectToHost(QHostAddress::LocalHost, manager.proxy().port());
                  holders.back()->waitForConnected(10000);
              }
          },
          std::chrono::milliseconds(300), true,
          QStringLiteral("timed out: the request's connection to its %1 was not made in time").arg(relayFor) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Common::Trust::ReplyBounds bounds;
        bounds.deadline = row.deadline;
        const Common::Trust::BoundedReply reply
            = Common::Trust::SendBounded(QNetworkRequest(peer.Url()), bounds,
                                         [&row](QNetworkAccessManager& manager, const QNetworkRequest& request) {
                                             row.prepare(manager);
                                             return manager.get(request);
                                         },
                                         {});
        EXPECT_FALSE(reply.Complete());
        EXPECT_EQ(reply.timedOut, row.timedOut);
        EXPECT_TRUE(reply.Failure().startsWith(row.failure)) << reply.Failure().toStdString();
        EXPECT_TRUE(peer.Request().isEmpty());
        holders.clear();
    }
}

// Another user here floods the relay's port with connections while the request runs on a
// computer so slow that its thread serves nothing for a while, before the request's manager
// connects and after: the flood never fills the relay's listen queue, and the request gets
// its reply.
TEST(BoundedRequest, AnotherUsersFloodOfTheRelaysPortKeepsTheRequestOutNever)
{
    if (const QString why = TrustTestSupport::FloodUnavailable(TrustTestSupport::Flooder::AnotherUser); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QByteArray body(2000, 'b');
    EndlessPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + body, {});
    ASSERT_TRUE(peer.Listen());
    LogCapture log;
    QProcess flood;
    bool floodStarted = false;
    bool endedBefore = false;
    bool endedAfter = false;
    Common::Trust::ReplyBounds bounds;
    bounds.deadline = std::chrono::seconds(60);
    const Common::Trust::BoundedReply reply
        = Common::Trust::SendBounded(QNetworkRequest(peer.Url()), bounds,
                                     [&](QNetworkAccessManager& manager, const QNetworkRequest& request) {
                                         floodStarted = TrustTestSupport::StartFlood(
                                             flood, TrustTestSupport::Flooder::AnotherUser, manager.proxy().port());
                                         // Many times the listen queue's length each time, while this thread serves nothing.
                                         endedBefore = floodStarted && TrustTestSupport::WaitForEnded(flood, 3000);
                                         QNetworkReply* started = manager.get(request);
                                         endedAfter = floodStarted && TrustTestSupport::WaitForEnded(flood, 3000);
                                         return started;
                                     },
                                     {});
    flood.kill();
    flood.waitForFinished(10000);
    ASSERT_TRUE(floodStarted);
    EXPECT_TRUE(endedBefore) << "the flood's connections waited unanswered before the request";
    EXPECT_TRUE(endedAfter) << "the flood's connections waited unanswered after the request began";
    EXPECT_TRUE(reply.Complete()) << reply.Failure().toStdString();
    EXPECT_EQ(reply.body, body);
    EXPECT_TRUE(log.Contains(QStringLiteral("connections of other programs to its loopback relay were refused")));
}
