#include "common/Trust/BoundedRequestRelay.h"

#include "TrustTestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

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

QByteArray ConnectToName(const QByteArray& name, quint16 port)
{
    QByteArray request = QByteArray("\x05\x01\x00\x03", 4) + char(name.size()) + name + QByteArray(2, '\0');
    qToBigEndian(port, request.data() + request.size() - 2);
    return request;
}

QByteArray Credentials(const QByteArray& user, const QByteArray& password)
{
    return QByteArray(1, '\x01') + char(user.size()) + user + char(password.size()) + password;
}

QByteArray Credentials(const QNetworkProxy& proxy)
{
    return Credentials(proxy.user().toLatin1(), proxy.password().toLatin1());
}

const QByteArray greeting("\x05\x01\x02", 3);
const QByteArray greeted("\x05\x02", 2);
const QByteArray accepted("\x01\x00", 2);
const QByteArray rejected("\x01\x01", 2);

QByteArray Reply(char code)
{
    QByteArray reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    reply[1] = code;
    return reply;
}

// Connects to the relay as another program here would, sends the bytes and returns what the
// relay answers: all of it until it closes the connection when it is to close, else until the
// answer is expected's. The wait ends at the first byte that departs from expected, so a relay
// that answers otherwise fails the check at once instead of holding it to the wait's bound.
QByteArray Talk(quint16 relayPort, const QByteArray& sent, const QByteArray& expected, bool closes)
{
    QTcpSocket client;
    client.setProxy(QNetworkProxy::NoProxy);
    client.connectToHost(QHostAddress::LocalHost, relayPort);
    ServeUntil([&] {
        return client.state() == QAbstractSocket::ConnectedState || client.state() == QAbstractSocket::UnconnectedState;
    });
    if (client.state() != QAbstractSocket::ConnectedState)
        return "not connected";
    client.write(sent);
    QByteArray answer;
    ServeUntil([&] {
        answer += client.readAll();
        if (!expected.startsWith(answer))
            return true;
        return closes ? client.state() == QAbstractSocket::UnconnectedState : answer == expected;
    });
    return answer;
}

// A client of the relay whose bytes are in the relay's socket before the relay has taken the
// connection: connected and written without serving the relay's events.
std::unique_ptr<QTcpSocket> Arrived(quint16 relayPort, const QByteArray& sent)
{
    auto client = std::make_unique<QTcpSocket>();
    client->setProxy(QNetworkProxy::NoProxy);
    client->connectToHost(QHostAddress::LocalHost, relayPort);
    if (!client->waitForConnected(10000))
        return nullptr;
    client->write(sent);
    if (!sent.isEmpty() && !client->waitForBytesWritten(10000))
        return nullptr;
    return client;
}

// A peer on a free loopback port that answers each request whole with one reply.
class AnsweringPeer {
public:
    explicit AnsweringPeer(QByteArray response)
        : m_response(std::move(response))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains("\r\n\r\n")) {
                        ++m_answered;
                        socket->write(m_response);
                    }
                });
            }
        });
    }
    bool Listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return m_server.serverPort(); }
    int Answered() const { return m_answered; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    int m_answered = 0;
};

} // namespace

