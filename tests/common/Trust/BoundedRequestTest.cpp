#include "common/Trust/BoundedRequest.h"

#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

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

Common::Trust::BoundedReply Get(const QUrl& url, qint64 maxBytes)
{
    Common::Trust::ReplyBounds bounds;
    bounds.maxBodyBytes = maxBytes;
    // Far beyond what the bound needs; unbounded, the peer would run into it.
    bounds.deadline = std::chrono::seconds(60);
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
    EXPECT_TRUE(proxy.Request().startsWith("GET http://portal.test/export HTTP/1.1\r\n"))
        << proxy.Request().toStdString();
}
