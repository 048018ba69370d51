#include "common/Platform/Windows/SystemReport.h"

#include "common/Utils/FileSystem.h"
#include "common/Utils/IssueReport.h"

#include "support/TestMachine.h"
#include "support/UnzipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using Common::Platform::CollectSystemReport;

namespace {

// Records its arguments (one per line) in log.txt beside the report and prints a
// marker, so both the command line and the redirection can be checked.
QString RecordingTool(const QString& marker)
{
    return QStringLiteral("{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                          "echo; } >> \"$REPORT_LOG\"\n"
                          "echo \"%1 $1\"\n")
        .arg(marker);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Lines(const QString& path)
{
    return QString::fromUtf8(Read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Sets or removes an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value, bool set = true)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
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

class SystemReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_report.isValid());
        for (const char* tool : { "msinfo32", "ipconfig", "driverquery", "sc", "bcdedit" })
            m_machine.AddTool(QString::fromLatin1(tool), RecordingTool(QString::fromLatin1(tool)));
        // msinfo32 writes its report itself, to the path after /report.
        m_machine.AddTool(QStringLiteral("msinfo32"),
                          RecordingTool(QStringLiteral("msinfo32"))
                              + QStringLiteral("echo system > \"$(printf '%s' \"$2\" | tr '\\\\' '/')\"\n"));
    }

    QString ReportFile(const char* name) const { return QDir(m_report.path()).filePath(QString::fromLatin1(name)); }

    TestMachine m_machine;
    QTemporaryDir m_report;
    QTemporaryDir m_logDir;
    ScopedEnvironment m_log { "REPORT_LOG", QDir(m_logDir.path()).filePath("log.txt").toLocal8Bit() };
};

} // namespace

TEST_F(SystemReport, FiveToolsWriteTheirFilesAndNoStartupLogOutsideWindowsPE)
{
    ScopedEnvironment noSystemRoot("SystemRoot", {}, false);
    CollectSystemReport(m_report.path().toStdString());

    EXPECT_EQ(Read(ReportFile("system_info.txt")), "system\n");
    EXPECT_EQ(Read(ReportFile("network_info.txt")), "ipconfig /all\n");
    EXPECT_EQ(Read(ReportFile("driver_info.txt")), "driverquery /v\n");
    EXPECT_EQ(Read(ReportFile("services.txt")), "sc query\n");
    EXPECT_EQ(Read(ReportFile("boot_config.txt")), "bcdedit /enum\n");
    EXPECT_FALSE(QFile::exists(ReportFile("wpeinit.log")));

    // The report folder with backslashes, as the command interpreter gets it.
    QString folder = m_report.path();
    folder.replace('/', '\\');
    const QStringList log = Lines(QDir(m_logDir.path()).filePath("log.txt"));
    EXPECT_EQ(log,
              (QStringList {
                  "msinfo32 [/report] [" + folder + "\\system_info.txt]",
                  "ipconfig [/all]",
                  "driverquery [/v] [/fo] [list]",
                  "sc [query]",
                  "bcdedit [/enum] [all]",
              }));
}

TEST_F(SystemReport, StartupLogIsCopiedOnlyWhenItExists)
{
    ScopedEnvironment systemRoot("SystemRoot", "X:\\Windows");
    CollectSystemReport(m_report.path().toStdString());
    EXPECT_FALSE(QFile::exists(ReportFile("wpeinit.log")));

    ASSERT_TRUE(m_machine.WriteFile("drives/X/Windows/System32/wpeinit.log", "network started\n"));
    CollectSystemReport(m_report.path().toStdString());
    EXPECT_EQ(Read(ReportFile("wpeinit.log")), "network started\n");

    // An existing copy is kept: the copy refuses to replace it.
    ASSERT_TRUE(m_machine.WriteFile("drives/X/Windows/System32/wpeinit.log", "second boot\n"));
    CollectSystemReport(m_report.path().toStdString());
    EXPECT_EQ(Read(ReportFile("wpeinit.log")), "network started\n");
}

