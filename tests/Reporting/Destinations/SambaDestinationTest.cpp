/*
 * Saves files to a real Samba server and checks both ends: what reached the server's disk and
 * whether the drive letter used for the mount is free again. One server is started for the whole
 * suite, and each test is skipped if the server or FUSE can't be had. Most of the tests go through
 * SambaDestination, which connects and disconnects by itself. The last one mounts the share on its
 * own and writes with FileDestination, so that it can stop the server in the middle of a write.
 */
#include "Reporting/Destinations/FileDestination.h"
#include "Reporting/Destinations/SambaDestination.h"

#include "Reporting/Destinations/DestinationTestSupport.h"
#include "support/SambaServer.h"
#include "support/TestMachine.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/NetworkShareConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using Common::DataStructs::StatusMessageList;
using Reporting::FileInfo;
using Reporting::ReportingCredentials;
using Reporting::Destinations::SambaDestination;

namespace {

using DestinationTestSupport::File;
using DestinationTestSupport::Read;

// Against a real Samba server on 127.0.0.1; "samba-security" selects nothing on this
// platform's client, so no row varies it.
class SambaDestinationTest : public ::testing::Test {
protected:
    // Starting a server is slow, so it happens once. The reason for a failure is kept in a static
    // string, and SetUp() turns it into a skip for each test. FUSE is asked about only if the
    // server came up; an empty answer means it can be used.
    static void SetUpTestSuite()
    {
        server = std::make_unique<SambaServer>();
        if (!server->Start())
            skipReason = "Samba server unavailable: " + server->Error().toStdString();
        else if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            skipReason = "FUSE unavailable: " + fuse.toStdString();
    }
    // Ends the server with the suite instead of leaving it to the destruction of statics at
    // process exit.
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        report.Uuid = "5a4e-report";
    }

    // The share is the one thing that varies here; tests that need a wrong password or another
    // host change the copy they get.
    static ReportingCredentials Credentials(const char* share = SambaServer::Share)
    {
        ReportingCredentials credentials;
        credentials.type = 1;
        credentials.server = QString::fromLatin1(SambaServer::Address);
        credentials.user = QString::fromLatin1(SambaServer::User);
        credentials.password = QString::fromLatin1(SambaServer::Password);
        credentials.directory = QString::fromLatin1(share);
        return credentials;
    }

    // What smbclient lists in the share.
    static QString Listing()
    {
        QTemporaryDir dir;
        // The login goes into a file for -A, which keeps the password off the command line. The
        // folder removes itself when the function returns, after the client is done.
        const QString auth = dir.filePath(QStringLiteral("auth"));
        QFile file(auth);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("username = %1\npassword = %2\n")
                       .arg(QLatin1String(SambaServer::User), QLatin1String(SambaServer::Password))
                       .toUtf8());
        // Closing writes out the buffer; smbclient would otherwise find the file empty.
        file.close();
        QProcess client;
        client.start(
            QStringLiteral("smbclient"),
            { QStringLiteral("//%1/%2").arg(QLatin1String(SambaServer::Address), QLatin1String(SambaServer::Share)),
              QStringLiteral("-A"), auth, QStringLiteral("-c"), QStringLiteral("ls") });
        // If the client is missing or takes longer than 30 seconds, the listing is empty or cut
        // short, and the caller's search for a name fails.
        client.waitForFinished(30000);
        return QString::fromLocal8Bit(client.readAllStandardOutput());
    }

    // The letter a save or test took is free again.
    static bool NothingConnected() { return Common::Utils::FileSystem::GetAvailableMountPoint() == "Z:\\"; }

    static inline std::unique_ptr<SambaServer> server;
    static inline std::string skipReason;
    TestMachine machine;
    Common::DataStructs::Report report;
};

