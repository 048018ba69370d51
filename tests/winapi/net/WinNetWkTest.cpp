/*
 * Attaches shares of a real Samba server through WNetAddConnection2A and checks that files pass
 * both ways, that cancelling removes every trace the tests look for, and that failures give the
 * expected Windows error. One server serves the whole WinNetWkTest suite, while each test gets its
 * own TestMachine. Connect() makes the connection, PathMap::NativePath turns a drive or UNC path
 * into a path that QFile can open, and an empty result means that nothing is attached there. Tests
 * that mount are skipped without FUSE; the failure table needs only the server.
 */
#include "support/SambaServer.h"
#include "support/TestMachine.h"

#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/net/NetConnections.h"
#include "winapi/net/WinNetWk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <string>

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body and not in a helper. The semicolon comes from the place of use.
#define SKIP_WITHOUT_FUSE()                                                                                            \
    if (!fuseSkipReason.empty())                                                                                       \
    GTEST_SKIP() << fuseSkipReason

namespace {

// A file that can't be opened reads as empty, so callers compare with content that isn't empty. A
// path that didn't map then fails the comparison as well.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed on return, so the content can be read at once from the other side of the
// mount.
bool WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

class WinNetWkTest : public ::testing::Test {
protected:
    // FUSE is looked at only once the server runs. A missing server skips all tests of the suite,
    // a missing FUSE just those that use SKIP_WITHOUT_FUSE.
    static void SetUpTestSuite()
    {
        server = std::make_unique<SambaServer>();
        if (!server->Start())
            skipReason = "Samba server unavailable: " + server->Error().toStdString();
        else if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            fuseSkipReason = "FUSE unavailable: " + fuse.toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        machine = std::make_unique<TestMachine>();
    }
    // Also runs after a skip in SetUp, when machine is still null. Connections go first because
    // they are process-wide and keep their folders below the machine's "net" folder, which must
    // still be there while they are cancelled.
    void TearDown() override
    {
        winapi::net::NetConnections::Instance().CancelAll();
        machine.reset();
    }

    // Copies the names into local strings because NETRESOURCEA takes pointers to writable text;
    // the copies live until the call returns. A null local name stays null and asks for a
    // connection without a drive letter, which is not the same as an empty name. This helper takes
    // the user before the password, while WNetAddConnection2A takes the password first.
    static DWORD Connect(const char* local, const std::string& remote, const char* user, const char* password,
                         DWORD flags = 0)
    {
        NETRESOURCEA resource {};
        resource.dwType = RESOURCETYPE_DISK;
        std::string localName = local ? local : "";
        resource.lpLocalName = local ? localName.data() : nullptr;
        std::string remoteName = remote;
        resource.lpRemoteName = remoteName.data();
        return WNetAddConnection2A(&resource, password, user, flags);
    }

    static std::string Unc(const char* server, const char* share)
    {
        return std::string("\\\\") + server + "\\" + share;
    }

    static inline std::unique_ptr<SambaServer> server;
    static inline std::string skipReason;
    // Mounting needs FUSE; the failure paths are decided before any mount.
    static inline std::string fuseSkipReason;
    std::unique_ptr<TestMachine> machine;
};

TEST_F(WinNetWkTest, AttachedShareIsReadAndWrittenThroughTheDriveLetter)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_TRUE(WriteAll(QDir(server->SharePath()).filePath(QStringLiteral("from-server.txt")), "served"));

    ASSERT_EQ(Connect("Y:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The drive letter and the UNC path lead to the same share, and the upper-case REPORTS shows
    // that the share name is matched without regard to case.
    EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("Y:\\from-server.txt"))), QByteArray("served"));
    EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\REPORTS\\from-server.txt"))),
              QByteArray("served"));
    ASSERT_TRUE(WriteAll(winapi::PathMap::NativePath(QStringLiteral("Y:\\from-client.txt")), "written"));
    EXPECT_EQ(ReadAll(QDir(server->SharePath()).filePath(QStringLiteral("from-client.txt"))), QByteArray("written"));

    // Cancelling the drive also ends the UNC mapping, since no other connection to the share
    // exists. A second cancel then finds nothing and says so, both in its result and in
    // GetLastError().
    EXPECT_EQ(WNetCancelConnection2A("Y:", 0, TRUE), ERROR_SUCCESS);
    EXPECT_TRUE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('Y')).isEmpty());
    EXPECT_TRUE(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\reports\\from-server.txt")).isEmpty());
    EXPECT_EQ(WNetCancelConnection2A("Y:", 0, TRUE), ERROR_NOT_CONNECTED);
    EXPECT_EQ(GetLastError(), ERROR_NOT_CONNECTED);

    const QStringList events = machine->Events();
    EXPECT_TRUE(events.contains(QStringLiteral("net connect Y: \\\\127.0.0.1\\reports")));
    EXPECT_TRUE(events.contains(QStringLiteral("net disconnect Y: \\\\127.0.0.1\\reports")));
}

