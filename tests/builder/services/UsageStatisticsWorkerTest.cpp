#include "builder/services/UsageStatisticsWorker.h"

#include "common/Trust/BoundedRequest.h"

#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/SavedEnvironment.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const QString StatisticsPath = QStringLiteral("/api/ust/una");
const QString FailureLine = QStringLiteral("Usage statistic upload result:");
const QString AbortLine = QStringLiteral("Aborting the upload of the usage statistics due to too many failed attempts");

StandInPortal::Reply Status(int status, int delayMs = 0)
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.delayMs = delayMs;
    return reply;
}

// A worker on a thread of its own, as a build runs it; the test's thread hands it the
// messages directly.
class WorkerThread {
public:
    WorkerThread()
        : worker(new UsageStatisticsWorker)
    {
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        // How many requests the portal had received each time an upload ended, seen on
        // the worker's thread before it goes on.
        QObject::connect(
            worker, &UsageStatisticsWorker::uploadEnded, worker,
            [this] {
                std::lock_guard<std::mutex> guard(endsLock);
                receivedAtEnds.push_back(portal ? int(portal->RequestsTo(StatisticsPath).size()) : -1);
            },
            Qt::DirectConnection);
        thread.start();
    }
    ~WorkerThread()
    {
        thread.quit();
        thread.wait();
    }

    // Uploads started and not yet ended, once the worker has handled what it was given.
    int InFlight() const
    {
        int count = 0;
        QMetaObject::invokeMethod(
            worker,
            [&] {
                count = worker->isUploading() ? 1 : 0;
            },
            Qt::BlockingQueuedConnection);
        return count;
    }
    std::vector<int> ReceivedAtEnds() const
    {
        std::lock_guard<std::mutex> guard(endsLock);
        return receivedAtEnds;
    }

    StandInPortal* portal = nullptr;
    QThread thread;
    UsageStatisticsWorker* worker;

private:
    mutable std::mutex endsLock;
    std::vector<int> receivedAtEnds;
};

class UsageStatisticsWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
        qputenv("JXW_UST_URL", (portal->HttpsUrl() + StatisticsPath).toUtf8());
        QCoreApplication::setApplicationName(QStringLiteral("Corvane Stavenholt"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.8"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        environment.Restore();
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        QLocale::setDefault(locale);
    }

    std::unique_ptr<WorkerThread> Worker()
    {
        auto worker = std::make_unique<WorkerThread>();
        worker->portal = portal.get();
        return worker;
    }
    QList<QByteArray> Posted() const
    {
        QList<QByteArray> bodies;
        for (const StandInPortal::Request& request : portal->RequestsTo(StatisticsPath))
            bodies << request.body;
        return bodies;
    }
    bool WaitForPosts(int count) const
    {
        return WaitUntil([&] {
            return portal->RequestsTo(StatisticsPath).size() >= count;
        });
    }

    inline static TestCertificates* certificates = nullptr;
    SavedEnvironment environment { "JXW_UST_URL" };
    QString name = QCoreApplication::applicationName();
    QString version = QCoreApplication::applicationVersion();
    QLocale locale;
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
};

