#include "common/Utils/IssueReport.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/Logging/FileAppender.h"
#include "common/Utils/Logging/LogMessage.h"

#include "support/TestMachine.h"
#include "support/UnzipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Common::Utils::System;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

bool WriteInto(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// msinfo32's target path (its second argument) in native form, and its folder.
constexpr const char* reportFolder = "t=\"$(printf '%s' \"$2\" | tr '\\\\' '/')\"; dir=\"$(dirname \"$t\")\"\n";

// The bundle's entries without RAID dumps, which another test of this program's folder
// may cause while it runs.
QStringList BundleEntries(const QString& archive)
{
    QStringList names = UnzipReader::EntryNames(archive);
    names.removeIf([](const QString& name) {
        return name.startsWith("raid_");
    });
    names.sort();
    return names;
}

class IssueReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid() && m_home.isValid());
        for (const char* name : { "qjv-options.cfg", "qx-options.cfg" }) {
            ASSERT_FALSE(
                Common::Utils::FileSystem::Exists(Common::Utils::FileSystem::GetApplicationDirectory() + "/" + name));
            ASSERT_FALSE(
                Common::Utils::FileSystem::Exists(Common::Utils::FileSystem::GetWorkingDirectory() + "/" + name));
        }
        m_machine.AddTool("msinfo32", QString(reportFolder) + "echo summary > \"$t\"");
        for (const char* tool : { "ipconfig", "driverquery", "sc", "bcdedit" })
            m_machine.AddTool(tool, QStringLiteral("echo %1").arg(tool));
    }

    void TearDown() override { Options::Global().SetConfigFilePath(m_configPathBefore); }

    // The options file this run read, as the options loader records it.
    static void RunRead(const QString& path) { Options::Global().SetConfigFilePath(path.toStdString()); }

    QString Temp(const QString& name) const { return QDir(m_temp.path()).filePath(name); }
    QString Home(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    TestMachine m_machine;
    QTemporaryDir m_temp;
    QTemporaryDir m_home;
    ScopedEnvironment m_tmpdir { "TMPDIR", m_temp.path().toLocal8Bit() };
    ScopedEnvironment m_homeDir { "HOME", m_home.path().toLocal8Bit() };
    const std::string m_configPathBefore = Options::Global().GetConfigFilePath();
};

const QStringList systemReportFiles { "boot_config.txt", "driver_info.txt", "network_info.txt", "services.txt",
                                      "system_info.txt" };

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(IssueReport, BundleHoldsHardwareRedactedOptionsLogAndSystemReport)
{
    ASSERT_TRUE(WriteInto(Temp("debug.txt"), "line one\nline two\n"));
    ASSERT_TRUE(WriteInto(Home("qjv-options.cfg"),
                          "# options\r\n"
                          "samba-password=Secret1\r\n"
                          "samba-user=alice\r\n"
                          "corvane-password = <enc>QUJD\r\n"
                          "console\r\n"
                          "network-proxy-password="));
    RunRead(Home("qjv-options.cfg"));

    const std::string result = CreateIssueReport();
    ASSERT_FALSE(result.empty());
    const QString archive = QString::fromStdString(result);
    const QRegularExpression name("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_ir\\.zip$");
    EXPECT_TRUE(name.match(QFileInfo(archive).fileName()).hasMatch()) << result;
    EXPECT_EQ(QFileInfo(archive).absolutePath(), QDir(m_temp.path()).absolutePath());

    ASSERT_TRUE(UnzipReader::TestsClean(archive));
    EXPECT_EQ(BundleEntries(archive),
              Sorted(QStringList { "debug.txt", "hardware_info.txt", "qjv-options.cfg" } + systemReportFiles));
    EXPECT_EQ(UnzipReader::EntryContent(archive, "debug.txt"), "line one\nline two\n");
    EXPECT_EQ(UnzipReader::EntryContent(archive, "hardware_info.txt"),
              QByteArray::fromStdString(Common::Hardware::HardwareInfo::Instance().GetHardware().ToJson()));
    EXPECT_EQ(UnzipReader::EntryContent(archive, "qjv-options.cfg"),
              "# options\r\n"
              "samba-password=<REDACTED>\r\n"
              "samba-user=alice\r\n"
              "corvane-password =<REDACTED>\r\n"
              "console\r\n"
              "network-proxy-password=");
    EXPECT_EQ(UnzipReader::EntryContent(archive, "system_info.txt"), "summary\n");
    EXPECT_EQ(UnzipReader::EntryContent(archive, "network_info.txt"), "ipconfig\n");

    // Only the log and the archive stay in the temporary folder.
    EXPECT_EQ(QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              Sorted({ "debug.txt", QFileInfo(archive).fileName() }));
}

