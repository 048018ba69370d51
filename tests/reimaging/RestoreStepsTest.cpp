#include "reimaging/Deployment.h"
#include "reimaging/Drivers.h"
#include "reimaging/Imaging.h"
#include "reimaging/NetworkShares.h"
#include "reimaging/StartupProgram.h"
#include "reimaging/SystemFacts.h"

#include "reimaging/Crypto/lib/EncryptedValue.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/TestMachine.h"

#include "BuildSecrets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using tov::imaging::LogLevel;
using tov::imaging::ProgressInfo;
using tov::imaging::RestoreOptions;
using tov::imaging::Result;

namespace {

using ReimagingTestSupport::Lines;
using ReimagingTestSupport::Passphrase;

// Collects the library's log lines while it lives.
struct LogLines {
    LogLines()
    {
        tov::imaging::set_log_callback([this](LogLevel level, const std::string& text) {
            lines.emplace_back(level, text);
        });
    }
    ~LogLines() { tov::imaging::set_log_callback({}); }
    bool Has(LogLevel level, const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.first == level && line.second == text)
                return true;
        return false;
    }
    bool Mentions(const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::pair<LogLevel, std::string>> lines;
};

constexpr const char* GoodInf = "[Version]\nSignature=\"$Windows NT$\"\nClass=Net\nCatalogFile=%1.cat\n"
                                "[Manufacturer]\n%Acme%=Acme,NTamd64,NTarm64.10.0\n"
                                "[SourceDisksFiles]\n%1.sys=1\n[Strings]\nAcme=\"Acme\"\n";

class DriverTree : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W/Windows/System32"))); }

    void AddPackage(const QString& folder, const QString& name, bool malformed = false)
    {
        const QString dir = machine.Path("drives/D/drivers/" + folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(machine.WriteFile("drives/D/drivers/" + folder + "/" + name + ".inf",
                                      malformed ? QByteArray("Signature without a section\n")
                                                : QString::fromLatin1(GoodInf).arg(name).toUtf8()));
        ASSERT_TRUE(machine.WriteFile("drives/D/drivers/" + folder + "/" + name + ".cat", "catalogue"));
        ASSERT_TRUE(machine.WriteFile("drives/D/drivers/" + folder + "/" + name + ".sys", "driver"));
    }

    TestMachine machine;
};

} // namespace

TEST(StartupOptionsFile, DefaultRecordGivesTheFourFixedLines)
{
    EXPECT_EQ(tov::imaging::build_startup_options(RestoreOptions {}),
              "dry-run=false\ncorvane-validate-remote-certificate=false\ninstall-dpk=true\n"
              "use-citizenship-license=false\n");
}

TEST(StartupOptionsFile, SecretsAreSealedFreshEachTimeAndOpenToTheirText)
{
    RestoreOptions options;
    options.portalUsername = "operator";
    options.portalPassword = "s3cret pass";
    options.driverCaptureShareUser = "capture";
    options.driverCaptureSharePassword = "capture-pw";
    options.mscServerIp = "10.0.0.5";
    options.mscBusinessId = "B-77";
    options.reportUuid = "uuid-1";
    const std::string first = tov::imaging::build_startup_options(options);
    const std::string second = tov::imaging::build_startup_options(options);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("s3cret"), std::string::npos);
    EXPECT_EQ(first.find("capture-pw"), std::string::npos);

    const std::vector<std::pair<std::string, std::string>> expected = {
        { "dry-run", "false" },
        { "corvane-username", "operator" },
        { "corvane-password", "<enc>s3cret pass" },
        { "corvane-validate-remote-certificate", "false" },
        { "driver-capture-share-user", "<enc>capture" },
        { "driver-capture-share-password", "<enc>capture-pw" },
        { "msc-server-ip-address", "<enc>10.0.0.5" },
        { "msc-business-id", "<enc>B-77" },
        { "report-uuid", "uuid-1" },
        { "install-dpk", "true" },
        { "use-citizenship-license", "false" },
    };
    const std::vector<std::string> lines = Lines(first);
    ASSERT_EQ(lines.size(), expected.size()) << first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::size_t equals = lines[i].find('=');
        ASSERT_NE(equals, std::string::npos);
        EXPECT_EQ(lines[i].substr(0, equals), expected[i].first);
        std::string value = lines[i].substr(equals + 1);
        const std::string prefix(CorvaneCrypto::EncryptedValue::Prefix);
        if (expected[i].second.rfind(prefix, 0) == 0) {
            ASSERT_EQ(value.rfind(prefix, 0), 0u);
            value = prefix + CorvaneCrypto::EncryptedValue::decrypt(Passphrase, value.substr(prefix.size()));
        }
        EXPECT_EQ(value, expected[i].second);
    }
}

