#include "reimaging/Imaging.h"
#include "reimaging/NetworkShares.h"
#include "reimaging/StartupProgram.h"

#include "reimaging/Crypto/lib/EncryptedValue.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/PartitionTables.h"
#include "support/SambaServer.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"

#include "winapi/net/NetConnections.h"
#include "winapi/net/WinNetWk.h"
#include "winapi/storage/VolumeApi.h"

#include "BuildSecrets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using tov::imaging::ImageInfo;
using tov::imaging::LogLevel;
using tov::imaging::ProgressInfo;
using tov::imaging::RestoreOptions;

namespace {

using ReimagingTestSupport::kMiB;
using ReimagingTestSupport::Passphrase;

std::string Unc(const char* server, const char* share)
{
    return std::string("\\\\") + server + "\\" + share;
}

// The library's log lines, from any thread.
struct SharedLog {
    SharedLog()
    {
        tov::imaging::set_log_callback([this](LogLevel, const std::string& text) {
            std::lock_guard lock(linesLock);
            lines.push_back(text);
        });
    }
    ~SharedLog() { tov::imaging::set_log_callback({}); }
    std::vector<std::string> Matching(const std::string& part)
    {
        std::lock_guard lock(linesLock);
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
    bool Mentions(const std::string& part) { return !Matching(part).empty(); }
    std::mutex linesLock;
    std::vector<std::string> lines;
};

QByteArray Reader(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

constexpr const char* DriverInf = "[Version]\nSignature=\"$Windows NT$\"\nCatalogFile=%1.cat\n"
                                  "[Manufacturer]\n%Acme%=Acme,NTamd64,NTarm64\n[SourceDisksFiles]\n%1.sys=1\n";

class RestoreFromShare : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<SambaServer>();
        if (!server->Start())
            skipReason = "Samba server unavailable: " + server->Error().toStdString();
        else if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            skipReason = "FUSE unavailable: " + fuse.toStdString();
        if (!skipReason.empty())
            return;
        // One image for every test: capturing it is the slow part.
        const QString tree = scratch->filePath("tree");
        WimImages::WriteFile(tree + "/Windows/Boot/EFI/bootmgfw.efi", 3000, 'e');
        WimImages::WriteFile(tree + "/Windows/System32/config/SYSTEM", 4096, 's');
        WimImages::WriteFile(tree + "/Windows/System32/Recovery/Winre.wim", 70000, 'r');
        captured = WimImages::Capture(tree, server->ImagesPath() + "/win11.wim", "win11");
        Write(server->ImagesPath() + "/win11.xml",
              "<IMAGE>\n<IMAGEFILE>win11.wim</IMAGEFILE>\n<INDEX>1</INDEX>\n<NAME>Windows 11</NAME>\n"
              "<DESCRIPTION>Test image</DESCRIPTION>\n<ARCH>x64</ARCH>\n<EDITIONID>Pro</EDITIONID>\n</IMAGE>\n");
        const QString drivers = server->SharePath() + "/AcmeSystemsInc/Model100/x64";
        for (const char* name : { "net", "audio", "video" }) {
            Write(drivers + "/" + name + ".inf", QString::fromLatin1(DriverInf).arg(name).toUtf8());
            Write(drivers + "/" + name + ".cat", "catalogue");
            Write(drivers + "/" + name + ".sys", "driver");
        }
        Write(drivers + "/broken/broken.inf", "no sections at all\n");
        Write(drivers + "/OEM.INF", QString::fromLatin1(DriverInf).arg("OEM").toUtf8());
        // Complete, so that a listing has nothing to write to the read-only share.
        Write(server->GuestPath() + "/public.xml",
              "<IMAGE>\n<IMAGEFILE>public.wim</IMAGEFILE>\n<INDEX>1</INDEX>\n<NAME>Public</NAME>\n"
              "<DESCRIPTION>Guests' image</DESCRIPTION>\n<ARCH>x64</ARCH>\n<EDITIONID>Pro</EDITIONID>\n</IMAGE>\n");
        Write(server->GuestPath() + "/public.wim", "not opened by a listing");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        scratch.reset();
    }

    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE(captured);
        machine = std::make_unique<TestMachine>();
    }
    void TearDown() override
    {
        tov::imaging::release_network_shares();
        winapi::net::NetConnections::Instance().CancelAll();
        machine.reset();
    }