TEST_F(SystemReport, MissingToolsLeaveTheirFilesOutAndTheStepsGoOn)
{
    for (const char* tool : { "ipconfig", "driverquery", "sc", "bcdedit" })
        QFile::remove(m_machine.Path(QStringLiteral("tools/") + tool));
    ScopedEnvironment path("PATH", m_machine.Path("tools").toLocal8Bit() + ":/usr/bin:/bin");
    CollectSystemReport(m_report.path().toStdString());
    EXPECT_EQ(Read(ReportFile("system_info.txt")), "system\n");
    // The redirection may have made the file before the tool failed to start.
    for (const char* file : { "network_info.txt", "driver_info.txt", "services.txt" })
        EXPECT_TRUE(Read(ReportFile(file)).isEmpty()) << file;
    // bcdedit is the stand-in's own when the machine has none.
    EXPECT_TRUE(Read(ReportFile("boot_config.txt")).contains("Firmware Boot Manager"));
}

// The RaidHelpers folder lies in the application folder, which every test of this
// program shares, so all its cases run one after the other in this one test.
TEST_F(SystemReport, RaidHelperTools)
{
    const QString helpers
        = QDir(QString::fromStdString(Common::Utils::FileSystem::GetApplicationDirectory())).filePath("RaidHelpers");
    ASSERT_FALSE(QFileInfo::exists(helpers)) << "left over from an earlier run: " << helpers.toStdString();

    struct Case {
        const char* what;
        bool withFolder;
        QStringList tools;               // file names in RaidHelpers
        QStringList expectedFiles;       // raid_*.txt in the report folder
        QStringList expectedRuns;        // the tools' logged command lines, in any order
        const char* checkFile = nullptr; // a report file and its expected content
        QByteArray checkContent {};
    };
    const Case cases[] = {
        { "no RaidHelpers folder", false, {}, {}, {} },
        { "every family",
          true,
          { "arcconf.exe", "perccli.exe", "hpssacli.exe", "sas2ircu.exe", "mvsetup.exe", "megacli.exe" },
          { "raid_adaptec.txt", "raid_hpsa.txt", "raid_lsi.txt", "raid_marvell.txt", "raid_mega.txt", "raid_perc.txt" },
          { "arcconf.exe [list]", "perccli.exe [show] [all]", "hpssacli.exe [ctrl] [all] [show] [detail]",
            "sas2ircu.exe [0] [display]", "sas2ircu.exe [1] [display]", "sas2ircu.exe [2] [display]",
            "sas2ircu.exe [3] [display]", "sas2ircu.exe [4] [display]", "mvsetup.exe [info] [-o] [hba]",
            "megacli.exe [-adpAllInfo] [-aALL]" } },
        { "extension in capitals is not a tool", true, { "PERCCLI.EXE", "storcli64.Exe" }, {}, {} },
        { "name in capitals, extension in lower case",
          true,
          { "PERCCLI.exe" },
          { "raid_perc.txt" },
          { "PERCCLI.exe [show] [all]" },
          "raid_perc.txt",
          "PERCCLI.exe show\n" },
        { "LSI: controller 0 replaces, 1 to 4 append",
          true,
          { "sas3ircu.exe" },
          { "raid_lsi.txt" },
          { "sas3ircu.exe [0] [display]", "sas3ircu.exe [1] [display]", "sas3ircu.exe [2] [display]",
            "sas3ircu.exe [3] [display]", "sas3ircu.exe [4] [display]" },
          "raid_lsi.txt",
          "sas3ircu.exe 0\nsas3ircu.exe 1\nsas3ircu.exe 2\nsas3ircu.exe 3\nsas3ircu.exe 4\n" },
        { "unknown tools and other files are ignored", true, { "storcli.exe", "readme.txt", "arcconf" }, {}, {} },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_report.path()).removeRecursively();
        QDir().mkpath(m_report.path());
        QFile::remove(QDir(m_logDir.path()).filePath("log.txt"));
        QDir(helpers).removeRecursively();
        if (c.withFolder)
            QDir().mkpath(helpers);
        for (const QString& tool : c.tools) {
            const QString path = QDir(helpers).filePath(tool);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\n" + RecordingTool(tool)).toUtf8());
            file.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Leftovers from the earlier case are replaced by the redirection.
        QFile stale(ReportFile("raid_lsi.txt"));
        if (c.expectedFiles.contains("raid_lsi.txt") && stale.open(QIODevice::WriteOnly))
            stale.write("stale\n");
        stale.close();

        CollectSystemReport(m_report.path().toStdString());

        QStringList raidFiles = QDir(m_report.path()).entryList({ "raid_*" }, QDir::Files, QDir::Name);
        EXPECT_EQ(raidFiles, c.expectedFiles);
        QStringList runs;
        for (const QString& line : Lines(QDir(m_logDir.path()).filePath("log.txt")))
            if (line.contains(".exe") || line.contains(".EXE"))
                runs << line;
        QStringList expectedRuns = c.expectedRuns;
        runs.sort();
        expectedRuns.sort();
        EXPECT_EQ(runs, expectedRuns);
        if (c.checkFile) {
            EXPECT_EQ(Read(ReportFile(c.checkFile)), c.checkContent);
        }
    }

    // Several tools of one row: each runs, and the file keeps the output of the one
    // listed last.
    {
        SCOPED_TRACE("last tool of a row wins");
        QDir(helpers).removeRecursively();
        QDir().mkpath(helpers);
        QStringList order;
        for (const QString& tool :
             { QStringLiteral("perccli.exe"), QStringLiteral("storcli64.exe"), QStringLiteral("perccli64_7_1.exe") }) {
            const QString path = QDir(helpers).filePath(tool);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\n" + RecordingTool(tool)).toUtf8());
            file.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        for (const auto& entry : std::filesystem::directory_iterator(helpers.toStdString()))
            order << QString::fromStdString(entry.path().filename().string());
        QFile::remove(QDir(m_logDir.path()).filePath("log.txt"));
        CollectSystemReport(m_report.path().toStdString());
        EXPECT_EQ(Read(ReportFile("raid_perc.txt")), (order.last() + " show\n").toUtf8());
        int percRuns = 0;
        for (const QString& line : Lines(QDir(m_logDir.path()).filePath("log.txt")))
            percRuns += line.endsWith("[show] [all]") ? 1 : 0;
        EXPECT_EQ(percRuns, 3);
    }

    // A RaidHelpers entry that cannot be looked at: the error leaves the collection
    // after the other files were written, and the issue report still goes out without
    // RAID dumps.
    {
        SCOPED_TRACE("RaidHelpers cannot be examined");
        QDir(helpers).removeRecursively();
        ASSERT_TRUE(QFile::link("RaidHelpers", helpers));
        QDir(m_report.path()).removeRecursively();
        QDir().mkpath(m_report.path());
        EXPECT_THROW(CollectSystemReport(m_report.path().toStdString()), std::filesystem::filesystem_error);
        EXPECT_EQ(Read(ReportFile("network_info.txt")), "ipconfig /all\n");

        QTemporaryDir temp;
        ScopedEnvironment tmpdir("TMPDIR", temp.path().toLocal8Bit());
        ScopedEnvironment home("HOME", temp.path().toLocal8Bit());
        const QString archive = QString::fromStdString(Common::Utils::System::CreateIssueReport());
        QFile::remove(helpers);
        ASSERT_FALSE(archive.isEmpty());
        const QStringList entries = UnzipReader::EntryNames(archive);
        EXPECT_TRUE(entries.contains("network_info.txt"));
        EXPECT_TRUE(entries.filter("raid_").isEmpty());
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList { QFileInfo(archive).fileName() });
    }
    QDir(helpers).removeRecursively();
}

TEST_F(SystemReport, FolderWithForwardSlashesGivesBackslashTargets)
{
    CollectSystemReport(m_report.path().toStdString() + "/");
    QString folder = m_report.path();
    folder.replace('/', '\\');
    const QStringList log = Lines(QDir(m_logDir.path()).filePath("log.txt"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "msinfo32 [/report] [" + folder + "\\system_info.txt]");
    EXPECT_EQ(Read(ReportFile("network_info.txt")), "ipconfig /all\n");
}
