/*
 * Runs FileDownload against servers on the local machine and checks the resulting file, the
 * signals and what the server saw. The fixture gives each test a trusted portal and a temporary
 * folder: Serve sets the reply for the image path, Fetch runs one download and returns the result
 * of wait(). Tests that look at signals make their own FileDownload and attach the spies before
 * waiting. RawReplyServer covers replies whose exact bytes or connection end matter. Replies and
 * TLS modes have to be set before the download starts.
 */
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
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString ImagePath = QStringLiteral("/image.wim");

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed is fixed, so a failing run can be repeated with the same bytes.
    QRandomGenerator generator(20261227);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

// A file that cannot be opened yields a marker text, so that a comparison tells a missing file
// from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A TLS server on the test's own thread (FileDownload::wait runs its events) that answers
// the first request with bytes as given, then ends the connection with TLS's closing alert
// or, without it, with the socket's end alone.
class RawReplyServer : public QTcpServer {
public:
    // Loads the key and certificate and starts listening. If either file cannot be read, the
    // member stays null and the handshake fails later, so the trouble shows up in the download's
    // result.
    RawReplyServer(const TestCertificates& certificates, QByteArray reply, bool closingAlert)
        : m_reply(std::move(reply))
        , m_closingAlert(closingAlert)
    {
        QFile key(certificates.Path(QStringLiteral("server.key")));
        if (key.open(QIODevice::ReadOnly))
            m_key = QSslKey(key.readAll(), QSsl::Rsa);
        m_certificate = QSslCertificate::fromPath(certificates.Path(QStringLiteral("server.pem"))).value(0);
        // No port is named, so the system picks a free one; Url() reads it back and is useful only
        // once listening has succeeded.
        listen(QHostAddress::LocalHost);
    }
    QUrl Url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/image.wim").arg(serverPort())); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server is the parent, so a socket still open when the server goes away is deleted
        // with it; otherwise it deletes itself on disconnecting.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Certificate and key have to be in place before startServerEncryption() below, as the
        // handshake uses them.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Shared with the lambda, because a request may arrive in several pieces and the collected
        // bytes have to survive from one readyRead to the next.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // Waits for the blank line that ends the request head. After the reply the buffer
            // holds "answered" instead of a request, so later data gets no second reply.
            if (!request->contains("\r\n\r\n") || request->startsWith("answered"))
                return;
            *request = "answered";
            socket->write(m_reply);
            // Hands the encrypted reply to the system before the end of the connection. The
            // shutdown below acts on the bare descriptor and knows nothing of data that Qt still
            // buffers.
            socket->flush();
            // disconnectFromHost() ends the TLS session with its closing alert. shutdown() closes
            // just the sending side of the TCP connection, so the client sees an end without that
            // alert.
            if (m_closingAlert)
                socket->disconnectFromHost();
            else
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray m_reply;
    bool m_closingAlert;
    QSslKey m_key;
    QSslCertificate m_certificate;
};

class FileDownloadTest : public ::testing::Test {
protected:
    // One set of certificates serves the whole suite; the tests share it and must not change it.
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    // A fatal failure here keeps the test body from running, so the tests may use portal without
    // checking it.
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
    // Builds a complete reply; tests then adjust single fields, such as chunkBytes, delayMs or
    // cutOffAfter, before passing it to Serve.
    static StandInPortal::Reply Body(const QByteArray& body, int status = 200)
    {
        StandInPortal::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "application/octet-stream";
        return reply;
    }

    // The download object ends with this call, so its signals cannot be examined afterwards. The
    // 20 second limit is for silence on the line and not for the whole transfer.
    bool Fetch(const QUrl& url, const QString& target, std::chrono::milliseconds stallLimit = 20s)
    {
        FileDownload download(url, target, nullptr, stallLimit);
        return download.wait();
    }

    inline static TestCertificates* certificates = nullptr;
    TestMachine machine;
    QTemporaryDir folder;
    // Declared last and so destroyed first, while the folder and the machine whose path it was
    // given still exist.
    std::unique_ptr<StandInPortal> portal;
};