    int List(const std::string& path, const std::string& user, const std::string& password,
             std::list<ImageInfo>* images = nullptr)
    {
        std::list<ImageInfo> found;
        const int code = tov::imaging::get_available_images(path, user, password, found);
        if (images)
            *images = found;
        return code;
    }

    int Connections(const QString& letter) const
    {
        return machine->Events().filter("net connect " + letter + ":").size();
    }

    // A UEFI computer of maker "Acme Systems, Inc." and model "Model 100" with one SSD.
    void BuildComputer(const char* architecture = "x64", bool withDism = true)
    {
        machine->WriteFile("host/sys/class/dmi/id/sys_vendor", "Acme Systems, Inc.\n");
        machine->WriteFile("host/sys/class/dmi/id/product_name", "Model 100\n");
        QJsonObject description { { "hostRoot", machine->Path("host") }, { "architecture", architecture } };
        if (!withDism)
            description.insert("libraries", QJsonObject { { "dismapi", false } });
        machine->SetDescription(description);
        StorageDrives::Set(*machine,
                           QJsonArray { QJsonObject { { "number", 0 },
                                                      { "personality", "ata" },
                                                      { "bus", "sata" },
                                                      { "model", "Restore SSD" },
                                                      { "serial", "RS0" },
                                                      { "firmware", "1" },
                                                      { "sizeBytes", 1536 * kMiB } } });
    }

    RestoreOptions ShareOptions() const
    {
        RestoreOptions options;
        options.imageName = "win11";
        options.imagesPath = Unc(SambaServer::Address, SambaServer::ImagesShare);
        options.imagesShareUser = SambaServer::User;
        options.imagesSharePassword = SambaServer::Password;
        options.driversPath = Unc(SambaServer::Address, SambaServer::Share);
        options.driversShareUser = SambaServer::User;
        options.driversSharePassword = SambaServer::Password;
        options.portalUrl = "https://portal.example";
        options.portalPassword = "portal secret";
        options.reportUuid = "0b5f6c1e-0000-4000-8000-000000000001";
        return options;
    }

public:
    void RunSequence(const char* architecture, bool withDrivers, int stopAtStage, std::int32_t expectedCode,
                     const char* logged, bool stage5, bool withDism)
    {
        BuildComputer(architecture, withDism);
        RestoreOptions options = ShareOptions();
        if (!withDrivers)
            options.driversPath.clear();
        SharedLog log;
        bool stopped = false;
        bool sawStage5 = false;
        const std::int32_t code = tov::imaging::restore_system(options, [&](const ProgressInfo& info) {
            sawStage5 = sawStage5 || info.stage == 5;
            if (!stopped && info.stage == stopAtStage) {
                stopped = true;
                return false;
            }
            return true;
        });
        EXPECT_EQ(code, expectedCode);
        if (logged) {
            EXPECT_TRUE(log.Mentions(logged));
        }
        EXPECT_EQ(sawStage5, stage5);
        const DWORD drives = GetLogicalDrives();
        for (char letter : { 'S', 'W', 'R' })
            EXPECT_EQ(drives & (1u << (letter - 'A')), 0u) << letter;
    }

protected:
    static inline std::unique_ptr<SambaServer> server;
    static inline std::unique_ptr<QTemporaryDir> scratch = std::make_unique<QTemporaryDir>();
    static inline std::string skipReason;
    static inline bool captured = false;
    std::unique_ptr<TestMachine> machine;
};

} // namespace

