#include "common/Trust/BoundedRequestRelay.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Serves this thread's events, where the relay works, until done or 10 s have passed.
bool ServeUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QByteArray ConnectTo(quint16 port, char command = 0x01)
{
    QByteArray request("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
    request[1] = command;
    qToBigEndian(port, request.data() + 8);
    return request;
}

const QByteArray greeting("\x05\x01\x00", 3);
const QByteArray greeted("\x05\x00", 2);

QByteArray Reply(char code)
{
    QByteArray reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    reply[1] = code;
    return reply;
}

} // namespace

// Another user on this computer may reach the relay's port while a request runs: the relay
// speaks SOCKS 5 to it, connects only to the request's own port, and refuses all else.
TEST(BoundedRequestRelay, OnlyTheRequestsOwnPortIsRelayed)
{
    QTcpServer origin;
    ASSERT_TRUE(origin.listen(QHostAddress::LocalHost));
    QByteArray heard;
    QObject::connect(&origin, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = origin.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&heard, socket] {
            heard += socket->readAll();
            socket->write("answer");
        });
    });
    const quint16 port = origin.serverPort();
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));

    const struct {
        const char* name;
        QByteArray sent;
        QByteArray answer;
    } rows[] = {
        { "no SOCKS 5", "GET / HTTP/1.1\r\n\r\n", {} },
        { "no method without authentication", QByteArray("\x05\x01\x02", 3), QByteArray("\x05\xFF", 2) },
        { "another port", greeting + ConnectTo(other.serverPort()), greeted + Reply(0x02) },
        { "a bind", greeting + ConnectTo(port, 0x02), greeted + Reply(0x07) },
        { "an unknown address type", greeting + QByteArray("\x05\x01\x00\x09\x00\x00\x00", 7), greeted + Reply(0x08) },
        { "the request's own port", greeting + ConnectTo(port) + "question", greeted + Reply(0x00) + "answer" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Common::Trust::BoundedRequestRelay relay(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 1024);
        ASSERT_TRUE(relay.Start());
        heard.clear();
        QTcpSocket client;
        client.setProxy(QNetworkProxy::NoProxy);
        client.connectToHost(QHostAddress::LocalHost, relay.Proxy().port());
        ASSERT_TRUE(ServeUntil([&] {
            return client.state() == QAbstractSocket::ConnectedState;
        }));
        client.write(row.sent);
        QByteArray answer;
        const bool refused = !row.answer.endsWith("answer");
        ServeUntil([&] {
            answer += client.readAll();
            return refused ? client.state() == QAbstractSocket::UnconnectedState : answer.size() >= row.answer.size();
        });
        EXPECT_EQ(answer.toHex().toStdString(), row.answer.toHex().toStdString());
        EXPECT_EQ(heard, refused ? QByteArray() : QByteArray("question"));
    }
}