// A value that would add a line of its own is left out, and its key is named in the log;
// a sealed value is Base64 and cannot break the line.
TEST(StartupOptionsFile, LineBreakOrNulInAPlainValueIsRefused)
{
    struct Row {
        const char* name;
        std::string imageName;
    };
    const Row rows[] = {
        { "line feed", "win11\ninstall-dpk=false" },
        { "carriage return", "win11\rinstall-dpk=false" },
        { "NUL", std::string("win11\0install-dpk=false", 23) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogLines log;
        RestoreOptions options;
        options.reportImageName = row.imageName;
        options.reportUuid = "uuid-1";
        options.portalPassword = "line\nbreak";
        const std::vector<std::string> lines = Lines(tov::imaging::build_startup_options(options));
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "dry-run=false");
        EXPECT_TRUE(lines[1].starts_with("corvane-password=<enc>")) << lines[1];
        EXPECT_EQ(lines[2], "corvane-validate-remote-certificate=false");
        EXPECT_EQ(lines[3], "report-uuid=uuid-1");
        EXPECT_EQ(lines[4], "install-dpk=true");
        EXPECT_EQ(lines[5], "use-citizenship-license=false");
        EXPECT_TRUE(log.Mentions("Refusing the value of 'image-name'"));
    }
    std::string stream;
    EXPECT_TRUE(tov::imaging::write_option_line(stream, "image-name", "win11 pro", false));
    EXPECT_FALSE(tov::imaging::write_option_line(stream, "image-name", "a\nb", false));
    EXPECT_EQ(stream, "image-name=win11 pro\n");
}

TEST(FirstLogonFiles, AnswerFileAndScriptLineByLine)
{
    struct Row {
        const char* architecture;
        const char* value;
    };
    for (const Row row :
         { Row { "x64", "amd64" }, Row { "ARM64", "arm64" }, Row { "x86", "x86" }, Row { "Unknown", "unknown" } }) {
        SCOPED_TRACE(row.architecture);
        const std::string xml = tov::imaging::build_unattend_xml(row.architecture);
        const std::vector<std::string> lines = Lines(xml);
        ASSERT_EQ(lines.size(), 14u);
        EXPECT_NE(xml.back(), '\n');
        EXPECT_EQ(lines[1],
                  "<unattend xmlns=\"urn:schemas-microsoft-com:unattend\" "
                  "xmlns:wcm=\"http://schemas.microsoft.com/WMIConfig/2002/State\">");
        EXPECT_NE(lines[3].find(std::string("processorArchitecture=\"") + row.value + "\""), std::string::npos);
        EXPECT_EQ(lines[3].rfind("    <component ", 0), 0u);
        EXPECT_EQ(lines[8], "          <Path>C:\\TOV_script.cmd</Path>");
        EXPECT_EQ(lines[13], "</unattend>");
    }
    const std::string script = tov::imaging::build_first_boot_script();
    const std::vector<std::string> lines = Lines(script);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[6], "start C:\\TovStartup.exe");
    EXPECT_EQ(script.substr(script.size() - 5), "\nexit");
}