TEST_F(FileDownloadTest, LargeBodyArrivesWhole)
{
    const QByteArray body = RandomBytes(64 * 1024 * 1024);
    Serve(Body(body));
    FileDownload download(Image(), Target());
    // Attached before wait(), so that no signal is missed; success means one downloaded and no
    // downloadError.
    QSignalSpy downloaded(&download, &FileDownload::downloaded);
    QSignalSpy failed(&download, &FileDownload::downloadError);
    ASSERT_TRUE(download.wait());
    EXPECT_EQ(downloaded.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    QFile expected(folder.filePath(QStringLiteral("expected")));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    ASSERT_EQ(expected.write(body), body.size());
    expected.close();
    // cmp exits with 0 only if both files have the same length and bytes.
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), { expected.fileName(), Target() }), 0);
    // One plain GET of the image, nothing more.
    const QList<StandInPortal::Request> requests = portal->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].tls);
}

TEST_F(FileDownloadTest, ChunkedBodyArrivesWhole)
{
    // The extra 5 bytes leave a short last chunk in both cases: 3145733 bytes are 768 chunks of
    // 4093 and one of 2309, or two of 1572864 and one of 5.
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
        // Removed so that the second case cannot pass on the file of the first.
        QFile::remove(Target());
        ASSERT_TRUE(Fetch(Image(), Target()));
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both arrays of 3 MiB on a
        // failure.
        EXPECT_TRUE(ReadAll(Target()) == body);
    }
}

TEST_F(FileDownloadTest, OldTargetIsReplacedAndEmptyBodyLeavesNoFile)
{
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the 1000 bytes that follow, so remains of the old file would show if the target
    // were not emptied first.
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
    // An empty body is a success with its signal, yet no file appears; callers cannot take the
    // file's existence for granted after a successful wait().
    EXPECT_TRUE(download.wait());
    EXPECT_EQ(downloaded.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(FileDownloadTest, StalledServerEndsAfterTheDataLimitButASlowOneDoesNot)
{
    StandInPortal::Reply stalled = Body("never sent");
    // The reply is held back for a minute, far beyond the 300 ms limit, so it is the limit that
    // ends this download.
    stalled.delayMs = 60 * 1000;
    Serve(stalled);
    FileDownload download(Image(), Target(), nullptr, 300ms);
    QSignalSpy failed(&download, &FileDownload::downloadError);
    EXPECT_FALSE(download.wait());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(Target()));

    // A byte every 100 ms never leaves the line quiet for the limit, though the whole
    // transfer takes longer; the margin is wide, as a loaded machine may pause a while.
    StandInPortal::Reply slow = Body("twenty bytes of data");
    // Twenty bytes at 100 ms take about 2 seconds, more than the 1500 ms limit, while no single
    // gap comes near it. A limit on the total time would fail here.
    slow.dripMs = 100;
    Serve(slow);
    ASSERT_TRUE(Fetch(Image(), Target(), 1500ms));
    EXPECT_EQ(ReadAll(Target()), "twenty bytes of data");
}

TEST_F(FileDownloadTest, StopRequestOfTheCallingThreadEndsTheWait)
{
    StandInPortal::Reply stalled = Body("never sent");
    stalled.delayMs = 60 * 1000;
    Serve(stalled);
    for (const bool before : { false, true }) {
        SCOPED_TRACE(before ? "asked before waiting" : "asked while waiting");
        // Cleared so that a request from the previous round cannot satisfy the wait below.
        portal->ClearRequests();
        // Starts at -1 to tell a thread that never got a result from a failed (0) or successful
        // (1) download. Atomic, as another thread writes it.
        std::atomic<int> result { -1 };
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // Made inside the worker thread, because wait() answers to the interruption request of
            // the thread that calls it.
            FileDownload download(Image(), Target());
            if (before)
                QThread::currentThread()->requestInterruption();
            result = download.wait() ? 1 : 0;
        }));
        thread->start();
        if (!before) {
            // Once the portal has seen the request, the download is under way, so the interruption
            // falls into the waiting and not before it.
            ASSERT_TRUE(WaitUntil([&] {
                return !portal->Requests().isEmpty();
            }));
            thread->requestInterruption();
        }
        // The limit of 20 seconds is well below the server's delay of 60, so the thread cannot
        // have ended because the reply arrived.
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
        // The connection ends after 524288 of 1048576 bytes. Those bytes stay in the target, and a
        // 404 body is written just like that of a 200.
        half.cutOffAfter = body.size() / 2;
        Serve(half);
        EXPECT_FALSE(Fetch(Image(), Target()));
        EXPECT_EQ(ReadAll(Target()), body.left(body.size() / 2));
    }

    // Listening and closing again yields a port on which nothing answers, so the connection is
    // refused and no file is made.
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
    // The handshake fails before any HTTP is sent, so the portal records no request for the three
    // certificates.
    EXPECT_TRUE(portal->Requests().isEmpty());
}

