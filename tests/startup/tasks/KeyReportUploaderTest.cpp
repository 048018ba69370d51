#include "startup/tasks/KeyReportUploader.h"

#include "StartupTasksTestSupport.h"
#include "support/LogCapture.h"
#include "support/SftpServer.h"
#include "support/WaitUntil.h"

#include <BuildSecrets.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test has an address of its own: the tests of this folder run side by side, and so
// may two checks on one machine.
const char* const UploadAddress = StartupTasksTestSupport::ownLoopbackAddress(1);
const char* const UploadFailureAddress = StartupTasksTestSupport::ownLoopbackAddress(2);
const char* const UploadSilentAddress = StartupTasksTestSupport::ownLoopbackAddress(3);
const char* const NotSshAddress = StartupTasksTestSupport::ownLoopbackAddress(4);
const char* const RefusingAddress = StartupTasksTestSupport::ownLoopbackAddress(5);

using StartupTasksTestSupport::buildHostKey;
using StartupTasksTestSupport::buildPublicKey;
using StartupTasksTestSupport::readFile;

QByteArray account()
{
    return QByteArray(BuildSecrets::KeyReportSshAccount.data(),
                      static_cast<qsizetype>(BuildSecrets::KeyReportSshAccount.size()));
}

QByteArray hostKeySha256()
{
    return QByteArray(reinterpret_cast<const char*>(BuildSecrets::KeyReportHostKeySha256.data()),
                      static_cast<qsizetype>(BuildSecrets::KeyReportHostKeySha256.size()));
}

// The key the program carries, as the task reads it.
QByteArray privateKey()
{
    QFile file(QStringLiteral(":/Private.key"));
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// Why the build's server cannot be stood up here, or empty.
QString uploadServerUnavailableReason()
{
    QString reason = SftpServer::UnavailableReason();
    if (!reason.isEmpty())
        return reason;
    if (!QFile::exists(buildHostKey))
        return QStringLiteral("the build trusts a configured host key fingerprint, whose private key it lacks");
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || account() != user->pw_name)
        return QStringLiteral("the build's key-report account %1 is not the user running the tests")
            .arg(QString::fromLatin1(account()));
    return {};
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

class KeyReportUploaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString reason = uploadServerUnavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }

    void startServer(const char* address, const QString& deniedRequests = QString())
    {
        ASSERT_TRUE(server.Start(address, buildHostKey, buildPublicKey, deniedRequests))
            << server.Error().toStdString();
    }

    QString local(const QString& name, const QByteArray& content) const
    {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(writeFile(path, content));
        return path;
    }

    QTemporaryDir folder;
    SftpServer server;
};