// Another user on this computer may reach the relay's port while a request runs: the relay
// speaks SOCKS 5 to it, takes only the user name and password it gave the request's manager,
// connects only to the request's own host and port, and refuses all else.
TEST(BoundedRequestRelay, OnlyTheRequestsManagerIsRelayedAndOnlyToTheRequestsHostAndPort)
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
    Common::Trust::BoundedRequestRelay otherRelay(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 1024);

    // What the client presents between its greeting and its request.
    enum class Presents { Nothing, OwnCredentials, WrongPassword, WrongUser, OtherRelays };
    const struct {
        const char* name;
        const char* originHost;
        QByteArray greeting;
        Presents presents;
        QByteArray request;
        QByteArray answer;
    } rows[] = {
        { "no SOCKS 5", "127.0.0.1", "GET / HTTP/1.1\r\n\r\n", Presents::Nothing, {}, {} },
        { "no user name and password offered", "127.0.0.1", QByteArray("\x05\x01\x00", 3), Presents::Nothing,
          ConnectTo(port), QByteArray("\x05\xFF", 2) },
        { "a wrong password", "127.0.0.1", greeting, Presents::WrongPassword, ConnectTo(port), greeted + rejected },
        { "the password under another user name", "127.0.0.1", greeting, Presents::WrongUser, ConnectTo(port),
          greeted + rejected },
        { "another relay's user name and password", "127.0.0.1", greeting, Presents::OtherRelays, ConnectTo(port),
          greeted + rejected },
        { "no user name and password", "127.0.0.1", greeting, Presents::Nothing, ConnectTo(port), greeted },
        { "another port", "127.0.0.1", greeting, Presents::OwnCredentials, ConnectTo(other.serverPort()),
          greeted + accepted + Reply(0x02) },
        { "another name of the request's host", "127.0.0.1", greeting, Presents::OwnCredentials,
          ConnectToName("localhost", port), greeted + accepted + Reply(0x02) },
        { "the address of the request's host name", "localhost", greeting, Presents::OwnCredentials, ConnectTo(port),
          greeted + accepted + Reply(0x02) },
        { "a bind", "127.0.0.1", greeting, Presents::OwnCredentials, ConnectTo(port, 0x02),
          greeted + accepted + Reply(0x07) },
        { "an unknown address type", "127.0.0.1", greeting, Presents::OwnCredentials,
          QByteArray("\x05\x01\x00\x09\x00\x00\x00", 7), greeted + accepted + Reply(0x08) },
        { "the request's own host and port", "127.0.0.1", greeting, Presents::OwnCredentials,
          ConnectTo(port) + "question", greeted + accepted + Reply(0x00) + "answer" },
        { "the request's own host by name, in other letters", "localhost", greeting, Presents::OwnCredentials,
          ConnectToName("LocalHost", port) + "question", greeted + accepted + Reply(0x00) + "answer" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Common::Trust::BoundedRequestRelay relay(QUrl(QStringLiteral("http://%1:%2/").arg(row.originHost).arg(port)),
                                                 1024);
        ASSERT_TRUE(relay.Start());
        const QNetworkProxy own = relay.Proxy();
        ASSERT_EQ(own.type(), QNetworkProxy::Socks5Proxy);
        QByteArray presented;
        switch (row.presents) {
        case Presents::Nothing:
            break;
        case Presents::OwnCredentials:
            presented = Credentials(own);
            break;
        case Presents::WrongPassword:
            presented = Credentials(own.user().toLatin1(), own.password().toLatin1().toUpper());
            break;
        case Presents::WrongUser:
            presented = Credentials("relay", own.password().toLatin1());
            break;
        case Presents::OtherRelays:
            presented = Credentials(otherRelay.Proxy());
            break;
        }
        heard.clear();
        const bool refused = !row.answer.endsWith("answer");
        const QByteArray answer = Talk(own.port(), row.greeting + presented + row.request, row.answer, refused);
        EXPECT_EQ(answer.toHex().toStdString(), row.answer.toHex().toStdString());
        EXPECT_EQ(heard, refused ? QByteArray() : QByteArray("question"));
    }
}

// The relay's bound is the request's alone: another program here that reaches the relay's
// port while the request runs, with no credentials, wrong ones or the right ones and another
// name of the request's host, is refused and spends none of it.
TEST(BoundedRequestRelay, OthersOnThisComputerSpendNoneOfTheRequestsBound)
{
    const QByteArray body(4000, 'b');
    const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + body;
    QTcpServer origin;
    ASSERT_TRUE(origin.listen(QHostAddress::LocalHost));
    int answered = 0;
    QObject::connect(&origin, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = origin.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (socket->readAll().contains("\r\n\r\n")) {
                    ++answered;
                    socket->write(response);
                }
            });
        }
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/report").arg(origin.serverPort()));
    // Room for the request's reply and not a byte more.
    Common::Trust::BoundedRequestRelay relay(url, response.size());
    ASSERT_TRUE(relay.Start());
    bool exceeded = false;
    QObject::connect(&relay, &Common::Trust::BoundedRequestRelay::BoundExceeded, [&] {
        exceeded = true;
    });
    const QNetworkProxy own = relay.Proxy();
    const QByteArray get = "GET /report HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    const struct {
        const char* name;
        QByteArray sent;
        QByteArray answer;
    } others[] = {
        { "no credentials", QByteArray("\x05\x01\x00", 3) + ConnectTo(origin.serverPort()) + get,
          QByteArray("\x05\xFF", 2) },
        { "wrong credentials", greeting + Credentials("someone", "guessed") + ConnectTo(origin.serverPort()) + get,
          greeted + rejected },
        { "the right credentials and another name of the host",
          greeting + Credentials(own) + ConnectToName("localhost", origin.serverPort()) + get,
          greeted + accepted + Reply(0x02) },
    };
    // More of them than the relay holds at once come and go before the request connects.
    for (int round = 0; round < 12; ++round) {
        for (const auto& other : others) {
            SCOPED_TRACE(other.name);
            EXPECT_EQ(Talk(own.port(), other.sent, other.answer, true).toHex().toStdString(),
                      other.answer.toHex().toStdString());
        }
    }
    QNetworkAccessManager manager;
    manager.setProxy(own);
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    ASSERT_TRUE(ServeUntil([&] {
        return reply->isFinished();
    }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), body);
    EXPECT_FALSE(exceeded);
    EXPECT_EQ(answered, 1);
}