TEST_F(RestoreFromShare, CredentialMethodsInOrderAndNoPasswordLogged)
{
    const std::string images = Unc(SambaServer::Address, SambaServer::ImagesShare);
    {
        SharedLog log;
        EXPECT_EQ(List(images, SambaServer::User, "wrong password"), 4008);
        const auto tries = log.Matching("] Trying ");
        ASSERT_EQ(tries.size(), 2u);
        EXPECT_EQ(tries[0], "[1/2] Trying username 'qmuser'");
        EXPECT_EQ(tries[1], "[2/2] Trying Windows-style username '127.0.0.1\\qmuser'");
        EXPECT_TRUE(log.Mentions("All mount attempts for 'I:' exhausted. Final error: "));
        EXPECT_TRUE(log.Mentions("Image source appears to be on a network share, but the share failed being mounted: "
                                 + images));
        EXPECT_FALSE(log.Mentions("wrong password"));
    }
    const char* withoutUser[] = { "[1/3] Trying guest credentials", "[2/3] Trying empty credentials",
                                  "[3/3] Trying SSPI (current session credentials)" };
    {
        SharedLog log;
        // A share for its users only: every way in without an account is refused, in this order.
        EXPECT_EQ(List(images, "", ""), 4008);
        const auto tries = log.Matching("] Trying ");
        ASSERT_EQ(tries.size(), 3u);
        for (std::size_t i = 0; i < tries.size(); ++i)
            EXPECT_EQ(tries[i], withoutUser[i]);
        EXPECT_TRUE(log.Mentions("Attempt 1 failed: 1326"));
        EXPECT_TRUE(log.Mentions("All mount attempts for 'I:' exhausted. Final error: "));
    }
    {
        SharedLog log;
        // The guests' share: the server knows no account "guest", and the empty credentials (an
        // anonymous session) connect.
        std::list<ImageInfo> found;
        EXPECT_EQ(List(Unc(SambaServer::Address, SambaServer::GuestShare), "", "", &found), 0);
        const auto tries = log.Matching("] Trying ");
        ASSERT_EQ(tries.size(), 2u);
        for (std::size_t i = 0; i < tries.size(); ++i)
            EXPECT_EQ(tries[i], withoutUser[i]);
        EXPECT_TRUE(log.Mentions("Network drive 'I:' mounted successfully on attempt 2"));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front().imageFile, "I:\\public.wim");
    }
    tov::imaging::release_network_shares();
    {
        SharedLog log;
        EXPECT_EQ(
            List(Unc(SambaServer::DownAddress, SambaServer::ImagesShare), SambaServer::User, SambaServer::Password),
            4008);
        EXPECT_EQ(log.Matching("] Trying ").size(), 1u);
        EXPECT_TRUE(log.Mentions("Non-auth error \u2014 not retrying"));
    }
    EXPECT_FALSE(machine->ReadFile("events.log").contains(SambaServer::Password));
}