TEST_F(FileDownloadTest, OnlyHttpsIsFetched)
{
    Serve(Body("image"));
    LogCapture log;
    const QString plain = portal->HttpUrl() + ImagePath;
    // Puts a user name and password into the URL; the refusal is logged, and the last check makes
    // sure the password is not part of it.
    const QString withPassword = QString(plain).replace(QStringLiteral("http://"), QStringLiteral("http://op:secret@"));
    for (const QString& url :
         { plain, withPassword, QStringLiteral("ftp://127.0.0.1/image.wim"), QStringLiteral("file:///etc/hostname"),
           QStringLiteral("https:///image.wim"), QString() }) {
        SCOPED_TRACE(url.toStdString());
        FileDownload download { QUrl(url), Target() };
        QSignalSpy failed(&download, &FileDownload::downloadError);
        EXPECT_FALSE(download.wait());
        // QSignalSpy::wait() returns true only for a signal that arrives during its own call. The
        // refusal therefore has to be reported later, through the event loop, and not while the
        // object is being built, when nobody could be connected yet.
        EXPECT_TRUE(failed.wait(5000));
        EXPECT_FALSE(QFileInfo::exists(Target()));
    }
    EXPECT_TRUE(portal->Requests().isEmpty());
    // One refusal for each of the six URLs, including the one without a host and the empty one.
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
        // An empty body, so that "moved image" in the target can only come from the address the
        // redirect names.
        StandInPortal::Reply moved = Body({}, 302);
        moved.location = c.location.toLatin1();
        Serve(moved);
        QFile::remove(Target());
        EXPECT_EQ(Fetch(Image(), Target()), c.fetched);
        EXPECT_EQ(ReadAll(Target()), c.fetched ? QByteArray("moved image") : QByteArray("<missing>"));
        // A redirect that was followed to the plain address would appear here as a request without
        // TLS.
        for (const StandInPortal::Request& request : portal->Requests())
            EXPECT_TRUE(request.tls) << request.path.toStdString();
    }
}

TEST_F(FileDownloadTest, TargetThatTakesNoDataFailsTheDownload)
{
    Serve(Body(RandomBytes(1024 * 1024)));
    // /dev/full can be opened but fails writes for lack of space, whereas the path below cannot
    // even be opened, as its folder does not exist. Both have to fail the download.
    EXPECT_FALSE(Fetch(Image(), QStringLiteral("/dev/full")));
    const QString missingFolder = folder.filePath(QStringLiteral("missing/temp.wim"));
    EXPECT_FALSE(Fetch(Image(), missingFolder));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

} // namespace