TEST_F(WinNetWkTest, PasswordOnlyInAnOwnerOnlyFileThatGoesWithTheConnection)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_EQ(Connect("X:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_SUCCESS);
    const QString net = machine->Path(QStringLiteral("net"));
    // Each connection has a folder of its own below "net", so one connection means one entry. Its
    // generated name isn't assumed but read from the listing.
    const QStringList connections = QDir(net).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(connections.size(), 1);
    const QString settings = QDir(net).filePath(connections.first() + QStringLiteral("/home/.smb/smbnetfs.conf"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &status), 0);
    // The mask strips the file type bits and keeps the permissions; 0600 lets the owner alone read
    // and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(machine->ReadFile(QStringLiteral("events.log")).contains("Pa55"));

    ASSERT_EQ(WNetCancelConnection2A("X:", 0, TRUE), ERROR_SUCCESS);
    // The settings file has to vanish with the cancel itself, not later with the test machine, and
    // its folder with it.
    EXPECT_FALSE(QFile::exists(settings));
    EXPECT_TRUE(QDir(net).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(WinNetWkTest, FolderOfAShareBecomesTheDriveRoot)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_TRUE(QDir().mkpath(QDir(server->SharePath()).filePath(QStringLiteral("erasures/2026"))));
    ASSERT_TRUE(WriteAll(QDir(server->SharePath()).filePath(QStringLiteral("erasures/2026/a.xml")), "<a/>"));
    // Covers two more spellings at once: forward slashes after the server name, and a user with a
    // domain in front. The folder "erasures" becomes the root, so W:\2026\a.xml is
    // erasures/2026/a.xml on the server.
    ASSERT_EQ(Connect("W:", "\\\\127.0.0.1/reports/erasures", "QMTEST\\qmuser", SambaServer::Password), ERROR_SUCCESS);
    EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("W:\\2026\\a.xml"))), QByteArray("<a/>"));
    EXPECT_EQ(WNetCancelConnection2A("W:", 0, TRUE), ERROR_SUCCESS);
}

TEST_F(WinNetWkTest, ConnectionWithoutDriveLetterServesTheUncPath)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_TRUE(WriteAll(QDir(server->SharePath()).filePath(QStringLiteral("unc.txt")), "unc"));
    ASSERT_EQ(Connect(nullptr, Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\reports\\unc.txt"))),
              QByteArray("unc"));
    // Without a drive letter the connection is cancelled by its UNC name.
    EXPECT_EQ(WNetCancelConnection2A("\\\\127.0.0.1\\reports", 0, TRUE), ERROR_SUCCESS);
    EXPECT_TRUE(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\reports\\unc.txt")).isEmpty());
}

TEST_F(WinNetWkTest, TakenDriveLetterIsAlreadyAssigned)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_EQ(Connect("V:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_SUCCESS);
    // Drive letters are compared without regard to case, so "v:" hits the connection made as "V:".
    // Asking to remember the connection doesn't change the answer.
    EXPECT_EQ(Connect("v:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_ALREADY_ASSIGNED);
    EXPECT_EQ(Connect("V:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password,
                      CONNECT_UPDATE_PROFILE),
              ERROR_ALREADY_ASSIGNED);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_ASSIGNED);
    EXPECT_EQ(WNetCancelConnection2A("V:", 0, TRUE), ERROR_SUCCESS);
}

TEST_F(WinNetWkTest, RememberedConnectionIsKeptInTheProfileUntilCancelledWithUpdate)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_EQ(Connect("U:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password,
                      CONNECT_UPDATE_PROFILE),
              ERROR_SUCCESS);
    // Reads the stored state anew on each call, so the check after the cancel sees the update and
    // not an earlier copy.
    const auto profile = [] {
        return winapi::Machine::Current()->ReadState(QString::fromLatin1(winapi::net::NetConnections::ProfileState));
    };
    EXPECT_EQ(profile().value(QStringLiteral("U:")).toString(), QStringLiteral("\\\\127.0.0.1\\reports"));
    // The flag is what removes the entry from the profile along with the connection.
    ASSERT_EQ(WNetCancelConnection2A("U:", CONNECT_UPDATE_PROFILE, TRUE), ERROR_SUCCESS);
    EXPECT_FALSE(profile().contains(QStringLiteral("U:")));
}

TEST_F(WinNetWkTest, OpenFileKeepsTheConnectionUnlessForced)
{
    SKIP_WITHOUT_FUSE();
    ASSERT_EQ(Connect("T:", Unc(SambaServer::Address, SambaServer::Share), SambaServer::User, SambaServer::Password),
              ERROR_SUCCESS);
    // The file stays open across both cancels. Without force the first gives ERROR_OPEN_FILES and
    // leaves the drive attached; with force the second detaches it although the file is still
    // open.
    QFile open(winapi::PathMap::NativePath(QStringLiteral("T:\\open.txt")));
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    EXPECT_EQ(WNetCancelConnection2A("T:", 0, FALSE), ERROR_OPEN_FILES);
    EXPECT_FALSE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('T')).isEmpty());
    EXPECT_EQ(WNetCancelConnection2A("T:", 0, TRUE), ERROR_SUCCESS);
    open.close();
}