TEST_F(RestoreFromShare, ListingConnectsOnceHeldLetterFreedPasswordChangeRemounts)
{
    const std::string images = Unc(SambaServer::Address, SambaServer::ImagesShare);
    // I: already taken by another connection.
    NETRESOURCEA other {};
    other.dwType = RESOURCETYPE_DISK;
    std::string local = "I:";
    std::string remote = Unc(SambaServer::Address, SambaServer::ReadOnlyShare);
    other.lpLocalName = local.data();
    other.lpRemoteName = remote.data();
    ASSERT_EQ(WNetAddConnection2A(&other, SambaServer::Password, SambaServer::User, 0), 0u);

    SharedLog log;
    std::list<ImageInfo> found;
    ASSERT_EQ(List(images, SambaServer::User, SambaServer::Password, &found), 0);
    EXPECT_TRUE(log.Mentions("Drive 'I:' was already assigned \u2014 unmounted: 1, retrying"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().imageFile, "I:\\win11.wim");
    EXPECT_EQ(found.front().name, "Windows 11");
    ASSERT_EQ(List(images, SambaServer::User, SambaServer::Password), 0);
    EXPECT_EQ(Connections("I"), 2); // the other connection, then ours once

    EXPECT_EQ(List(images, SambaServer::User, "changed"), 4008);
    EXPECT_TRUE(log.Mentions("Network drive 'I:' unmounted successfully."));
    EXPECT_TRUE(tov::imaging::images_share().localName.empty());
    ASSERT_EQ(List(images, SambaServer::User, SambaServer::Password), 0);
    EXPECT_EQ(Connections("I"), 3);

    tov::imaging::release_network_shares();
    EXPECT_TRUE(tov::imaging::images_share().remotePath.empty());
    EXPECT_EQ(machine->Events().filter("net disconnect I:").size(), 3); // the other, the remount, the release
}

TEST_F(RestoreFromShare, ReleaseWhoseDisconnectFailsStillClearsTheRecords)
{
    machine->SetDescription({ { winapi::net::NetConnections::FailDisconnectsKey,
                                QJsonArray { QJsonObject { { "name", "I:" }, { "times", 1 } } } } });
    const std::string images = Unc(SambaServer::Address, SambaServer::ImagesShare);
    ASSERT_EQ(List(images, SambaServer::User, SambaServer::Password), 0);
    {
        SharedLog log;
        tov::imaging::release_network_shares();
        EXPECT_TRUE(log.Mentions("Failed to unmount network drive 'I:': " + std::to_string(ERROR_DEVICE_IN_USE)));
    }
    const tov::imaging::ShareInfo& record = tov::imaging::images_share();
    EXPECT_TRUE(record.localName.empty());
    EXPECT_TRUE(record.remotePath.empty());
    EXPECT_TRUE(record.user.empty());
    EXPECT_TRUE(record.password.empty());
    // The connection outlived the release, as a failed disconnection leaves it.
    EXPECT_TRUE(machine->Events().filter("net disconnect I:").isEmpty());

    // The next listing does not trust a stale record: it connects, freeing the letter first.
    SharedLog log;
    std::list<ImageInfo> found;
    ASSERT_EQ(List(images, SambaServer::User, SambaServer::Password, &found), 0);
    EXPECT_TRUE(log.Mentions("Drive 'I:' was already assigned \u2014 unmounted: 1, retrying"));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(Connections("I"), 2);
    EXPECT_EQ(record.localName, "I:");
}

TEST_F(RestoreFromShare, WholeRestoreFromTheSharesReadBackFromTheDrive)
{
    BuildComputer();
    const RestoreOptions options = ShareOptions();
    SharedLog log;
    std::vector<std::pair<std::int32_t, double>> reports;
    std::mutex reportsLock;
    // A listing of the same share at once: both succeed, I: is connected once.
    auto listing = std::async(std::launch::async, [&] {
        return List(options.imagesPath, options.imagesShareUser, options.imagesSharePassword);
    });
    const std::uint64_t textsBefore = tov::imaging::log_texts_built();
    const std::int32_t code = tov::imaging::restore_system(options, [&](const ProgressInfo& info) {
        std::lock_guard lock(reportsLock);
        if (reports.empty() || reports.back().first != info.stage || info.stage == 5)
            reports.emplace_back(info.stage, info.percent);
        return true;
    });
    EXPECT_EQ(listing.get(), 0);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Connections("I"), 1);
    EXPECT_EQ(options.imagesPath, Unc(SambaServer::Address, SambaServer::ImagesShare));

    std::vector<std::int32_t> stages;
    std::vector<double> driverPercents;
    for (const auto& [stage, percent] : reports) {
        if (stage == 5)
            driverPercents.push_back(percent);
        if (stages.empty() || stages.back() != stage)
            stages.push_back(stage);
    }
    EXPECT_EQ(stages, (std::vector<std::int32_t> { 1, 2, 3, 4, 6, 5, 7, 8 }));
    EXPECT_EQ(driverPercents, (std::vector<double> { 0, 25, 50, 75, 100 }));
    // A logged restore builds its lines, the target's among them once.
    EXPECT_GT(tov::imaging::log_texts_built(), textsBefore);
    EXPECT_EQ(log.Matching("Restoring to ").size(), 1u);
    EXPECT_TRUE(log.Mentions("Restored volumes read back from the disk as they were written"));
    EXPECT_TRUE(log.Mentions("Starting system restore from: I:\\win11.wim"));
    EXPECT_TRUE(log.Mentions("Looking for drivers in: L:\\AcmeSystemsInc\\Model100\\x64"));
    EXPECT_TRUE(log.Mentions("Driver installation completed: 3 succeeded, 1 failed"));
    EXPECT_FALSE(log.Mentions("OEM.INF"));
    EXPECT_FALSE(log.Mentions(SambaServer::Password));
    EXPECT_FALSE(log.Mentions("portal secret"));
    EXPECT_FALSE(machine->ReadFile("events.log").contains("portal secret"));
    // The new volumes' letters are gone, the shares' stay.
    const DWORD drives = GetLogicalDrives();
    for (char letter : { 'S', 'W', 'R' })
        EXPECT_EQ(drives & (1u << (letter - 'A')), 0u) << letter;
    EXPECT_FALSE(tov::imaging::images_share().localName.empty());
    EXPECT_EQ(tov::imaging::driver_share().localName, "L:");

    // Read back from the Windows partition with Debian's NTFS reader.
    const QString windows = scratch->filePath("windows-" + QString::number(::getpid()) + ".img");
    ASSERT_EQ(PartitionTables::Extract(0, 277 * kMiB, 510 * kMiB, windows).toStdString(), "");
    QFile payload(QStringLiteral(QM_STARTUP_PAYLOAD));
    ASSERT_TRUE(payload.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(Reader("ntfscat", { windows, "TovStartup.exe" }), QCryptographicHash::Sha256),
              QCryptographicHash::hash(payload.readAll(), QCryptographicHash::Sha256));
    const QString settings = QString::fromUtf8(Reader("ntfscat", { windows, "tov-startup-options.cfg" }));
    const QStringList lines = settings.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << settings.toStdString();
    EXPECT_EQ(lines[0], "dry-run=false");
    EXPECT_EQ(lines[1], "corvane-url=https://portal.example");
    ASSERT_TRUE(lines[2].startsWith("corvane-password=<enc>"));
    const QByteArray sealed = QByteArray::fromBase64(lines[2].mid(22).toLatin1());
    QProcess openssl;
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(Passphrase), QCryptographicHash::Sha256);
    openssl.start("openssl",
                  { "enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv",
                    QString::fromLatin1(sealed.left(16).toHex()) });
    openssl.write(sealed.mid(16));
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.readAllStandardOutput(), "portal secret");
    EXPECT_EQ(lines[3], "corvane-validate-remote-certificate=false");
    EXPECT_EQ(lines[4], "report-uuid=0b5f6c1e-0000-4000-8000-000000000001");
    EXPECT_EQ(lines[5], "install-dpk=true");
    EXPECT_EQ(lines[6], "use-citizenship-license=false");
    const QByteArray unattend = Reader("ntfscat", { windows, "Windows/Panther/unattend.xml" });
    EXPECT_EQ(unattend.count('\n'), 13);
    EXPECT_FALSE(unattend.endsWith('\n'));
    EXPECT_TRUE(unattend.contains("processorArchitecture=\"amd64\""));
    const QByteArray script = Reader("ntfscat", { windows, "TOV_script.cmd" });
    EXPECT_EQ(script.count('\n'), 7);
    EXPECT_TRUE(script.endsWith("\nexit"));
    const QString store
        = QString::fromUtf8(Reader("ntfsls", { "-p", "/Windows/System32/DriverStore/FileRepository", windows }));
    for (const char* name : { "net.inf_amd64_", "audio.inf_amd64_", "video.inf_amd64_" })
        EXPECT_TRUE(store.contains(name)) << store.toStdString();
    QFile::remove(windows);

    tov::imaging::release_network_shares();
    EXPECT_TRUE(tov::imaging::images_share().localName.empty());
    EXPECT_TRUE(tov::imaging::driver_share().localName.empty());
}