TEST_F(IssueReport, BundleHoldsThisProcesssOwnLogWhenAnotherInstanceHeldTheSharedOne)
{
    ASSERT_TRUE(WriteInto(Temp("debug.txt"), "the other instance\n"));
    // The other instance holds the shared name, so this process's log lies beside it.
    const int other = ::open(QFile::encodeName(Temp("debug.txt")).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    Common::Utils::FileAppender appender;
    ASSERT_TRUE(appender.Open(Temp("debug.txt")));
    ASSERT_NE(appender.Path(), Temp("debug.txt"));
    ASSERT_TRUE(appender.Append(
        Common::Utils::LogMessage(QtInfoMsg, 1, nullptr, nullptr, "c", QStringLiteral("this process"))));
    const QString archive = QString::fromStdString(CreateIssueReport());
    ::close(other);
    ASSERT_FALSE(archive.isEmpty());
    const QByteArray log = UnzipReader::EntryContent(archive, "debug.txt");
    EXPECT_TRUE(log.startsWith(appender.Note().toUtf8() + '\n')) << log.toStdString();
    EXPECT_TRUE(log.contains("this process\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("the other instance"));
}

// The bundle takes the program's own files only: what a link reaches, or another user
// left at the log's name in the shared temporary folder, stays out and is named.
TEST_F(IssueReport, MembersThatAreNotThisUsersOwnFilesAreLeftOutAndNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting as another user needs root";
    // A sticky folder every user may write to, as the temporary folder is, under /tmp so
    // that the other user reaches it.
    const QTemporaryDir base(QStringLiteral("/tmp/qm-issue-report-test-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString shared = base.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ScopedEnvironment sharedTemp("TMPDIR", shared.toLocal8Bit());
    const QString victim = base.filePath(QStringLiteral("root-only.conf"));
    ASSERT_TRUE(WriteInto(victim, "root secret\n"));
    const QString log = QDir(shared).filePath(QStringLiteral("debug.txt"));
    const std::pair<const char*, QString> plants[] = {
        { "link to a root file", QStringLiteral("ln -s '%1' '%2'").arg(victim, log) },
        { "another user's file", QStringLiteral("printf 'theirs\\n' > '%1'; chmod 666 '%1'").arg(log) },
        { "a FIFO", QStringLiteral("mkfifo -m 666 '%1'").arg(log) },
    };
    // The options file reached through a link, which this user made.
    ASSERT_TRUE(QFile::link(victim, Home("qjv-options.cfg")));
    RunRead(Home("qjv-options.cfg"));
    for (const auto& [label, script] : plants) {
        SCOPED_TRACE(label);
        QFile::remove(log);
        ASSERT_EQ(
            QProcess::execute("setpriv", { "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-ec", script }),
            0);
        const QString archive = QString::fromStdString(CreateIssueReport());
        ASSERT_FALSE(archive.isEmpty());
        ASSERT_TRUE(UnzipReader::TestsClean(archive));
        EXPECT_EQ(BundleEntries(archive),
                  Sorted(QStringList { "hardware_info.txt", "left_out.txt" } + systemReportFiles));
        const QString leftOut = QString::fromUtf8(UnzipReader::EntryContent(archive, "left_out.txt"));
        EXPECT_TRUE(leftOut.contains("debug.txt: " + log)) << leftOut.toStdString();
        EXPECT_TRUE(leftOut.contains("qjv-options.cfg: ")) << leftOut.toStdString();
        for (const QString& entry : UnzipReader::EntryNames(archive))
            EXPECT_FALSE(UnzipReader::EntryContent(archive, entry).contains("root secret")) << entry.toStdString();
        // Sealed for this user alone, and the working folder gone.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(QDir(shared).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QFile::remove(archive);
    }
}

TEST_F(IssueReport, LegacyOptionsFileKeepsItsName)
{
    ASSERT_TRUE(WriteInto(Home("qx-options.cfg"), "tov-images-share-password=hunter2\n"));
    RunRead(Home("qx-options.cfg"));
    const QString archive = QString::fromStdString(CreateIssueReport());
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(BundleEntries(archive),
              Sorted(QStringList { "hardware_info.txt", "qx-options.cfg" } + systemReportFiles));
    EXPECT_EQ(UnzipReader::EntryContent(archive, "qx-options.cfg"), "tov-images-share-password=<REDACTED>\n");
}

// The bundle holds the options file this run read, under the options file's name, and no
// other: not the one the search would have found first, nor one when the run read none.
TEST_F(IssueReport, BundleHoldsTheOptionsFileTheRunRead)
{
    ASSERT_TRUE(WriteInto(Home("qjv-options.cfg"), "samba-user=from-home\n"));
    const QString named = Temp("elsewhere/debug.txt");
    ASSERT_TRUE(WriteInto(named,
                          "corvane-url=https://user:password@portal.test/\r\n"
                          "corvane-password=Secret1\r\n"
                          "samba-user=named\r\n"));
    const struct {
        const char* name;
        QString read;
        QByteArray copied;
    } rows[] = {
        { "a file named on the command line", named,
          "corvane-url=https://<REDACTED>@portal.test/\r\n"
          "corvane-password=<REDACTED>\r\n"
          "samba-user=named\r\n" },
        { "none", QString(), QByteArray() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunRead(row.read);
        const QString archive = QString::fromStdString(CreateIssueReport());
        ASSERT_FALSE(archive.isEmpty());
        ASSERT_TRUE(UnzipReader::TestsClean(archive));
        QStringList expected = QStringList { "hardware_info.txt" } + systemReportFiles;
        if (!row.copied.isEmpty())
            expected << "qjv-options.cfg";
        EXPECT_EQ(BundleEntries(archive), Sorted(expected));
        if (!row.copied.isEmpty()) {
            EXPECT_EQ(UnzipReader::EntryContent(archive, "qjv-options.cfg"), row.copied);
        }
        for (const QString& entry : UnzipReader::EntryNames(archive)) {
            const QByteArray content = UnzipReader::EntryContent(archive, entry);
            EXPECT_FALSE(content.contains("password@") || content.contains("Secret1") || content.contains("from-home"))
                << entry.toStdString();
        }
        QFile::remove(archive);
    }
}

TEST_F(IssueReport, WithoutOptionsFileOrLogTheBundleIsStillMade)
{
    const QString archive = QString::fromStdString(CreateIssueReport());
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(BundleEntries(archive), Sorted(QStringList { "hardware_info.txt" } + systemReportFiles));
    EXPECT_EQ(QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList { QFileInfo(archive).fileName() });
}

TEST_F(IssueReport, FolderThatCannotBeMadeGivesNoBundle)
{
    ASSERT_TRUE(WriteInto(Temp("file"), "a file, not a folder"));
    ScopedEnvironment blocked("TMPDIR", Temp("file").toLocal8Bit());
    EXPECT_EQ(CreateIssueReport(), "");
}

TEST_F(IssueReport, FailedFolderWalkRemovesTheFolderAndGivesNoBundle)
{
    ASSERT_TRUE(WriteInto(Temp("debug.txt"), "log"));
    ASSERT_TRUE(WriteInto(Home("qjv-options.cfg"), "samba-password=Secret1\n"));
    // A link that points at itself cannot be looked at: the walk fails on it.
    m_machine.AddTool("msinfo32", QString(reportFolder) + "echo summary > \"$t\"; ln -s loop \"$dir/loop\"");

    EXPECT_EQ(CreateIssueReport(), "");
    EXPECT_EQ(QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList { "debug.txt" });
}

TEST(ZipDirectory, PacksFilesWithRelativeNamesAndSkipsDsStore)
{
    QTemporaryDir source;
    QTemporaryDir target;
    ASSERT_TRUE(WriteInto(QDir(source.path()).filePath("a.txt"), "a"));
    ASSERT_TRUE(WriteInto(QDir(source.path()).filePath(".DS_Store"), "finder"));
    ASSERT_TRUE(WriteInto(QDir(source.path()).filePath("sub/b.txt"), "b"));
    ASSERT_TRUE(WriteInto(QDir(source.path()).filePath("sub/.DS_Store"), "finder"));
    QDir().mkpath(QDir(source.path()).filePath("empty"));
    const QString archive = QDir(target.path()).filePath("out.zip");
    ASSERT_TRUE(WriteInto(archive, "an old file in the way"));

    EXPECT_TRUE(ZipDirectory(source.path().toStdString(), archive.toStdString()));
    EXPECT_EQ(Sorted(UnzipReader::EntryNames(archive)), (QStringList { "a.txt", "sub/b.txt" }));
    EXPECT_EQ(UnzipReader::EntryContent(archive, "sub/b.txt"), "b");
}

TEST(ZipDirectory, Failures)
{
    QTemporaryDir source;
    ASSERT_TRUE(WriteInto(QDir(source.path()).filePath("a.txt"), "a"));
    // The archive cannot be opened: a folder is in its place.
    EXPECT_FALSE(ZipDirectory(source.path().toStdString(), source.path().toStdString()));
    // It cannot be written: its folder does not exist.
    EXPECT_FALSE(
        ZipDirectory(source.path().toStdString(), QDir(source.path()).filePath("no/such/out.zip").toStdString()));
    // The walk fails: the error leaves as a file-system exception.
    EXPECT_THROW(ZipDirectory(QDir(source.path()).filePath("missing").toStdString(),
                              QDir(source.path()).filePath("x.zip").toStdString()),
                 std::filesystem::filesystem_error);
}

TEST(RedactSecretOptions, OnlySecretValuesChange)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "samba-password=abc", "samba-password=<REDACTED>" },
        { "samba-password=abc\n", "samba-password=<REDACTED>\n" },
        { "samba-password=abc\r\n", "samba-password=<REDACTED>\r\n" },
        { "  encrypt-reports = a=b=c  ", "  encrypt-reports =<REDACTED>" },
        { "test-wireless-target-ssid-password=<enc>QUJD", "test-wireless-target-ssid-password=<REDACTED>" },
        // A comment after the value goes with it.
        { "network-proxy-password=pw # old: pw2", "network-proxy-password=<REDACTED>" },
        // A unique beginning of a secret's name stands for it.
        { "tov-drivers-share-pass=pw", "tov-drivers-share-pass=<REDACTED>" },
        // Names are exact in letter case: this is no option.
        { "SAMBA-PASSWORD=abc", "SAMBA-PASSWORD=abc" },
        { "samba-user=bob", "samba-user=bob" },
        { "samba-password=", "samba-password=" },
        { "samba-password", "samba-password" },
        // Commented-out secrets and values that begin with "#" are secrets all the same.
        { "# samba-password=abc", "# samba-password=<REDACTED>" },
        { "#samba-password=abc\r\n", "#samba-password=<REDACTED>\r\n" },
        { "samba-password=#abc", "samba-password=<REDACTED>" },
        { "# samba-password=", "# samba-password=" },
        { "# a comment = not an option", "# a comment = not an option" },
        { "", "" },
        { "a=1\nsamba-password=x\nb=2\n", "a=1\nsamba-password=<REDACTED>\nb=2\n" },
        // An address's account is a secret wherever it stands.
        { "corvane-url=https://user:password@host/", "corvane-url=https://<REDACTED>@host/" },
        { "# network-proxy-address=http://u:p@proxy:3128", "# network-proxy-address=http://<REDACTED>@proxy:3128" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedactSecretOptions(c.text), c.expected) << c.text;
}