TEST_F(WinNetWkTest, InjectedDisconnectFailureKeepsTheConnectionForItsTimes)
{
    SKIP_WITHOUT_FUSE();
    const std::string share = Unc(SambaServer::Address, SambaServer::Share);
    // The first rule names the drive in lower case, yet applies to "S:"; it has a limit of two
    // failures and no error of its own, which gives ERROR_DEVICE_IN_USE. The second names the
    // share, sets error 1222 and has no limit.
    machine->SetDescription(
        { { winapi::net::NetConnections::FailDisconnectsKey,
            QJsonArray { QJsonObject { { "name", "s:" }, { "times", 2 } },
                         QJsonObject { { "name", QString::fromStdString(share) }, { "error", 1222 } } } } });
    ASSERT_TRUE(WriteAll(QDir(server->SharePath()).filePath(QStringLiteral("kept.txt")), "kept"));
    ASSERT_EQ(Connect("S:", share, SambaServer::User, SambaServer::Password), ERROR_SUCCESS);
    // The same share is connected a second time without a letter. The two connections are
    // cancelled separately, and each meets its own rule.
    ASSERT_EQ(Connect(nullptr, share, SambaServer::User, SambaServer::Password), ERROR_SUCCESS);

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(WNetCancelConnection2A("S:", 0, TRUE), ERROR_DEVICE_IN_USE);
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_IN_USE);
        EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("S:\\kept.txt"))), QByteArray("kept"));
    }
    // A refused cancel writes no disconnect event. With both failures used up, the third attempt
    // gets through.
    EXPECT_TRUE(machine->Events().filter(QStringLiteral("net disconnect")).isEmpty());
    EXPECT_EQ(WNetCancelConnection2A("S:", 0, TRUE), ERROR_SUCCESS);
    EXPECT_TRUE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('S')).isEmpty());

    // Without "times" it fails every time; the other connection of the share is untouched.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(WNetCancelConnection2A(share.c_str(), 0, TRUE), 1222u);
    EXPECT_EQ(ReadAll(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\reports\\kept.txt"))),
              QByteArray("kept"));
    // A cancel of what is not connected still says so.
    EXPECT_EQ(WNetCancelConnection2A("S:", 0, TRUE), ERROR_NOT_CONNECTED);
}

// One row of the failure table: the arguments for Connect() and the error that is expected both as
// its result and from GetLastError(). The remote name is a std::string because most rows build it
// at run time.
struct FailureCase {
    const char* name;
    const char* local;
    std::string remote;
    const char* user;
    const char* password;
    DWORD expected;
};