TEST(EmbeddedStartupProgram, TheTestsPayloadWithItsOwnDigest)
{
    QFile payload(QStringLiteral(QM_STARTUP_PAYLOAD));
    ASSERT_TRUE(payload.open(QIODevice::ReadOnly));
    const QByteArray bytes = payload.readAll();
    const auto program = tov::imaging::embedded_startup_program();
    ASSERT_TRUE(tov::imaging::is_startup_program_embedded());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(program.data()), qsizetype(program.size())), bytes);
    const auto digest = tov::imaging::expected_startup_digest();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

TEST(Deployment, WrongDigestFailsAndNoProgramStillLeavesAnswerFileAndScript)
{
    TestMachine machine;
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W/Windows")));
    const std::vector<std::uint8_t> program { 'M', 'Z', 1, 2, 3 };
    const std::vector<std::uint8_t> wrong(32, 0);
    {
        LogLines log;
        const Result result = tov::imaging::deploy_startup_files(RestoreOptions {}, program, wrong);
        EXPECT_EQ(result.code, 5003);
        EXPECT_EQ(result.message, "Checksum mismatch");
        EXPECT_TRUE(
            log.Has(LogLevel::Warning, "Verification of extracted TovStartup.exe file failed, hashes don't match"));
    }
    QFile::remove(machine.Path("drives/W/TovStartup.exe"));
    LogLines log;
    EXPECT_EQ(tov::imaging::deploy_startup_files(RestoreOptions {}, {}, {}), Result {});
    EXPECT_TRUE(log.Has(LogLevel::Warning, "TovStartup executable is not embedded in this build"));
    EXPECT_FALSE(QFile::exists(machine.Path("drives/W/TovStartup.exe")));
    EXPECT_FALSE(QFile::exists(machine.Path("drives/W/tov-startup-options.cfg")));
    EXPECT_EQ(Lines(machine.ReadFile("drives/W/Windows/Panther/unattend.xml").toStdString()).size(), 14u);
    EXPECT_EQ(Lines(machine.ReadFile("drives/W/TOV_script.cmd").toStdString()).size(), 8u);
}

// A start-up file that cannot be written (a folder stands in its place) fails the
// deployment with a write error naming it; the files before it were written.
TEST(Deployment, AStartupFileThatCannotBeWrittenFailsWithItsName)
{
    struct Row {
        const char* blocked; // below W:
        const char* name;
        const char* path;
        const char* warning;
    };
    const Row rows[] = {
        { "tov-startup-options.cfg", "tov-startup-options.cfg", "W:\\tov-startup-options.cfg",
          "The tov-startup-options.cfg file failed to be extracted to: W:\\tov-startup-options.cfg" },
        { "Windows/Panther/unattend.xml", "unattend.xml", "W:\\Windows\\Panther\\unattend.xml",
          "Failed write startup file: 'unattend.xml'" },
        { "TOV_script.cmd", "TOV_script.cmd", "W:\\TOV_script.cmd", "Failed write startup file: 'TOV_script.cmd'" },
    };
    const std::vector<std::uint8_t> program { 'M', 'Z', 1, 2, 3 };
    const QByteArray hash = QCryptographicHash::hash(QByteArray("MZ\1\2\3", 5), QCryptographicHash::Sha256);
    const std::vector<std::uint8_t> digest(hash.begin(), hash.end());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/W/") + row.blocked)));
        LogLines log;
        EXPECT_EQ(tov::imaging::deploy_startup_files(RestoreOptions {}, program, digest),
                  (Result { 4001, std::string("Failed write startup file: '") + row.name + "'", row.path }));
        EXPECT_TRUE(log.Has(LogLevel::Warning, row.warning));
        EXPECT_TRUE(QFile::exists(machine.Path("drives/W/TovStartup.exe")));
    }
}