// python3's reading of each document: exactly the service's keys, in sorted compact form,
// and the values of the event and its source.
QString CheckedByPython(const QList<QByteArray>& bodies)
{
    QProcess python;
    python.start(QStringLiteral("python3"), { QStringLiteral("-c"), QStringLiteral(R"(
import json, sys
keys = {"hit", "action", "category", "kind", "label", "locale", "source", "clientId", "id", "name", "version"}
for line in sys.stdin.read().splitlines():
    doc = json.loads(line)
    found = set(doc) | set(doc["hit"]) | set(doc["source"])
    if found != keys or len(doc) != 2 or len(doc["hit"]) != 5 or len(doc["source"]) != 4:
        print("keys", sorted(found)); continue
    if json.dumps(doc, sort_keys=True, separators=(",", ":")) != line:
        print("not sorted and compact:", line); continue
    hit, source = doc["hit"], doc["source"]
    print(hit["category"], hit["action"], hit["label"], hit["kind"], hit["locale"],
          source["id"], source["name"], source["version"], source["clientId"], sep="|")
)") });
    for (const QByteArray& body : bodies)
        python.write(body + '\n');
    python.closeWriteChannel();
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

TEST_F(UsageStatisticsWorkerTest, PostsEachMessageInOrderAfterThePreviousReply)
{
    const StatisticMessage first("configuration", "architecture", "amd64");
    // The first answer is slow: a worker that did not wait for it would post the others meanwhile.
    portal->Queue(StatisticsPath, Status(200, 300));
    LogCapture log;
    auto worker = Worker();
    worker->worker->addMessages(
        { first, StatisticMessage("os", "version", "10.0"), StatisticMessage("operation", "success", "true") });
    ASSERT_TRUE(WaitForPosts(3));
    EXPECT_FALSE(log.Contains("Usage statistics are off"));
    ASSERT_TRUE(WaitUntil([&] {
        return worker->ReceivedAtEnds().size() == 3;
    }));
    EXPECT_EQ(worker->ReceivedAtEnds(), (std::vector<int> { 1, 2, 3 }));
    const QString id = first.clientId;
    EXPECT_EQ(CheckedByPython(Posted()),
              QStringLiteral("configuration|architecture|amd64|event|en_US|1700|Corvane Stavenholt|1.2.8|%1\n"
                             "os|version|10.0|event|en_US|1700|Corvane Stavenholt|1.2.8|%1\n"
                             "operation|success|true|event|en_US|1700|Corvane Stavenholt|1.2.8|%1\n")
                  .arg(id));
    for (const StandInPortal::Request& request : portal->RequestsTo(StatisticsPath)) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.tls);
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_TRUE(request.Header("Authorization").isEmpty());
    }
}

TEST_F(UsageStatisticsWorkerTest, ThreeFailuresSilenceTheWorkerForGood)
{
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        portal->Queue(StatisticsPath, Status(500));
    auto worker = Worker();
    const StatisticMessage first("product", "name", "quillmere");
    worker->worker->addMessage(first);
    worker->worker->addMessage(StatisticMessage("product", "index", "0"));
    ASSERT_TRUE(log.WaitFor(AbortLine, 1, 20s));
    worker->worker->addMessage(StatisticMessage("operation", "success", "false"));
    worker->worker->addMessages({ StatisticMessage("os", "a", "b") });
    EXPECT_EQ(worker->InFlight(), 0);
    const QList<QByteArray> posted = Posted();
    ASSERT_EQ(posted.size(), 3);
    for (const QByteArray& body : posted)
        EXPECT_EQ(body, UsageStatisticsWorker::body(first));
    QStringList lines;
    for (const QString& message : log.Messages())
        if (message.startsWith(FailureLine) || message == AbortLine)
            lines << message;
    const QString failure = FailureLine + QStringLiteral(" InternalServerError");
    EXPECT_EQ(lines, QStringList({ failure, failure, failure, AbortLine }));
}

TEST_F(UsageStatisticsWorkerTest, SuccessDoesNotRestoreTheBudget)
{
    LogCapture log;
    for (const int status : { 500, 200, 500, 500 })
        portal->Queue(StatisticsPath, Status(status));
    auto worker = Worker();
    const StatisticMessage first("configuration", "source", "WIM File");
    const StatisticMessage second("configuration", "destination", "ISO");
    worker->worker->addMessages({ first, second, StatisticMessage("operation", "success", "true") });
    ASSERT_TRUE(log.WaitFor(AbortLine, 1, 20s));
    EXPECT_EQ(worker->InFlight(), 0);
    EXPECT_EQ(Posted(),
              (QList<QByteArray> { UsageStatisticsWorker::body(first), UsageStatisticsWorker::body(first),
                                   UsageStatisticsWorker::body(second), UsageStatisticsWorker::body(second) }));
    EXPECT_EQ(log.Count(FailureLine), 3);
}

TEST_F(UsageStatisticsWorkerTest, MessageAddedDuringAnUploadWaitsForIt)
{
    portal->Queue(StatisticsPath, Status(200, 1000));
    auto worker = Worker();
    const StatisticMessage first("os", "build", "19045");
    const StatisticMessage second("os", "edition", "Pro");
    worker->worker->addMessage(first);
    ASSERT_TRUE(WaitForPosts(1));
    worker->worker->addMessage(second);
    EXPECT_EQ(worker->InFlight(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return worker->ReceivedAtEnds().size() == 2;
    }));
    EXPECT_EQ(worker->InFlight(), 0);
    EXPECT_EQ(worker->ReceivedAtEnds(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(Posted(),
              (QList<QByteArray> { UsageStatisticsWorker::body(first), UsageStatisticsWorker::body(second) }));
}

// A statistics service that answers an upload with header lines without end: what it sends
// counts against the upload's bound from its first byte, so each upload ends there, as the
// other programs' requests end, and memory stays near the bound.
TEST_F(UsageStatisticsWorkerTest, EndlessHeadersEndAtTheUploadsBound)
{
    QTcpServer endless;
    ASSERT_TRUE(endless.listen(QHostAddress::LocalHost, 0));
    const QByteArray lines = QByteArray("X-Again: and again\r\n").repeated(1000);
    QObject::connect(&endless, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = endless.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().isEmpty() && !socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\n");
                }
            });
            // Written only while little waits unsent, for as long as the connection lasts.
            const auto feed = [socket, lines] {
                while (socket->property("answered").toBool() && socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 256 * 1024)
                    socket->write(lines);
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, feed);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    qputenv("JXW_UST_URL", QStringLiteral("http://127.0.0.1:%1/api/ust/una").arg(endless.serverPort()).toUtf8());
    LogCapture log;
    const PeakMemory peak;
    auto worker = Worker();
    worker->worker->addMessage(StatisticMessage("os", "build", "19045"));
    // The budget's three attempts, each refused at the bound.
    const bool ended = WaitUntil([&] {
        return log.Count(AbortLine) == 1;
    });
    std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
              << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
    ASSERT_TRUE(ended) << log.Messages().join('\n').toStdString();
    EXPECT_EQ(
        log.Count(QStringLiteral("refused: larger than %1 bytes with its status line and headers")
                      .arg(Common::Trust::DefaultMaxReplyBytes + Common::Trust::DefaultMaxReplyBytes / 16 + 64 * 1024)),
        3);
    EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 64);
}