TEST_F(SambaDestinationTest, FilesLandInTheShareAndTheShareIsDetached)
{
    const std::string xml = "<report>share</report>";
    const std::string pdf(5000, 'p');
    SambaDestination destination(Credentials());
    const StatusMessageList result = destination.Save(report,
                                                      { File(QStringLiteral("share-r"), QStringLiteral("xml"), xml),
                                                        File(QStringLiteral("share-r"), QStringLiteral("pdf"), pdf) });
    // One entry for each file, in the order given.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_TRUE(result[0].Success && result[1].Success) << result[0].Message << " / " << result[1].Message;
    const QString listing = Listing();
    EXPECT_TRUE(listing.contains(QStringLiteral("share-r.xml"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("share-r.pdf"))) << listing.toStdString();
    // The listing shows the names as a client sees them; reading from the server's folder shows
    // that the contents arrived whole.
    EXPECT_EQ(Read(server->SharePath() + QStringLiteral("/share-r.xml")).toStdString(), xml);
    EXPECT_EQ(Read(server->SharePath() + QStringLiteral("/share-r.pdf")).toStdString(), pdf);
    EXPECT_TRUE(NothingConnected());
}

TEST_F(SambaDestinationTest, EachFailureIsOneEntryAndStillDisconnects)
{
    const QList<FileInfo> files { File(QStringLiteral("r"), QStringLiteral("xml"), "<r/>") };
    ReportingCredentials wrongPassword = Credentials();
    wrongPassword.password = QStringLiteral("not the password");
    ReportingCredentials downHost = Credentials();
    downHost.server = QString::fromLatin1(SambaServer::DownAddress);
    // A refused login and a host that is down give the same message, which names the server but
    // not the cause.
    for (const auto& credentials : { wrongPassword, downHost }) {
        SambaDestination destination(credentials);
        const StatusMessageList result = destination.Save(report, files);
        ASSERT_EQ(result.size(), 1u) << credentials.server.toStdString();
        EXPECT_FALSE(result[0].Success);
        EXPECT_EQ(result[0].Message, "Unable to access network share: " + credentials.server.toStdString());
        EXPECT_FALSE(destination.Test().Success);
        EXPECT_TRUE(NothingConnected());
    }

    // A folder for each letter makes all 26 count as taken, so there is nowhere left to mount the
    // share even though server and login are fine.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/") + QLatin1Char(letter))));
    SambaDestination noLetter(Credentials());
    const StatusMessageList result = noLetter.Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Message, "Unable to access network share: 127.0.0.1");
    EXPECT_FALSE(noLetter.Test().Success);
}

TEST_F(SambaDestinationTest, TestWritesNothingAndAReadOnlyShareOnlyFailsOnSave)
{
    // The server is shared by the suite, so files of earlier tests may be there. The list is
    // therefore compared with its earlier state and not with an empty one.
    const QStringList before = QDir(server->SharePath()).entryList(QDir::Files);
    SambaDestination destination(Credentials());
    const auto answer = destination.Test();
    EXPECT_TRUE(answer.Success);
    EXPECT_EQ(answer.Message, "Samba share: 127.0.0.1/reports");
    EXPECT_EQ(QDir(server->SharePath()).entryList(QDir::Files), before);

    SambaDestination readOnly(Credentials(SambaServer::ReadOnlyShare));
    // Connecting to the read-only share works, and Test() looks no further. That the share refuses
    // files comes out only when one is written.
    EXPECT_TRUE(readOnly.Test().Success);
    const StatusMessageList result
        = readOnly.Save(report, { File(QStringLiteral("ro"), QStringLiteral("xml"), "<ro/>") });
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].Success);
    // rfind with position 0 looks for the prefix at the start alone. The reason after it comes
    // from the system, so the next check asks only that there is one.
    EXPECT_EQ(result[0].Message.rfind("Error saving report to file: ro.xml : ", 0), 0u) << result[0].Message;
    EXPECT_GT(result[0].Message.size(), std::string("Error saving report to file: ro.xml : ").size());
    EXPECT_TRUE(NothingConnected());
}

TEST_F(SambaDestinationTest, AShareThatGoesAwayMidWriteLeavesNoFileUnderTheFinalName)
{
    Common::Utils::NetworkShareConfig share;
    share.Server = SambaServer::Address;
    share.User = SambaServer::User;
    share.Password = SambaServer::Password;
    share.Directory = SambaServer::Share;
    // Mounting fills in share.MountPoint, which the destination below writes to. The mount belongs
    // to this test, so it also has to undo it.
    ASSERT_EQ(Common::Utils::FileSystem::MountNetworkShareOnAvailableMountPoint(share, false, false),
              Common::DataStructs::ErrorCode::Success);
    // Large enough that the write is still going when the server stops.
    const std::string pdf(256 * 1024 * 1024, 'p');
    std::thread stopper([&] {
        // Once the first bytes are on the server's disk, under whatever name.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const QFileInfoList entries = QDir(server->SharePath()).entryInfoList(QDir::Files | QDir::Hidden);
            // The name is matched in part and hidden files are included, because the data may
            // first go to a file with a longer or hidden name.
            if (std::any_of(entries.begin(), entries.end(), [](const QFileInfo& entry) {
                    return entry.fileName().contains(QStringLiteral("cut.pdf")) && entry.size() > 0;
                }))
                break;
            std::this_thread::yield();
        }
        // Reached after 60 seconds even if no byte ever arrived, so the thread ends and join()
        // can't wait for ever.
        server->Stop();
    });
    Reporting::Destinations::FileDestination destination(QString::fromStdString(share.MountPoint));
    const StatusMessageList result
        = destination.Save(report, { File(QStringLiteral("cut"), QStringLiteral("pdf"), pdf) });
    // Comes before the assertions: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable ends the whole process.
    stopper.join();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].Success);
    // Looks at the server's own folder, as the mount can't answer once the server has stopped.
    EXPECT_FALSE(QFile::exists(server->SharePath() + QStringLiteral("/cut.pdf")));
    Common::Utils::FileSystem::UnmountNetworkShare(share, false);
    // For any test that runs after this one in the same process.
    EXPECT_TRUE(server->Start()) << server->Error().toStdString();
}

} // namespace