TEST(SystemFacts, PathComponentsAreCleaned)
{
    const std::pair<const char*, const char*> rows[] = {
        { "Acme Systems, Inc.", "AcmeSystemsInc" },
        { "Model 100", "Model100" },
        { ". . ,", "Unnamed" },
        { "", "Unnamed" },
        { "a<b>c:d\"e/f\\g|h?i*j\tk\x7f", "abcdefghijk" },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },
    };
    for (const auto& [text, cleaned] : rows)
        EXPECT_EQ(tov::imaging::sanitize_path_component(text, "Unnamed"), cleaned) << text;
}

TEST(SystemFacts, MakerAndModelFromTheMachineDmiAndArchitectureFromItsDescription)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("host/sys/class/dmi/id/sys_vendor", "Acme Systems, Inc.\n"));
    ASSERT_TRUE(machine.WriteFile("host/sys/class/dmi/id/product_name", "Model 100\n"));
    machine.SetDescription(QJsonObject { { "hostRoot", machine.Path("host") }, { "architecture", "arm64" } });
    EXPECT_EQ(tov::imaging::get_system_manufacturer(), "Acme Systems, Inc.");
    EXPECT_EQ(tov::imaging::get_system_model(), "Model 100");
    EXPECT_EQ(tov::imaging::get_system_architecture(), "ARM64");
    machine.SetDescription(QJsonObject { { "hostRoot", machine.Path("empty") }, { "architecture", "x86" } });
    EXPECT_EQ(tov::imaging::get_system_manufacturer(), "");
    EXPECT_EQ(tov::imaging::get_system_architecture(), "x86");
}

TEST_F(DriverTree, FourPackagesOneMalformedInTheDriverStoreWithTheirProgress)
{
    machine.SetDescription(QJsonObject { { "architecture", "x64" } });
    for (const char* name : { "net", "audio", "video" })
        AddPackage("x64", name);
    AddPackage("x64/sub", "broken", true);
    ASSERT_TRUE(machine.WriteFile("drives/D/drivers/x64/OEM.INF", QString::fromLatin1(GoodInf).arg("OEM").toUtf8()));
    EXPECT_EQ(tov::imaging::find_driver_files("D:\\drivers\\x64").size(), 4u);

    std::vector<double> percents;
    LogLines log;
    const Result result = tov::imaging::install_drivers("W:\\", "D:\\drivers\\x64", [&](const ProgressInfo& info) {
        EXPECT_EQ(info.stage, 5);
        percents.push_back(info.percent);
        return true;
    });
    EXPECT_EQ(result, Result {});
    EXPECT_EQ(percents, (std::vector<double> { 0, 25, 50, 75, 100 }));
    EXPECT_TRUE(log.Has(LogLevel::Info, "Driver installation completed: 3 succeeded, 1 failed"));
    EXPECT_TRUE(log.Mentions("Failed to install driver 'D:\\drivers\\x64\\sub\\broken.inf': "));
    EXPECT_FALSE(log.Mentions("OEM.INF"));
    const QDir store(machine.Path("drives/W/Windows/System32/DriverStore/FileRepository"));
    const QStringList packages = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(packages.size(), 3);
    for (const QString& package : packages) {
        EXPECT_TRUE(package.contains("_amd64_")) << package.toStdString();
        const QString stem = package.section('.', 0, 0);
        EXPECT_EQ(QDir(store.filePath(package)).entryList(QDir::Files).size(), 3) << package.toStdString();
        EXPECT_TRUE(QFile::exists(store.filePath(package + "/" + stem + ".sys")));
    }
    EXPECT_EQ(machine.Events().filter("dism add-driver").size(), 3);
}