TEST_F(WinNetWkTest, FailuresGiveTheWindowsErrorAndAttachNothing)
{
    const std::string share = Unc(SambaServer::Address, SambaServer::Share);
    // Near neighbours differ in their error. No user at all, null or empty, is refused with
    // ERROR_ACCESS_DENIED, but a named user with an empty password gives ERROR_LOGON_FAILURE. A
    // line feed in the user gives ERROR_INVALID_PARAMETER, in the password ERROR_INVALID_PASSWORD.
    // A taken letter such as "C:" is ERROR_ALREADY_ASSIGNED, while "1:" and "Z" aren't drive names
    // and give ERROR_BAD_DEVICE.
    const FailureCase cases[] = {
        { "wrong password", "Z:", share, SambaServer::User, "wrong", ERROR_LOGON_FAILURE },
        { "unknown user", "Z:", share, "nobody-here", SambaServer::Password, ERROR_LOGON_FAILURE },
        { "unknown share", "Z:", Unc(SambaServer::Address, "no-such-share"), SambaServer::User, SambaServer::Password,
          ERROR_BAD_NET_NAME },
        { "missing folder", "Z:", share + "\\missing", SambaServer::User, SambaServer::Password, ERROR_BAD_NET_NAME },
        { "share refused to the user", "Z:", Unc(SambaServer::Address, SambaServer::RestrictedShare), SambaServer::User,
          SambaServer::Password, ERROR_ACCESS_DENIED },
        { "anonymous on a user's share", "Z:", share, nullptr, nullptr, ERROR_ACCESS_DENIED },
        { "empty user on a user's share", "Z:", share, "", "", ERROR_ACCESS_DENIED },
        // The server maps no unknown account to its guest, so "guest" is refused even where guests may go.
        { "unmapped guest account", "Z:", Unc(SambaServer::Address, SambaServer::GuestShare), "guest", "",
          ERROR_LOGON_FAILURE },
        { "user without password", "Z:", share, SambaServer::User, "", ERROR_LOGON_FAILURE },
        { "SMB service down", "Z:", Unc(SambaServer::DownAddress, SambaServer::Share), SambaServer::User,
          SambaServer::Password, RPC_S_SERVER_UNAVAILABLE },
        { "unreachable server", "Z:", Unc(SambaServer::UnreachableAddress, SambaServer::Share), SambaServer::User,
          SambaServer::Password, ERROR_NETWORK_UNREACHABLE },
        { "unknown host", "Z:", Unc("no-such-host.invalid", SambaServer::Share), SambaServer::User,
          SambaServer::Password, ERROR_BAD_NETPATH },
        { "server without share", "Z:", "\\\\127.0.0.1", SambaServer::User, SambaServer::Password, ERROR_BAD_NET_NAME },
        { "not a UNC name", "Z:", "C:\\reports", SambaServer::User, SambaServer::Password, ERROR_BAD_NET_NAME },
        { "local drive", "C:", share, SambaServer::User, SambaServer::Password, ERROR_ALREADY_ASSIGNED },
        { "digit for a drive", "1:", share, SambaServer::User, SambaServer::Password, ERROR_BAD_DEVICE },
        { "drive without colon", "Z", share, SambaServer::User, SambaServer::Password, ERROR_BAD_DEVICE },
        { "line feed in user", "Z:", share, "qmuser\nauth", SambaServer::Password, ERROR_INVALID_PARAMETER },
        { "carriage return in domain", "Z:", share, "QM\rTEST\\qmuser", SambaServer::Password,
          ERROR_INVALID_PARAMETER },
        { "comma in user", "Z:", share, "qmuser,uid=0", SambaServer::Password, ERROR_INVALID_PARAMETER },
        { "slash in user", "Z:", share, "OTHER/qmuser", SambaServer::Password, ERROR_INVALID_PARAMETER },
        { "line feed in password", "Z:", share, SambaServer::User, "a\nauth", ERROR_INVALID_PASSWORD },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == ERROR_NETWORK_UNREACHABLE && !SambaServer::InPrivateNetwork())
            continue; // only the private network namespace has an address without a route
        EXPECT_EQ(Connect(c.local, c.remote, c.user, c.password), c.expected);
        EXPECT_EQ(GetLastError(), c.expected);
        // Checked after each row because the rows share "Z:". A letter left attached by one row
        // would turn the next row's error into ERROR_ALREADY_ASSIGNED.
        EXPECT_TRUE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('Z')).isEmpty());
    }
    // After the whole table no connection folder may be left, so failed attempts have cleaned up
    // their settings, and the share must not be reachable by its UNC path.
    EXPECT_TRUE(QDir(machine->Path(QStringLiteral("net"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(winapi::PathMap::NativePath(QStringLiteral("\\\\127.0.0.1\\reports")).isEmpty());
}

// Uses plain TEST instead of the fixture, so these argument checks run even where the Samba server
// can't start. An unknown name, drive or UNC, is ERROR_NOT_CONNECTED; a null name or a null
// resource is ERROR_INVALID_PARAMETER.
TEST(WinNetWkArguments, CancelOfUnknownOrMissingNameFails)
{
    EXPECT_EQ(WNetCancelConnection2A("Q:", 0, TRUE), ERROR_NOT_CONNECTED);
    EXPECT_EQ(WNetCancelConnection2A("\\\\srv\\share", 0, TRUE), ERROR_NOT_CONNECTED);
    EXPECT_EQ(WNetCancelConnection2A(nullptr, 0, TRUE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WNetAddConnection2A(nullptr, nullptr, nullptr, 0), ERROR_INVALID_PARAMETER);
}

} // namespace
