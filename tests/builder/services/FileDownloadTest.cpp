#include "builder/services/FileDownload.h"

#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString ImagePath = QStringLiteral("/image.wim");

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261227);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FileDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
    }

    QUrl Image() const { return QUrl(portal->HttpsUrl() + ImagePath); }
    QString Target() const { return folder.filePath(QStringLiteral("temp.wim")); }
    void Serve(const StandInPortal::Reply& reply) { portal->SetFixed(ImagePath, reply); }
    static StandInPortal::Reply Body(const QByteArray& body, int status = 200)
    {
        StandInPortal::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "application/octet-stream";
        return reply;
    }

    bool Fetch(const QUrl& url, const QString& target, std::chrono::milliseconds stallLimit = 20s)
    {
        FileDownload download(url, target, nullptr, stallLimit);
        return download.wait();
    }

    inline static TestCertificates* certificates = nullptr;
    TestMachine machine;
    QTemporaryDir folder;
    std::unique_ptr<StandInPortal> portal;
};

TEST_F(FileDownloadTest, LargeBodyArrivesWhole)
{
    const QByteArray body = RandomBytes(64 * 1024 * 1024);
    Serve(Body(body));
    FileDownload download(Image(), Target());
    QSignalSpy downloaded(&download, &FileDownload::downloaded);
    QSignalSpy failed(&download, &FileDownload::downloadError);
    ASSERT_TRUE(download.wait());
    EXPECT_EQ(downloaded.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    QFile expected(folder.filePath(QStringLiteral("expected")));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    ASSERT_EQ(expected.write(body), body.size());
    expected.close();
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), { expected.fileName(), Target() }), 0);
    // One plain GET of the image, nothing more.
    const QList<StandInPortal::Request> requests = portal->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].tls);
}

TEST_F(FileDownloadTest, ChunkedBodyArrivesWhole)
{
    const QByteArray body = RandomBytes(3 * 1024 * 1024 + 5);
    struct Case {
        const char* name;
        int chunkBytes;
    };
    for (const Case& c : { Case { "small chunks", 4093 }, Case { "chunks over a MiB", 1536 * 1024 } }) {
        SCOPED_TRACE(c.name);
        StandInPortal::Reply chunked = Body(body);
        chunked.chunkBytes = c.chunkBytes;
        Serve(chunked);
        QFile::remove(Target());
        ASSERT_TRUE(Fetch(Image(), Target()));
        EXPECT_TRUE(ReadAll(Target()) == body);
    }
}

TEST_F(FileDownloadTest, OldTargetIsReplacedAndEmptyBodyLeavesNoFile)
{
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write(QByteArray(1024 * 1024, 'o')), 1024 * 1024);
    old.close();
    const QByteArray body = RandomBytes(1000);
    Serve(Body(body));
    ASSERT_TRUE(Fetch(Image(), Target()));
    EXPECT_EQ(ReadAll(Target()), body);

    const QString fresh = folder.filePath(QStringLiteral("fresh.wim"));
    Serve(Body({}));
    FileDownload download(Image(), fresh);
    QSignalSpy downloaded(&download, &FileDownload::downloaded);
    EXPECT_TRUE(download.wait());
    EXPECT_EQ(downloaded.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(FileDownloadTest, StalledServerEndsAfterTheDataLimitButASlowOneDoesNot)
{
    StandInPortal::Reply stalled = Body("never sent");
    stalled.delayMs = 60 * 1000;
    Serve(stalled);
    FileDownload download(Image(), Target(), nullptr, 300ms);
    QSignalSpy failed(&download, &FileDownload::downloadError);
    EXPECT_FALSE(download.wait());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(Target()));

    // A byte every 50 ms never leaves the line quiet for the limit, though the whole
    // transfer takes longer.
    StandInPortal::Reply slow = Body("twenty bytes of data");
    slow.dripMs = 50;
    Serve(slow);
    ASSERT_TRUE(Fetch(Image(), Target(), 400ms));
    EXPECT_EQ(ReadAll(Target()), "twenty bytes of data");
}