// Any program here may connect to the relay's port, as fast as it likes, while the thread the
// relay serves is busy: the relay resets each connection that is not this process's own at
// once, so the port's listen queue never fills, and the request's own still get through.
TEST(BoundedRequestRelay, ConnectionsOfOtherProgramsAreResetAtOnce)
{
    using TrustTestSupport::Flooder;
    const QByteArray body(4000, 'b');
    AnsweringPeer origin("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + body);
    ASSERT_TRUE(origin.Listen());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/report").arg(origin.Port()));
    const struct {
        const char* name;
        Flooder flooder;
    } rows[] = { { "another user", Flooder::AnotherUser },
                 { "another program of this user", Flooder::AnotherProgramOfThisUser } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (const QString why = TrustTestSupport::FloodUnavailable(row.flooder); !why.isEmpty()) {
            std::cout << "[ SKIPPED  ] " << row.name << ": " << why.toStdString() << std::endl;
            continue;
        }
        Common::Trust::BoundedRequestRelay relay(url, 64 * 1024);
        ASSERT_TRUE(relay.Start()) << relay.StartFailure().toStdString();
        QProcess flood;
        ASSERT_TRUE(TrustTestSupport::StartFlood(flood, row.flooder, relay.Proxy().port()));
        // Far more than the listen queue holds, while this thread serves nothing.
        EXPECT_TRUE(TrustTestSupport::WaitForEnded(flood, 5000)) << "the flood's connections wait unanswered";

        QNetworkAccessManager manager;
        manager.setProxy(relay.Proxy());
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
        ASSERT_TRUE(ServeUntil([&] {
            return reply->isFinished();
        }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->readAll(), body);
        EXPECT_GE(relay.RefusedOthers(), 5000U);
        flood.kill();
        flood.waitForFinished(10000);
    }
}

// This process's clients that have not shown the relay's credentials hold at most the places
// kept for them: a newcomer then waits, and none that holds one gives way to it, for the one
// that holds it may be the request's own. When a place comes free the newcomer takes it.
TEST(BoundedRequestRelay, AClientNotAuthenticatedNeverGivesWayToANewcomer)
{
    AnsweringPeer origin("answer");
    ASSERT_TRUE(origin.Listen());
    // No client's handshake deadline passes here: only the places decide.
    Common::Trust::BoundedRequestRelay relay(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(origin.Port())), 1024,
                                             std::chrono::hours(1));
    ASSERT_TRUE(relay.Start());
    const QNetworkProxy own = relay.Proxy();

    const QByteArray stages[] = { {}, greeting.left(1), greeting, greeting + Credentials(own).left(7) };
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    for (int i = 0; i < 32; ++i) {
        const QByteArray& sent = stages[i % std::size(stages)];
        holders.push_back(Arrived(own.port(), sent));
        ASSERT_TRUE(holders.back()) << "holder " << i;
        QByteArray answer;
        // Each is taken before the next comes: a greeted one has its answer.
        ASSERT_TRUE(ServeUntil([&] {
            answer += holders.back()->readAll();
            return !sent.startsWith(greeting) || answer == greeted;
        })) << "holder "
            << i;
    }
    // The newcomer's greeting and credentials wait in its socket, unanswered, while every
    // place is held.
    const std::unique_ptr<QTcpSocket> newcomer = Arrived(own.port(), greeting + Credentials(own));
    ASSERT_TRUE(newcomer);
    QByteArray heard;
    // Its connection and bytes are there before this thread serves the relay: a relay that
    // took the newcomer would have answered it within a round or two.
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        heard += newcomer->readAll();
    }
    EXPECT_EQ(heard, QByteArray());
    for (std::size_t i = 0; i < holders.size(); ++i)
        EXPECT_EQ(holders[i]->state(), QAbstractSocket::ConnectedState) << "holder " << i << " gave way";

    holders.front()->disconnectFromHost();
    ASSERT_TRUE(ServeUntil([&] {
        heard += newcomer->readAll();
        return heard.size() >= greeted.size() + accepted.size();
    }));
    EXPECT_EQ(heard.toHex().toStdString(), (greeted + accepted).toHex().toStdString());
    for (std::size_t i = 1; i < holders.size(); ++i)
        EXPECT_EQ(holders[i]->state(), QAbstractSocket::ConnectedState) << "holder " << i << " gave way";
}