TEST_F(DriverTree, ArchitectureWithoutDecorationUnsignedAndWithheldLibrary)
{
    machine.SetDescription(QJsonObject { { "architecture", "x86" } });
    AddPackage("x86", "net");
    QFile::remove(machine.Path("drives/D/drivers/x86/net.cat"));
    LogLines log;
    EXPECT_EQ(tov::imaging::install_drivers("W:\\", "D:\\drivers\\x86", {}), Result {});
    EXPECT_TRUE(log.Has(LogLevel::Info, "Driver installation completed: 0 succeeded, 1 failed"));
    EXPECT_TRUE(log.Mentions("has no models for the x86 architecture"));

    machine.SetDescription(
        QJsonObject { { "architecture", "x64" }, { "libraries", QJsonObject { { "dismapi", false } } } });
    const Result withheld = tov::imaging::install_drivers("W:\\", "D:\\drivers\\x86", {});
    EXPECT_EQ(withheld.code, 2007);
    EXPECT_EQ(withheld.message, "DISM API error: Failed to load DLL: dismapi.dll");
}

TEST_F(DriverTree, ValidationFailsBeforeAnyShareOrDisk)
{
    ASSERT_TRUE(machine.WriteFile("drives/D/images/win11.wim", "wim"));
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/images/folder.wim")));
    ASSERT_TRUE(machine.WriteFile("drives/D/drivers.txt", "not a folder"));
    struct Row {
        const char* name;
        const char* images;
        const char* drivers;
        std::int32_t code;
    };
    const Row rows[] = {
        { "", "\\\\127.0.0.1\\images", "", 2000 },
        { "win11", "", "", 2000 },
        { "win11", "D:\\missing", "", 4005 },
        { "absent", "D:\\images", "", 4005 },
        { "folder.wim", "D:\\images", "", 2000 },
        { "win11", "D:\\images", "D:\\drivers.txt", 2000 },
        { "win11", "D:\\images", "D:\\no-drivers", 4005 },
        { "win11", "D:\\images", "D:\\images", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.images + " " + row.drivers);
        RestoreOptions options;
        options.imageName = row.name;
        options.imagesPath = row.images;
        options.driversPath = row.drivers;
        EXPECT_EQ(tov::imaging::validate_restore_options(options), row.code);
        EXPECT_EQ(tov::imaging::restore_system(options, {}), row.code == 0 ? 8000 : row.code) << "no disk here";
    }
    EXPECT_TRUE(machine.Events().filter("net connect").isEmpty());
    EXPECT_TRUE(machine.Events().filter("diskpart").isEmpty());
}

TEST(NetworkShareRecords, PathsRemountsAndAReleaseThatClearsBoth)
{
    TestMachine machine;
    tov::imaging::ShareInfo share;
    const std::pair<const char*, bool> paths[] = {
        { "", false },
        { "\\\\", false },
        { "\\\\server", false },
        { "\\\\server\\", false },
        { "D:\\images", false },
        { "\\\\server\\share", true },
        { "\\\\server\\share\\images", true },
    };
    for (const auto& [path, isShare] : paths)
        EXPECT_EQ(tov::imaging::create_share_info(path, "alice", "pw", share), isShare) << path;
    EXPECT_FALSE(share.remountNeeded);
    // A connected record told of a new password needs a remount; the same again does not.
    share.localName = "I:";
    EXPECT_TRUE(tov::imaging::create_share_info("\\\\server\\share\\images", "alice", "pw", share));
    EXPECT_FALSE(share.remountNeeded);
    EXPECT_TRUE(tov::imaging::create_share_info("\\\\server\\share\\images", "alice", "new", share));
    EXPECT_TRUE(share.remountNeeded);

    // Records whose letters are no longer connected (the letters went with the machine's
    // connections): the release still clears both.
    tov::imaging::images_share() = share;
    tov::imaging::driver_share().localName = "L:";
    tov::imaging::driver_share().remotePath = "\\\\server\\drivers";
    tov::imaging::release_network_shares();
    for (const tov::imaging::ShareInfo* record : { &tov::imaging::images_share(), &tov::imaging::driver_share() }) {
        EXPECT_TRUE(record->localName.empty());
        EXPECT_TRUE(record->remotePath.empty());
        EXPECT_TRUE(record->user.empty());
        EXPECT_TRUE(record->password.empty());
        EXPECT_FALSE(record->remountNeeded);
    }
}