// Statistics are off: one line says so, nothing is tried, so no failure is logged.
TEST_F(UsageStatisticsWorkerTest, EmptyEndpointSendsNothing)
{
    LogCapture log;
    qputenv("JXW_UST_URL", "");
    auto worker = Worker();
    worker->worker->addMessages({ StatisticMessage("a", "b", "c"), StatisticMessage("d", "e", "f") });
    worker->worker->addMessage(StatisticMessage("g", "h", "i"));
    EXPECT_EQ(worker->InFlight(), 0);
    EXPECT_EQ(log.Count("Usage statistics are off: no statistics endpoint is set"), 1);
    EXPECT_EQ(log.Count(FailureLine), 0);
    EXPECT_EQ(log.Count(AbortLine), 0);
    EXPECT_TRUE(portal->Requests().isEmpty());
}

TEST_F(UsageStatisticsWorkerTest, EndpointComesFromTheVariableElseTheService)
{
    qputenv("JXW_UST_URL", "https://statistics.example:8443/api/ust/una");
    EXPECT_EQ(UsageStatisticsWorker::endpoint(), QUrl("https://statistics.example:8443/api/ust/una"));
    qputenv("JXW_UST_URL", "");
    EXPECT_TRUE(UsageStatisticsWorker::endpoint().isEmpty());
    qunsetenv("JXW_UST_URL");
    // The service's host is a build setting, empty unless a build names one.
    const QUrl service = UsageStatisticsWorker::endpoint();
    if (!service.isEmpty()) {
        EXPECT_EQ(service.scheme(), "https");
        EXPECT_EQ(service.port(), 443);
        EXPECT_EQ(service.path(), StatisticsPath);
    }
}

} // namespace