// A client that has not shown the relay's user name and password by the handshake deadline
// is dropped, in whatever stage of the handshake it stands; one that has shown them stays
// past the deadline, and is led on to the request's peer when it asks.
TEST(BoundedRequestRelay, AClientNotAuthenticatedByTheDeadlineIsDropped)
{
    AnsweringPeer origin("answer");
    ASSERT_TRUE(origin.Listen());
    Common::Trust::BoundedRequestRelay relay(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(origin.Port())), 1024,
                                             std::chrono::milliseconds(1));
    ASSERT_TRUE(relay.Start());
    const QNetworkProxy own = relay.Proxy();
    // Its greeting and credentials wait in the relay's socket before the relay takes it.
    const std::unique_ptr<QTcpSocket> authenticated = Arrived(own.port(), greeting + Credentials(own));
    ASSERT_TRUE(authenticated);
    QByteArray heard;
    ASSERT_TRUE(ServeUntil([&] {
        heard += authenticated->readAll();
        return heard.size() >= greeted.size() + accepted.size()
            || authenticated->state() == QAbstractSocket::UnconnectedState;
    }));
    ASSERT_EQ(heard.toHex().toStdString(), (greeted + accepted).toHex().toStdString());

    const struct {
        const char* name;
        QByteArray sent;
    } rows[] = {
        { "says nothing", {} },
        { "half a greeting", greeting.left(1) },
        { "greets only", greeting },
        { "greets and sends part of the credentials", greeting + Credentials(own).chopped(1) },
    };
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (const auto& row : rows) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->setProxy(QNetworkProxy::NoProxy);
        idle.back()->connectToHost(QHostAddress::LocalHost, own.port());
        QObject::connect(idle.back().get(), &QTcpSocket::connected, idle.back().get(),
                         [client = idle.back().get(), sent = row.sent] {
                             client->write(sent);
                         });
    }
    const bool allDropped = ServeUntil([&] {
        return std::all_of(idle.begin(), idle.end(), [](const std::unique_ptr<QTcpSocket>& client) {
            return client->state() == QAbstractSocket::UnconnectedState;
        });
    });
    for (std::size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(idle[i]->state(), QAbstractSocket::UnconnectedState) << rows[i].name;
    ASSERT_TRUE(allDropped);

    // Every deadline has passed, the first client's before the others'.
    EXPECT_EQ(authenticated->state(), QAbstractSocket::ConnectedState);
    authenticated->write(ConnectTo(origin.Port()) + "question\r\n\r\n");
    const QByteArray expected = Reply(0x00) + "answer";
    QByteArray answer;
    ServeUntil([&] {
        answer += authenticated->readAll();
        return !expected.startsWith(answer) || answer == expected;
    });
    EXPECT_EQ(answer.toHex().toStdString(), expected.toHex().toStdString());
}

// Through the program's own proxy the relay asks its user name and password all the same:
// another program here reaches the proxy through it only as far as the request's own tunnel,
// and spends nothing of the request's bound.
TEST(BoundedRequestRelay, ThroughTheProgramsProxyOthersAreAskedTheRelaysCredentialsToo)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray asked;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = proxy.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&asked, socket] {
                asked += socket->readAll();
            });
    });
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort(), "user", "secret"));
    Common::Trust::BoundedRequestRelay relay(QUrl(QStringLiteral("https://portal.test/export")), 1024);
    QNetworkProxy::setApplicationProxy(saved);
    ASSERT_TRUE(relay.Start());
    const QNetworkProxy own = relay.Proxy();
    EXPECT_EQ(own.type(), QNetworkProxy::Socks5Proxy);

    const struct {
        const char* name;
        QByteArray sent;
        QByteArray answer;
    } others[] = {
        { "the proxy's protocol", "CONNECT portal.test:443 HTTP/1.1\r\nHost: portal.test:443\r\n\r\n", {} },
        { "no credentials", QByteArray("\x05\x01\x00", 3) + ConnectToName("portal.test", 443),
          QByteArray("\x05\xFF", 2) },
        { "the proxy's user name and password",
          greeting + Credentials("user", "secret") + ConnectToName("portal.test", 443), greeted + rejected },
        { "the right credentials and another port", greeting + Credentials(own) + ConnectToName("portal.test", 80),
          greeted + accepted + Reply(0x02) },
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_EQ(Talk(own.port(), other.sent, other.answer, true).toHex().toStdString(),
                  other.answer.toHex().toStdString());
    }
    EXPECT_EQ(asked, QByteArray());

    // The request's own tunnel is asked of the proxy, with the program's user name and password.
    const QByteArray tunnel = "CONNECT portal.test:443 HTTP/1.1\r\nHost: portal.test:443\r\n"
                              "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n";
    QTcpSocket client;
    client.setProxy(QNetworkProxy::NoProxy);
    client.connectToHost(QHostAddress::LocalHost, own.port());
    client.write(greeting + Credentials(own) + ConnectToName("portal.test", 443));
    EXPECT_TRUE(ServeUntil([&] {
        return !tunnel.startsWith(asked) || asked == tunnel;
    }));
    EXPECT_EQ(asked.toStdString(), tunnel.toStdString());
}

