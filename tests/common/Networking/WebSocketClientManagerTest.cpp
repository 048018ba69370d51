#include "common/Networking/WebSocketClientManager.h"

#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/WebSocketListener.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <memory>

namespace {

// python3 reads a frame as a listener would.
QString Python(const QString& script, const QString& input)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script });
    python.write(input.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(python.readAllStandardError()).trimmed();
}

QString SessionIdOf(const QString& frame)
{
    return Python(QStringLiteral("import json,sys; print(json.loads(sys.stdin.read())['SessionId'])"), frame);
}

Common::DataStructs::ConnectionStartup Hello()
{
    Common::DataStructs::ConnectionStartup hello;
    hello.Product = "Corvane Quillmere";
    hello.ProductVersion = "1.0.0.0";
    hello.ProductBuildDate = "2026-12-01T10:00:00Z";
    return hello;
}

// The manager on a thread of its own, as the Controller keeps it.
class WebSocketClientManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = new WebSocketClientManager;
        manager->SetReconnectPeriod(std::chrono::milliseconds(300));
        manager->SetConnectTimeout(std::chrono::seconds(10));
        manager->moveToThread(&thread);
        thread.start();
        status = std::make_unique<QSignalSpy>(manager, &WebSocketClientManager::ConnectionStatus);
    }

    void TearDown() override
    {
        status.reset();
        QMetaObject::invokeMethod(
            manager,
            [this] {
                delete manager;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // Connects and waits for the one status, which may come before the wait begins (a spy's
    // wait looks only for a later one).
    bool Connect(const QStringList& urls)
    {
        emit manager->ConnectClients(urls, Hello());
        for (int i = 0; i < 2000 && status->count() == 0; ++i)
            QTest::qWait(10);
        return status->count() > 0;
    }

    static QStringList Texts(const QList<WebSocketListener::Frame>& frames, int connection)
    {
        QStringList texts;
        for (const auto& frame : frames)
            if (frame.connection == connection)
                texts << frame.text;
        return texts;
    }

    QThread thread;
    WebSocketClientManager* manager = nullptr;
    std::unique_ptr<QSignalSpy> status;
};

TEST_F(WebSocketClientManagerTest, HelloOpensEveryConnectionAndADuplicateAddressIsOneClient)
{
    WebSocketListener listener;
    ASSERT_TRUE(listener.Start());
    LogCapture log;
    ASSERT_TRUE(Connect({ listener.Url(), listener.Url() }));
    ASSERT_EQ(status->count(), 1);
    EXPECT_TRUE(status->at(0).at(0).toBool());
    EXPECT_EQ(log.Count(QStringLiteral("Unable to establish web socket connection to url: ") + listener.Url()), 1);

    manager->SendWipeProgress({});
    ASSERT_TRUE(listener.WaitForFrames(2, 10000));
    QList<WebSocketListener::Frame> frames = listener.Frames();
    EXPECT_EQ(frames.size(), 2) << "one client";
    const QStringList first = Texts(frames, 1);
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("{\"SessionId\":\"%1\",\"Product\"").arg(manager->GetSessionId())))
        << first[0].toStdString();
    EXPECT_TRUE(first[1].contains(QStringLiteral("\"WipeProgress\":[]")));

    // A dropped connection is opened again and greeted again, with the same SessionId.
    listener.Drop();
    ASSERT_TRUE(listener.WaitForFrames(3, 15000));
    frames = listener.Frames();
    const QStringList second = Texts(frames, 2);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(second[0].contains(QStringLiteral("\"Product\":\"Corvane Quillmere\"")));
    EXPECT_EQ(SessionIdOf(second[0]), manager->GetSessionId());
    EXPECT_EQ(manager->GetSessionId().size(), 36);
    EXPECT_EQ(manager->GetSessionId(), manager->GetSessionId().toUpper());
    EXPECT_EQ(status->count(), 1) << "no further status";
}

TEST_F(WebSocketClientManagerTest, ListenerDownAtStartIsTriedAgainAndGreetedFirst)
{
    WebSocketListener listener;
    LogCapture log;
    ASSERT_TRUE(Connect({ listener.Url() }));
    ASSERT_EQ(status->count(), 1);
    EXPECT_FALSE(status->at(0).at(0).toBool());
    EXPECT_TRUE(log.Contains(QStringLiteral("Not all web socket connections could be established.")));

    manager->SendWipeProgress({});
    manager->SendJobsStarting({});
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Error sending message to web socket at url: ") + listener.Url(), 2,
                            std::chrono::seconds(10)));

    ASSERT_TRUE(listener.Start());
    ASSERT_TRUE(listener.WaitForFrames(1, 15000)) << "tried again after the reconnect period";
    QTest::qWait(300);
    manager->SendWipeProgress({});
    ASSERT_TRUE(listener.WaitForFrames(2, 10000));
    const QList<WebSocketListener::Frame> frames = listener.Frames();
    EXPECT_TRUE(frames[0].text.contains(QStringLiteral("\"Product\"")));
    EXPECT_FALSE(frames[0].text.contains(QStringLiteral("WipeProgress"))) << "lost messages are not replayed";
    EXPECT_TRUE(frames[1].text.contains(QStringLiteral("WipeProgress")));
    EXPECT_EQ(status->count(), 1);
}