namespace {

// One restore each, so that they run side by side.
struct SequenceRow {
    const char* architecture;
    bool withDrivers;
    int stopAtStage; // answer false once at this stage
    std::int32_t code;
    const char* logged;
    bool stage5;
    bool withDism = true;
};

void RestoreFromShareSequence(RestoreFromShare& test, const SequenceRow& row)
{
    test.RunSequence(row.architecture, row.withDrivers, row.stopAtStage, row.code, row.logged, row.stage5,
                     row.withDism);
}

} // namespace

TEST_F(RestoreFromShare, FalseAtStage7EndsWith1003AndLettersRemoved)
{
    RestoreFromShareSequence(*this, { "x64", true, 7, 1003, nullptr, true });
}

TEST_F(RestoreFromShare, FalseOnceInTheDriversEndsWith0AndTheWarning)
{
    RestoreFromShareSequence(*this, { "x64", true, 5, 0, "Driver installation completed with errors: ", true });
}

TEST_F(RestoreFromShare, Arm64ComputerLooksInItsOwnFolder)
{
    RestoreFromShareSequence(
        *this, { "arm64", true, 0, 0, "Looking for drivers in: L:\\AcmeSystemsInc\\Model100\\ARM64", false });
}

TEST_F(RestoreFromShare, NoDriverPathNoStage5)
{
    RestoreFromShareSequence(*this, { "x64", false, 0, 0, nullptr, false });
}

TEST_F(RestoreFromShare, WithoutTheDismLibraryTheRestoreGoesOn)
{
    RestoreFromShareSequence(*this,
                             { "x64", true, 0, 0,
                               "Driver installation completed with errors: DISM API error: Failed to load DLL: "
                               "dismapi.dll",
                               true, false });
}

// With no log callback the restore and its driver injection format no line at all.
TEST_F(RestoreFromShare, UnloggedRestoreWithDriversBuildsNoLogText)
{
    BuildComputer();
    tov::imaging::set_log_callback({});
    const std::uint64_t before = tov::imaging::log_texts_built();
    bool injected = false;
    EXPECT_EQ(tov::imaging::restore_system(ShareOptions(),
                                           [&](const ProgressInfo& info) {
                                               injected = injected || info.stage == 5;
                                               return true;
                                           }),
              0);
    EXPECT_TRUE(injected);
    EXPECT_EQ(tov::imaging::log_texts_built(), before);
}