// The user name and password exchange, read as it comes: more bytes until it is whole, then
// the relay's own credentials accepted and every other answer refused.
TEST(BoundedRequestRelay, ReadSocksTakesOnlyTheRelaysOwnUserNameAndPassword)
{
    using Relay = Common::Trust::BoundedRequestRelay;
    using Kind = Relay::SocksStep::Kind;
    const QByteArray user("u-0123");
    const QByteArray password("p-4567");
    const QByteArray own = Credentials(user, password);
    const struct {
        const char* name;
        Relay::SocksStage stage;
        QByteArray bytes;
        Kind kind;
        qsizetype used;
        QByteArray reply;
    } rows[] = {
        { "a greeting offering a user name and password", Relay::SocksStage::Greeting,
          QByteArray("\x05\x02\x00\x02", 4), Kind::Greeting, 4, greeted },
        { "a greeting offering no authentication only", Relay::SocksStage::Greeting, QByteArray("\x05\x01\x00", 3),
          Kind::Refuse, 3, QByteArray("\x05\xFF", 2) },
        { "a greeting short of its methods",
          Relay::SocksStage::Greeting,
          QByteArray("\x05\x02\x02", 3),
          Kind::More,
          0,
          {} },
        { "nothing yet", Relay::SocksStage::Authentication, {}, Kind::More, 0, {} },
        { "the version alone", Relay::SocksStage::Authentication, own.left(1), Kind::More, 0, {} },
        { "short of the user name", Relay::SocksStage::Authentication, own.left(5), Kind::More, 0, {} },
        { "short of the password's length",
          Relay::SocksStage::Authentication,
          own.left(2 + user.size()),
          Kind::More,
          0,
          {} },
        { "short of the password", Relay::SocksStage::Authentication, own.chopped(1), Kind::More, 0, {} },
        { "the relay's own", Relay::SocksStage::Authentication, own, Kind::Authenticated, own.size(), accepted },
        { "the relay's own and the request after them", Relay::SocksStage::Authentication, own + ConnectTo(80),
          Kind::Authenticated, own.size(), accepted },
        { "a wrong password", Relay::SocksStage::Authentication, Credentials(user, "p-4568"), Kind::Refuse, own.size(),
          rejected },
        { "a wrong user name", Relay::SocksStage::Authentication, Credentials("u-0124", password), Kind::Refuse,
          own.size(), rejected },
        { "the password's beginning", Relay::SocksStage::Authentication, Credentials(user, "p-45"), Kind::Refuse,
          own.size() - 2, rejected },
        { "the password and more", Relay::SocksStage::Authentication, Credentials(user, "p-45678"), Kind::Refuse,
          own.size() + 1, rejected },
        { "user name and password swapped", Relay::SocksStage::Authentication, Credentials(password, user),
          Kind::Refuse, own.size(), rejected },
        { "empty ones", Relay::SocksStage::Authentication, Credentials({}, {}), Kind::Refuse, 3, rejected },
        { "another version", Relay::SocksStage::Authentication, QByteArray("\x05") + own.mid(1), Kind::Refuse, 0, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Relay::SocksStep step = Relay::ReadSocks(row.bytes, row.stage, user, password);
        EXPECT_EQ(step.kind, row.kind);
        EXPECT_EQ(step.used, row.used);
        EXPECT_EQ(step.reply.toHex().toStdString(), row.reply.toHex().toStdString());
    }
    // A relay without credentials of its own takes none, not even empty ones.
    EXPECT_EQ(Relay::ReadSocks(Credentials({}, {}), Relay::SocksStage::Authentication, {}, {}).kind, Kind::Refuse);
}