TEST_F(FileDownloadTest, StopRequestOfTheCallingThreadEndsTheWait)
{
    StandInPortal::Reply stalled = Body("never sent");
    stalled.delayMs = 60 * 1000;
    Serve(stalled);
    for (const bool before : { false, true }) {
        SCOPED_TRACE(before ? "asked before waiting" : "asked while waiting");
        portal->ClearRequests();
        std::atomic<int> result { -1 };
        std::unique_ptr<QThread> thread(QThread::create([&] {
            FileDownload download(Image(), Target());
            if (before)
                QThread::currentThread()->requestInterruption();
            result = download.wait() ? 1 : 0;
        }));
        thread->start();
        if (!before) {
            ASSERT_TRUE(WaitUntil([&] {
                return !portal->Requests().isEmpty();
            }));
            thread->requestInterruption();
        }
        ASSERT_TRUE(thread->wait(QDeadlineTimer(20000)));
        EXPECT_EQ(result, 0);
    }
}

TEST_F(FileDownloadTest, FailuresKeepWhatArrivedAndMakeNoFileOtherwise)
{
    const QByteArray body = RandomBytes(1024 * 1024);
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c : { Case { "not found", 404 }, Case { "cut short", 200 } }) {
        SCOPED_TRACE(c.name);
        StandInPortal::Reply half = Body(body, c.status);
        half.cutOffAfter = body.size() / 2;
        Serve(half);
        EXPECT_FALSE(Fetch(Image(), Target()));
        EXPECT_EQ(ReadAll(Target()), body.left(body.size() / 2));
    }

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString refused = folder.filePath(QStringLiteral("refused.wim"));
    EXPECT_FALSE(Fetch(QUrl(QStringLiteral("https://127.0.0.1:%1/image.wim").arg(port)), refused));
    EXPECT_FALSE(QFileInfo::exists(refused));
}

TEST_F(FileDownloadTest, CertificateIsAlwaysChecked)
{
    Serve(Body("image"));
    for (const auto tls :
         { StandInPortal::Tls::SelfSigned, StandInPortal::Tls::Expired, StandInPortal::Tls::OtherHost }) {
        SCOPED_TRACE(int(tls));
        portal->SetTls(tls);
        EXPECT_FALSE(Fetch(Image(), Target()));
        EXPECT_FALSE(QFileInfo::exists(Target()));
    }
    EXPECT_TRUE(portal->Requests().isEmpty());
}

TEST_F(FileDownloadTest, OnlyHttpsIsFetched)
{
    Serve(Body("image"));
    LogCapture log;
    const QString plain = portal->HttpUrl() + ImagePath;
    const QString withPassword = QString(plain).replace(QStringLiteral("http://"), QStringLiteral("http://op:secret@"));
    for (const QString& url :
         { plain, withPassword, QStringLiteral("ftp://127.0.0.1/image.wim"), QStringLiteral("file:///etc/hostname"),
           QStringLiteral("https:///image.wim"), QString() }) {
        SCOPED_TRACE(url.toStdString());
        FileDownload download { QUrl(url), Target() };
        QSignalSpy failed(&download, &FileDownload::downloadError);
        EXPECT_FALSE(download.wait());
        EXPECT_TRUE(failed.wait(5000));
        EXPECT_FALSE(QFileInfo::exists(Target()));
    }
    EXPECT_TRUE(portal->Requests().isEmpty());
    EXPECT_EQ(log.Count(QStringLiteral("FileDownload: refusing URL:")), 6);
    EXPECT_FALSE(log.Contains(QStringLiteral("secret")));
}

TEST_F(FileDownloadTest, RedirectsNeverLeadToPlainHttp)
{
    const QString other = QStringLiteral("/moved.wim");
    portal->SetFixed(other, Body("moved image"));
    struct Case {
        QString location;
        bool fetched;
    };
    for (const Case& c : { Case { portal->HttpsUrl() + other, true }, Case { portal->HttpUrl() + other, false } }) {
        SCOPED_TRACE(c.location.toStdString());
        portal->ClearRequests();
        StandInPortal::Reply moved = Body({}, 302);
        moved.location = c.location.toLatin1();
        Serve(moved);
        QFile::remove(Target());
        EXPECT_EQ(Fetch(Image(), Target()), c.fetched);
        EXPECT_EQ(ReadAll(Target()), c.fetched ? QByteArray("moved image") : QByteArray("<missing>"));
        for (const StandInPortal::Request& request : portal->Requests())
            EXPECT_TRUE(request.tls) << request.path.toStdString();
    }
}

TEST_F(FileDownloadTest, TargetThatTakesNoDataFailsTheDownload)
{
    Serve(Body(RandomBytes(1024 * 1024)));
    EXPECT_FALSE(Fetch(Image(), QStringLiteral("/dev/full")));
    const QString missingFolder = folder.filePath(QStringLiteral("missing/temp.wim"));
    EXPECT_FALSE(Fetch(Image(), missingFolder));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

} // namespace