TEST_F(WebSocketClientManagerTest, FramesHaveTheirMembersInOrder)
{
    WebSocketListener listener;
    ASSERT_TRUE(listener.Start());
    ASSERT_TRUE(Connect({ listener.Url() }));
    auto operation = std::make_shared<Common::DataStructs::Operation>();
    Common::DataStructs::WipeProgress packet;
    packet.StorageDeviceUUID = "disk-1";
    Common::DataStructs::Report report;
    report.Jobs.push_back(std::make_shared<Common::DataStructs::Job>());
    manager->SendJobsStarting({});
    manager->SendJobsComplete(report);
    manager->SendOperationResults(operation);
    manager->SendWipeProgress({ packet, packet });
    ASSERT_TRUE(listener.WaitForFrames(5, 10000));
    const QList<WebSocketListener::Frame> frames = listener.Frames();
    QString lines;
    for (int i = 1; i < 5; ++i)
        lines += frames[i].text + QLatin1Char('\n');
    const QString read = Python(
        QStringLiteral("import json,re,sys\n"
                       "for line in sys.stdin.read().splitlines():\n"
                       "  d=json.loads(line)\n"
                       "  k=list(d)\n"
                       "  v=d[k[2]]\n"
                       "  print(k, bool(re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ', d['Timestamp'])),"
                       " type(v).__name__, len(v) if isinstance(v, list) else '-')\n"),
        lines);
    EXPECT_EQ(read.toStdString(),
              "['SessionId', 'Timestamp', 'JobsStarting'] True list 0\n"
              "['SessionId', 'Timestamp', 'JobsComplete'] True list 1\n"
              "['SessionId', 'Timestamp', 'OperationResults'] True dict -\n"
              "['SessionId', 'Timestamp', 'WipeProgress'] True list 2");
    EXPECT_TRUE(frames[1].text.contains(QStringLiteral("\"JobsStarting\":[]")));
    EXPECT_FALSE(frames[1].text.contains(QLatin1Char(' '))) << "compact";
}

TEST_F(WebSocketClientManagerTest, NoListenersIsConnectedAndOtherSchemesAreRefused)
{
    LogCapture log;
    ASSERT_TRUE(Connect({}));
    EXPECT_TRUE(status->at(0).at(0).toBool());
    EXPECT_FALSE(log.Contains(QStringLiteral("web socket")));
    manager->SendWipeProgress({});
    QTest::qWait(200);
    EXPECT_FALSE(log.Contains(QStringLiteral("Error sending message")));

    status->clear();
    ASSERT_TRUE(Connect({ QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("file:///etc/passwd") }));
    EXPECT_TRUE(status->at(0).at(0).toBool()) << "no client was made";
    EXPECT_EQ(log.Count(QStringLiteral("Unable to establish web socket connection to url:")), 2);
}

TEST_F(WebSocketClientManagerTest, SecureListenerIsCheckedAgainstItsCertificate)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ok()) << certificates.Error().toStdString();
    TestMachine machine;
    QDir().mkpath(machine.Path(QStringLiteral("trust")));
    ASSERT_TRUE(QFile::copy(certificates.Authority(), machine.Path(QStringLiteral("trust/test-ca.pem"))));
    StandInPortal good(certificates.Path({}));
    StandInPortal other(certificates.Path({}));
    ASSERT_TRUE(good.Start() && good.StartWebSockets(StandInPortal::Tls::Good));
    ASSERT_TRUE(other.Start() && other.StartWebSockets(StandInPortal::Tls::OtherHost));

    ASSERT_TRUE(Connect({ good.WssUrl() }));
    EXPECT_TRUE(status->at(0).at(0).toBool());
    manager->SendWipeProgress({});
    for (int i = 0; i < 200 && good.WebSocketFrames().size() < 2; ++i)
        QTest::qWait(50);
    ASSERT_EQ(good.WebSocketFrames().size(), 2);
    EXPECT_TRUE(good.WebSocketFrames().at(0).contains(QStringLiteral("\"Product\"")));

    status->clear();
    ASSERT_TRUE(Connect({ other.WssUrl() }));
    EXPECT_FALSE(status->at(0).at(0).toBool()) << "wrong host";
    QTest::qWait(500);
    EXPECT_TRUE(other.WebSocketFrames().isEmpty());
}

} // namespace
