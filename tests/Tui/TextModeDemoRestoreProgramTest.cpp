// The restore a new user runs on the built-in demo machine, as the README tells it: the
// text mode started as scripts/run.sh starts it, the Reimaging window (Alt-G), the demo
// image chosen, the restore followed to its end; then the demo machine's disk image read
// back with Debian's tools and the saved report's re-image section.
#include "support/TmuxSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

constexpr const char* kDemoImageName = "Windows 11 Pro";

// Runs the program; its standard output goes to output when given. False when it failed.
bool DemoRestoreRun(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The program's standard output, empty when it failed.
QByteArray DemoRestoreOutput(const QString& program, const QStringList& arguments)
{
    QByteArray output;
    return DemoRestoreRun(program, arguments, &output) ? output : QByteArray();
}

class TextModeDemoRestoreProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo machine is made at the program's first start, as the run script's drive
        // probe makes it.
        QProcess probe;
        probe.setProcessEnvironment(ProcessEnvironment());
        probe.start(QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), { "--drive-info=\\\\.\\PhysicalDrive0" });
        ASSERT_TRUE(probe.waitForFinished(120000));
        ASSERT_TRUE(QFile::exists(Demo("qjv-options.cfg"))) << probe.readAll().toStdString();
    }

    void TearDown() override
    {
        for (const QString& name : QDir(temp.path()).entryList({ "asan*" }, QDir::Files)) {
            QFile report(temp.filePath(name));
            report.open(QIODevice::ReadOnly);
            ADD_FAILURE() << report.readAll().toStdString();
        }
    }

    // The demo machine is the one of the temporary folder: no machine folder is named.
    QStringList Environment() const
    {
        return { "WINAPI_MACHINE=",
                 "TMPDIR=" + temp.path(),
                 "HOME=" + home.path(),
                 "ASAN_OPTIONS=log_path=" + temp.filePath("asan"),
                 "QT_QPA_PLATFORM=offscreen",
                 "LSAN_OPTIONS=print_suppressions=0:suppressions=" QM_SOURCE_DIR
                 "/tests/support/share-client-lsan.supp" };
    }
    QProcessEnvironment ProcessEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("WINAPI_MACHINE");
        for (const QString& entry : Environment()) {
            const qsizetype equals = entry.indexOf('=');
            if (entry.mid(equals + 1).isEmpty())
                continue;
            environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        return environment;
    }

    QString Demo(const QString& relative) const
    {
        return QDir(temp.filePath(QStringLiteral("winapi-demo-machine-%1").arg(::getuid()))).filePath(relative);
    }

    // The program as scripts/run.sh starts it.
    std::unique_ptr<TmuxSession> Start()
    {
        const QStringList command { QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), "--raid-skip",
                                    "--config-path=" + Demo("qjv-options.cfg"), "--console" };
        auto session = std::make_unique<TmuxSession>(command, 132, 43, Environment());
        EXPECT_TRUE(session->Started());
        return session;
    }

    static int LineOf(const QStringList& lines, const QString& text)
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    }

    // Clicks on the text until what it should bring about shows: under load a mouse report
    // can reach the program torn, and then it is not a click.
    static bool ClickUntil(TmuxSession& tmux, const QString& text, const std::function<bool(const QString&)>& done)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QStringList lines = tmux.Lines();
            const int y = LineOf(lines, text);
            if (y < 0)
                return done(tmux.Capture());
            tmux.Click(static_cast<int>(lines[y].indexOf(text)) + 1, y);
            if (tmux.WaitFor(
                    [&](const QString& s) {
                        return done(s) || tmux.IsDead();
                    },
                    std::chrono::seconds(3)))
                return true;
        }
        return false;
    }

    // The reports saved on the demo stick, E:\reports.
    QStringList Reports(const QString& pattern) const
    {
        QStringList texts;
        const QDir folder(Demo("drives/E/reports"));
        for (const QString& name : folder.entryList({ pattern }, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
        return texts;
    }

    // The report files on the stick by their names.
    QStringList ReportNames() const { return QDir(Demo("drives/E/reports")).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir temp;
    QTemporaryDir home;
    QTemporaryDir scratch;
};

} // namespace

// The README's order from the first erase: with the demo's own ticks the erasure leaves the
// stick that receives the reports, whose table and volume stay for the builder; the reports
// are named by the demo computer's serial; the restore's report afterwards is read back by
// the README's own line.
TEST_F(TextModeDemoRestoreProgramTest, TheFirstEraseLeavesTheReportStickAndTheReadmeReadsTheReportsBack)
{
    // The firmware standard: the demo drives' own erase commands, seconds at the demo's pace.
    const QStringList command { QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), "--raid-skip",
                                "--config-path=" + Demo("qjv-options.cfg"), "--console",
                                "--erasure-standard=firmware" };
    auto tmux = std::make_unique<TmuxSession>(command, 132, 43, Environment());
    ASSERT_TRUE(tmux->Started());
    const QStringList serials { "DEMO0000SSD0001", "DEMO0000HDD0002", "DEMO0000SAT0003", "DEMO0000SAS0005",
                                "DEMO0000NVM0006", "DEMO0000SED0007", "DEMO0000SSD0008" };
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return s.contains("DEMO0000USB0004") && std::all_of(serials.begin(), serials.end(), [&](const QString& n) {
                       return s.contains(n);
                   });
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    const QStringList rows = tmux->Lines();
    ASSERT_TRUE(rows[LineOf(rows, "DEMO0000USB0004")].contains("[ ]")) << tmux->Capture().toStdString();
    for (const QString& serial : serials)
        ASSERT_TRUE(rows[LineOf(rows, serial)].contains("[X]")) << serial.toStdString() << "\n"
                                                                << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " Erase ", [](const QString& s) {
        const QStringList lines = s.split('\n');
        const int y = LineOf(lines, "DEMO0000SSD0001");
        return y >= 0 && !lines[y].contains("[X]");
    })) << tmux->Capture().toStdString();
    // The report of the whole erasure, in the three formats, named by the computer's serial.
    const QStringList erasure { "report-DEMO0000PC0000.json", "report-DEMO0000PC0000.pdf",
                                "report-DEMO0000PC0000.xml" };
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString&) {
            return ReportNames() == erasure || tmux->IsDead();
        },
        std::chrono::seconds(240)))
        << ReportNames().join(' ').toStdString() << "\n"
        << tmux->Capture().toStdString();

    // The stick keeps its table and FAT volume: the builder, which offers only a stick with
    // a volume, finds it.
    const QString table = QString::fromUtf8(DemoRestoreOutput("sfdisk", { "-d", Demo("images/drive3.img") }));
    EXPECT_TRUE(table.contains("start=        2048, size=      391168, type=c")) << table.toStdString();

    // Then the restore, as the README goes on.
    tmux->SendKeys({ "M-g" });
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.contains("Select Image:") && !s.contains("Scanning configured location");
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "-- No Selection --", [](const QString& s) {
        return s.contains(kDemoImageName);
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, kDemoImageName, [](const QString& s) {
        return !s.contains("-- No Selection --") && s.count(kDemoImageName) == 1;
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Start Reimage", [](const QString& s) {
        return s.contains(" - Step ");
    })) << tmux->Capture().toStdString();
    // A restore's report is named after the first disk of its list, drive 0, the same at every start.
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString&) {
            return ReportNames().contains("report-DEMO0000SSD0001.xml") || tmux->IsDead();
        },
        std::chrono::seconds(120)))
        << ReportNames().join(' ').toStdString() << "\n"
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Continue", [](const QString& s) {
        return !s.contains("Do you still want to exit?");
    }));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());

    // The erasure removed the HDD's hidden areas; the drive keeps that over the power cycle
    // into the next program.
    QProcess info;
    info.setProcessEnvironment(ProcessEnvironment());
    info.start(QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), { "--drive-info=\\\\.\\PhysicalDrive1" });
    ASSERT_TRUE(info.waitForFinished(120000));
    const QString hdd = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(hdd.contains("Device Size: 335544320")) << hdd.toStdString();

    // The README's read-back line of the restore's report, run by the shell as a user runs it.
    QFile readme(QStringLiteral(QM_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString line;
    for (const QString& text : QString::fromUtf8(readme.readAll()).split('\n'))
        if (text.trimmed().startsWith("xmllint --xpath '//entries[@name=\"reimage\"]'"))
            line = text.trimmed();
    ASSERT_FALSE(line.isEmpty());
    QProcess shell;
    QProcessEnvironment environment = ProcessEnvironment();
    shell.setProcessEnvironment(environment);
    // From the checkout's root, as the README's lines are run.
    shell.setWorkingDirectory(QStringLiteral(QM_SOURCE_DIR));
    shell.start("bash", { "-c", "set -e\ndemo=${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)\n" + line });
    ASSERT_TRUE(shell.waitForFinished(30000));
    const QString section = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_EQ(shell.exitCode(), 0) << line.toStdString() << "\n" << shell.readAllStandardError().toStdString();
    EXPECT_TRUE(section.contains("<entry name=\"state\" type=\"string\">Successful</entry>")) << section.toStdString();
}

TEST_F(TextModeDemoRestoreProgramTest, TheDemoImageRestoredOntoTheDemoDisk)
{
    auto tmux = Start();
    // The Erasure window lists the restore disk among the drives, as the report does.
    ASSERT_TRUE(tmux->WaitForText("Demo SATA SSD 1536: DEMO0000SSD0008", std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-g" });
    // The scan of D:\Images ends with the list filled, nothing chosen yet.
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.contains("Select Image:") && !s.contains("Scanning configured location");
    })) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("No images were found")) << tmux->Capture().toStdString();

    // The list opens below its row; the image is its only entry.
    ASSERT_TRUE(ClickUntil(*tmux, "-- No Selection --", [](const QString& s) {
        return s.contains(kDemoImageName);
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, kDemoImageName, [](const QString& s) {
        return !s.contains("-- No Selection --") && s.count(kDemoImageName) == 1;
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Start Reimage", [](const QString& s) {
        return s.contains(" - Step ");
    })) << tmux->Capture().toStdString();

    // The small image restores in seconds: the status line may skip steps between two of
    // the Controller's once-a-second reports, never the end.
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& screen) {
            return screen.contains("Done - Step 9/9") || tmux->IsDead();
        },
        std::chrono::seconds(120)))
        << tmux->Capture().toStdString();

    // The report is saved on the stick; its re-image section names the image and succeeded.
    ASSERT_TRUE(tmux->WaitFor(
        [this](const QString&) {
            return Reports("*.xml").size() == 1;
        },
        std::chrono::seconds(60)))
        << Reports("*.xml").size() << " XML reports";
    const QString report = Reports("*.xml").first();
    const QRegularExpression section("<entries name=\"reimage\">.*</entries>",
                                     QRegularExpression::DotMatchesEverythingOption);
    const QString reimage = section.match(report).captured();
    EXPECT_TRUE(reimage.contains(QRegularExpression("<entry name=\"image_name\" type=\"string\">[^<]*win11-pro")))
        << reimage.toStdString();
    EXPECT_TRUE(reimage.contains("<entry name=\"state\" type=\"string\">Successful</entry>")) << reimage.toStdString();
    EXPECT_TRUE(report.contains("<entry name=\"serial\" type=\"string\">DEMO0000SSD0008</entry>"))
        << report.toStdString();

    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Continue", [](const QString& s) {
        return !s.contains("Do you still want to exit?");
    }));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());

    // The disk image read back: a GPT with the system, reserved, Windows and recovery
    // partitions, the Windows one holding the start-up program this build embeds, the
    // image's hives and the first-logon files.
    const QString disk = Demo("images/drive7.img");
    const QString table = QString::fromUtf8(DemoRestoreOutput("sfdisk", { "-d", disk }));
    EXPECT_TRUE(table.contains("label: gpt")) << table.toStdString();
    for (const char* type : { "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "E3C9E316-0B5C-4DB8-817D-F92DF00215AE",
                              "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC" })
        EXPECT_TRUE(table.contains(QStringLiteral("type=") + type)) << type << "\n" << table.toStdString();
    const QRegularExpressionMatch windows
        = QRegularExpression("start=\\s*(\\d+), size=\\s*(\\d+), type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7")
              .match(table);
    ASSERT_TRUE(windows.hasMatch()) << table.toStdString();
    const QString volume = scratch.filePath("windows.img");
    ASSERT_TRUE(DemoRestoreRun("dd",
                               { "if=" + disk, "of=" + volume, "bs=512", "skip=" + windows.captured(1),
                                 "count=" + windows.captured(2), "conv=sparse", "status=none" }));
    const QString root = QString::fromUtf8(DemoRestoreOutput("ntfsls", { "-f", volume }));
    for (const char* name : { "TovStartup.exe", "tov-startup-options.cfg", "TOV_script.cmd", "Windows" })
        EXPECT_TRUE(root.split('\n').contains(QLatin1String(name))) << name << "\n" << root.toStdString();

    QFile built(QStringLiteral(QM_BINARY_DIR "/startup/TovStartup"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray program = DemoRestoreOutput("ntfscat", { volume, "TovStartup.exe" });
    EXPECT_EQ(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(built.readAll(), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(DemoRestoreOutput("ntfscat", { volume, "Windows/Panther/unattend.xml" }).contains("TOV_script.cmd"));

    const QString software = scratch.filePath("SOFTWARE");
    QFile hive(software);
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write(DemoRestoreOutput("ntfscat", { volume, "Windows/System32/config/SOFTWARE" }));
    hive.close();
    EXPECT_EQ(
        DemoRestoreOutput("hivexget", { software, "\\Microsoft\\Windows NT\\CurrentVersion", "ProductName" }).trimmed(),
        QByteArray(kDemoImageName));
}