TEST_F(KeyReportUploaderTest, ReportsArriveWholeAndReplaceOldOnes)
{
    // Several chunks and a short last one; the remote copy of the second is longer than
    // the new one, so only a truncating open leaves it equal.
    ASSERT_NO_FATAL_FAILURE(startServer(UploadAddress));
    QByteArray large;
    for (int i = 0; large.size() < 3 * KeyReportUploader::ChunkSize + 123; ++i)
        large += QByteArray::number(i) + ' ';
    const QStringList files = { local("1111.report.xml", large), local("2222.report.xml", "<Key/>\n") };
    ASSERT_TRUE(writeFile(QDir(server.Root()).filePath("2222.report.xml"), QByteArray(10000, 'x')));

    LogCapture log;
    EXPECT_TRUE(KeyReportUploader(UploadAddress, account(), privateKey(), hostKeySha256()).upload(files))
        << server.Log().toStdString();
    EXPECT_EQ(readFile(QDir(server.Root()).filePath("1111.report.xml")), large);
    EXPECT_EQ(readFile(QDir(server.Root()).filePath("2222.report.xml")), "<Key/>\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(server.Root()).filePath("1111.report.xml")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(log.Count("Uploaded OA3 key report to SFTP server"), 2);
    EXPECT_TRUE(log.Contains("LIBSSH2: Connected to SFTP server"));
    EXPECT_TRUE(WaitUntil([&] {
        return server.Log().contains("Normal Shutdown");
    })) << server.Log().toStdString();

    // Nothing to send still makes a whole, normal session.
    EXPECT_TRUE(KeyReportUploader(UploadAddress, account(), privateKey(), hostKeySha256()).upload({}));
}

TEST_F(KeyReportUploaderTest, FailuresTable)
{
    struct Case {
        const char* what;
        QByteArray account;
        QByteArray privateKey;
        QByteArray hostKey;
        bool unreadable;
        const char* logged;
        const char* serverLogged;
    };
    ASSERT_NO_FATAL_FAILURE(startServer(UploadFailureAddress));
    QByteArray otherHostKey = hostKeySha256();
    otherHostKey[0] = static_cast<char>(otherHostKey[0] ^ 1);
    const std::vector<Case> cases = {
        { "wrong account", "nosuchaccount", privateKey(), hostKeySha256(), false, "LIBSSH2: Authentication failed",
          "Irregular shutdown" },
        { "no key", account(), QByteArray(), hostKeySha256(), false, "LIBSSH2: Authentication failed",
          "Irregular shutdown" },
        { "another host key expected", account(), privateKey(), otherHostKey, false, "LIBSSH2: handshake failed",
          nullptr },
        { "no host key expected", account(), privateKey(), QByteArray(), false, "LIBSSH2: handshake failed", nullptr },
        { "unreadable report", account(), privateKey(), hostKeySha256(), true, "Failed to open", "Normal Shutdown" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sent = local("3333.report.xml", "<Key>3333</Key>\n");
        QStringList files = { sent };
        if (c.unreadable)
            files.prepend(QDir(folder.path()).filePath("gone.report.xml"));
        LogCapture log;
        EXPECT_FALSE(KeyReportUploader(UploadFailureAddress, c.account, c.privateKey, c.hostKey).upload(files));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        const QString remote = QDir(server.Root()).filePath("3333.report.xml");
        // The readable report still goes when another cannot; before the login nothing does.
        EXPECT_EQ(QFile::exists(remote), c.unreadable);
        if (c.serverLogged) {
            EXPECT_TRUE(WaitUntil([&] {
                return server.Log().contains(c.serverLogged);
            })) << server.Log().toStdString();
        }
        QFile::remove(remote);
    }
}

// A server that takes the file but not its content: what it kept must not pass for the
// report, so the partial file is removed again.
TEST_F(KeyReportUploaderTest, RefusedWriteLeavesNoPartialReport)
{
    struct Case {
        const char* denied;
        bool remoteLeft;
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "write", false, "LIBSSH2: Error writing to remote file" },
        { "write,remove", true, "LIBSSH2: Unable to remove the partial remote file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.denied);
        server.Stop();
        ASSERT_NO_FATAL_FAILURE(startServer(RefusingAddress, QString::fromLatin1(c.denied)));
        const QString remote = QDir(server.Root()).filePath("4444.report.xml");
        ASSERT_TRUE(writeFile(remote, "an older report of this machine\n"));
        LogCapture log;
        EXPECT_FALSE(KeyReportUploader(RefusingAddress, account(), privateKey(), hostKeySha256())
                         .upload({ local("4444.report.xml", "<Key>4444</Key>\n") }));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        EXPECT_TRUE(log.Contains(" - SFTP Code: ")) << log.Messages().join('\n').toStdString();
        EXPECT_FALSE(log.Contains("Uploaded OA3 key report to SFTP server"));
        EXPECT_EQ(QFile::exists(remote), c.remoteLeft);
    }
}

TEST(KeyReportUploaderPeerTest, NoServerOrNoSshFailsBeforeTheLogin)
{
    LogCapture log;
    EXPECT_FALSE(KeyReportUploader(UploadSilentAddress, account(), privateKey(), hostKeySha256()).upload({}));
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to connect to host: %1:2022").arg(UploadSilentAddress)))
        << log.Messages().join('\n').toStdString();

    // A peer on the port that answers, but not in SSH.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(KeyReportUploader::Port);
    ::inet_pton(AF_INET, NotSshAddress, &address.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::thread peer([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        const char reply[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] const ssize_t written = ::write(connection, reply, sizeof reply - 1);
        ::close(connection);
    });
    EXPECT_FALSE(KeyReportUploader(NotSshAddress, account(), privateKey(), hostKeySha256()).upload({}));
    peer.join();
    ::close(listener);
    EXPECT_TRUE(log.Contains("LIBSSH2: handshake failed")) << log.Messages().join('\n').toStdString();
    EXPECT_FALSE(log.Contains("LIBSSH2: Authentication failed"));
}

TEST(KeyReportUploaderPeerTest, ErrorTextOnlyWhenSomethingFailed)
{
    EXPECT_EQ(KeyReportUploader::sshErrorText(nullptr), QString());
    LIBSSH2_SESSION* session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(KeyReportUploader::sshErrorText(session), QString());
    libssh2_session_free(session);
}

} // namespace