TEST_F(FileDownloadTest, HandshakeFailsOnANameTheCertificateLacksAndOnABrokenServer)
{
    Serve(Body("image"));
    struct Case {
        const char* name;
        QString host;
        StandInPortal::Tls tls;
    };
    // The good certificate names 127.0.0.1 alone. "localhost" may resolve to ::1 first,
    // where nothing listens, before 127.0.0.1.
    for (const Case& c :
         { Case { "a host name the certificate lacks", QStringLiteral("localhost"), StandInPortal::Tls::Good },
           Case { "a handshake the server breaks", QStringLiteral("127.0.0.1"),
                  StandInPortal::Tls::BrokenHandshake } }) {
        SCOPED_TRACE(c.name);
        portal->SetTls(c.tls);
        // Both cases use the portal's own port, so they differ just in the host name and the TLS
        // mode.
        FileDownload download(QUrl(QStringLiteral("https://%1:%2%3").arg(c.host).arg(portal->Port()).arg(ImagePath)),
                              Target());
        QSignalSpy failed(&download, &FileDownload::downloadError);
        EXPECT_FALSE(download.wait());
        // Asserted, because the next line reads the arguments of the first signal; the first
        // argument is the error code.
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed[0][0].value<QNetworkReply::NetworkError>(), QNetworkReply::SslHandshakeFailedError);
        EXPECT_FALSE(QFileInfo::exists(Target()));
    }
    EXPECT_TRUE(portal->Requests().isEmpty());
}

TEST_F(FileDownloadTest, RepliesAreFramedAsTheirHeadSaysAndBadOnesFail)
{
    // Ends after the status line, so a case can add headers and must supply the blank line itself.
    // chunked below already includes that blank line.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray reply;
        bool closingAlert;
        QNetworkReply::NetworkError error;
        QByteArray file; // "<missing>": none made
    };
    // Pairs of reply and outcome. Data that arrived before an error stays in the file: with size 3
    // and data "first", "fir" is stored, and "st" stands where the line end should be, which is a
    // protocol failure. A fault in the head, or in the first chunk size, leaves no file. With a
    // length or a last chunk the end of the body is known, so a missing closing alert does no
    // harm.
    const Case cases[] = {
        { "no length, closing alert", ok + "Connection: close\r\n\r\nwhole body", true, QNetworkReply::NoError,
          "whole body" },
        // Anyone on the way can end a connection; only the alert shows that nothing is missing.
        { "no length, no closing alert", ok + "\r\nwhole body?", false, QNetworkReply::RemoteHostClosedError,
          "whole body?" },
        { "bytes past the length", ok + "Content-Length: 4\r\n\r\nbodyEXTRA", true, QNetworkReply::NoError, "body" },
        { "an interim reply first",
          "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", true,
          QNetworkReply::NoError, "ok" },
        { "chunks with an extension and a trailer", chunked + "4;name=v\r\nbody\r\n3\r\nend\r\n0\r\nX-Sum: 1\r\n\r\n",
          false, QNetworkReply::NoError, "bodyend" },
        { "chunks cut before the last", chunked + "5\r\nfirst\r\n", true, QNetworkReply::RemoteHostClosedError,
          "first" },
        { "a chunk longer than its size", chunked + "3\r\nfirst\r\n0\r\n\r\n", true, QNetworkReply::ProtocolFailure,
          "fir" },
        { "a chunk size that is no number", chunked + "zz\r\nfirst\r\n0\r\n\r\n", true, QNetworkReply::ProtocolFailure,
          "<missing>" },
        { "two lengths", ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nbody", true,
          QNetworkReply::ProtocolFailure, "<missing>" },
        { "no HTTP reply", "SSH-2.0-server\r\n\r\n", true, QNetworkReply::ProtocolFailure, "<missing>" },
        { "a head without end", ok + "X-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n\r\nbody", true,
          QNetworkReply::ProtocolFailure, "<missing>" },
        { "no head at all", {}, true, QNetworkReply::RemoteHostClosedError, "<missing>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, as it holds one fixed reply. It lives on this thread and
        // gets to answer only while wait() runs the events.
        RawReplyServer server(*certificates, c.reply, c.closingAlert);
        ASSERT_TRUE(server.isListening());
        QFile::remove(Target());
        FileDownload download(server.Url(), Target());
        QSignalSpy failed(&download, &FileDownload::downloadError);
        // wait() has to agree with the expected error: true for NoError and false for the rest.
        EXPECT_EQ(download.wait(), c.error == QNetworkReply::NoError);
        if (c.error != QNetworkReply::NoError) {
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed[0][0].value<QNetworkReply::NetworkError>(), c.error);
        }
        // Checked after failures too, since what a failed download leaves behind is part of the
        // expected behaviour.
        EXPECT_EQ(ReadAll(Target()), c.file);
    }
}
