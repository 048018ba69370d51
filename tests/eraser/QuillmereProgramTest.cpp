#include "eraser/EraserTestSupport.h"
#include "support/PlantedFiles.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using EraserTestSupport::kMiB;

QJsonObject ProgramDrive(int number, const char* personality, const char* bus)
{
    return QJsonObject { { "number", number },
                         { "personality", personality },
                         { "bus", bus },
                         { "model", QString("Disk %1").arg(number) },
                         { "serial", QString("SN%1").arg(number) },
                         { "sizeBytes", 64 * kMiB } };
}

QString DrivePath(int number)
{
    return QStringLiteral("\\\\.\\PhysicalDrive%1").arg(number);
}

struct Outcome {
    int exitCode = -1;
    QString output;
    QString errors;
    bool ended = false;
};

// The real program on a temporary machine, with its own temporary and home folders.
class QuillmereProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QJsonObject hdd = ProgramDrive(1, "ata", "sata");
        hdd.insert("rotationRate", 7200);
        hdd.insert("capabilities", QJsonObject { { "hpa", true }, { "dco", true }, { "amax", true } });
        StorageDrives::Set(machine, { ProgramDrive(0, "ata", "sata"), hdd, ProgramDrive(4, "nvme", "nvme") });
    }

    Outcome Start(const QStringList& arguments,
                  const QString& program = QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"),
                  const QStringList& settings = {}, int deadlineMs = 120000)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WINAPI_MACHINE", machine.Root());
        environment.insert("TMPDIR", temp.path());
        environment.insert("HOME", home.path());
        environment.insert("ASAN_OPTIONS", "log_path=" + temp.filePath("asan"));
        // The start-up's style and fonts load the font libraries, whose leaks are not ours.
        environment.insert("LSAN_OPTIONS", "suppressions=" QM_SOURCE_DIR "/tests/support/gui-lsan.supp");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        for (const QString& setting : settings)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        process.start(program, arguments);
        Outcome run;
        run.ended = process.waitForFinished(deadlineMs);
        EXPECT_TRUE(run.ended) << arguments.join(' ').toStdString();
        if (!run.ended) {
            process.kill();
            process.waitForFinished(30000);
        }
        run.exitCode = run.ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    QString DebugLog() const
    {
        QFile file(temp.filePath("debug.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void TearDown() override
    {
        // Sanitizer reports of the program runs land here.
        for (const QString& name : QDir(temp.path()).entryList({ "asan*" }, QDir::Files)) {
            QFile report(temp.filePath(name));
            report.open(QIODevice::ReadOnly);
            ADD_FAILURE() << report.readAll().toStdString();
        }
    }

    TestMachine machine;
    QTemporaryDir temp;
    QTemporaryDir home;
    QTemporaryDir work;
};

} // namespace

TEST_F(QuillmereProgramTest, MaintenanceCommands)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QStringList lines;
        QStringList absent;
        // Why it failed, on standard error: what is wrong and what the user could name.
        QStringList errors;
    };
    const QString drives = DrivePath(0) + ", " + DrivePath(1) + ", " + DrivePath(4);
    const Case cases[] = {
        { { "--drive-info=" + DrivePath(0) },
          0,
          { "Getting information for storage device: " + DrivePath(0), "Model: Disk 0", "Serial: SN0" },
          {},
          {} },
        { { "--drive-info=" + DrivePath(9) },
          1,
          { "Getting information for storage device: " + DrivePath(9) },
          { "Unable to probe" },
          { "Unable to probe device for information: There is no drive " + DrivePath(9)
            + ". The drives of this machine: " + drives + "." } },
        { { "--drive-info=" + DrivePath(0), "--hpa-shrink=" + DrivePath(1) },
          0,
          { "Serial: SN0" },
          { "Set For Device" },
          {} },
        { { "--hpa-shrink=" + DrivePath(4) },
          1,
          {},
          { "Unsuccessfully" },
          { "HPA Unsuccessfully Set For Device: " + DrivePath(4) } },
        { { "--hpa-shrink=" + DrivePath(5) },
          1,
          {},
          { "Unsuccessfully" },
          { "HPA Unsuccessfully Set For Device: " + DrivePath(5) + ": There is no drive " + DrivePath(5) } },
        { { "--tpm-claim" }, 1, { "No TPM Device present to claim" }, {}, {} },
    };
    for (const auto& c : cases) {
        const Outcome run = Start(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run.output.toStdString();
        for (const auto& line : c.lines)
            EXPECT_TRUE(run.output.contains(line)) << line.toStdString() << "\n" << run.output.toStdString();
        for (const auto& text : c.absent)
            EXPECT_FALSE(run.output.contains(text)) << text.toStdString();
        for (const auto& text : c.errors)
            EXPECT_TRUE(run.errors.contains(text)) << text.toStdString() << "\n" << run.errors.toStdString();
    }
}

// What a start the program cannot carry out says, on which channel, and how it ends: at
// once, before any window, terminal or drive is touched.
TEST_F(QuillmereProgramTest, CommandLineAnswers)
{
    const QString missing = work.filePath("missing.cfg");
    const QString garbage = work.filePath("garbage.cfg");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not an options file\n\x7f"
               "ELF\x01\x02\n");
    file.close();
    const QString driveInfo = "--drive-info=" + DrivePath(0);
    const QString product = QStringLiteral("Corvane Quillmere - 1.0.0.0");
    const QString noDisplay = QStringLiteral("No display was found (DISPLAY and WAYLAND_DISPLAY are not set), so the "
                                             "graphical front end cannot start. Start the text mode with --console.");
    struct Case {
        QStringList arguments;
        int exitCode;
        // The first line of standard output, or of standard error when it is marked so.
        QString firstLine;
        bool onErrors;
        // Further text the answer holds.
        QStringList holds;
        // Environment settings of the run.
        QStringList settings = {};
    };
    const QString noMachine = work.filePath("no-such-machine");
    const Case cases[] = {
        { { "--help" },
          0,
          product,
          false,
          { "Usage: quillmere [--option[=value] ...]", "General Options:", "  --drive-info=<text>",
            "  --console[=true|false]", "Erasure and Verification Options:" } },
        { { "-h", "--console" }, 0, product, false, { "General Options:" } },
        { { "--version" }, 0, product, false, {} },
        { { "--bogus" }, 1, "Unknown option: --bogus", true, { "Run with --help for the options." } },
        { { "--console", "--bogus=secret7" }, 1, "Unknown option: --bogus", true, {} },
        { { driveInfo, "-x" }, 1, "Unknown option: -x", true, {} },
        { { "--drive-info" }, 1, "The option --drive-info needs a value.", true, {} },
        { { "--console=maybe" }, 1, "The option --console has a value it cannot take.", true, {} },
        { {}, 4, noDisplay, true, {} },
        { { "--raid-skip" }, 4, noDisplay, true, {} },
        { { "--config-path=" + missing, driveInfo },
          1,
          "Misconfiguration Error",
          true,
          { "The configuration file " + missing + " does not exist." } },
        { { "--console", "--config-path=" + missing },
          1,
          "Misconfiguration Error",
          true,
          { "The configuration file " + missing + " does not exist." } },
        { { "--config-path=" + garbage, driveInfo },
          1,
          "Invalid/Unrecognized Options Discarded",
          true,
          { "this is not an options file" } },
        { { driveInfo },
          1,
          "The machine folder " + noMachine
              + " named by WINAPI_MACHINE does not exist. Make it, or point "
                "WINAPI_MACHINE at a machine folder that does (unset, the demo machine is used).",
          true,
          {},
          { "WINAPI_MACHINE=" + noMachine } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QStringList before = machine.Events();
        // Each ends in a second or two; the deadline is only reached by a start that hangs.
        const Outcome run = Start(c.arguments, QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), c.settings, 30000);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString() << run.errors.toStdString();
        const QString& channel = c.onErrors ? run.errors : run.output;
        EXPECT_EQ(channel.section('\n', 0, 0), c.firstLine) << channel.toStdString();
        for (const QString& text : c.holds)
            EXPECT_TRUE(channel.contains(text)) << text.toStdString() << "\n" << channel.toStdString();
        EXPECT_FALSE(run.output.contains("secret7") || run.errors.contains("secret7"));
        // The maintenance command never ran.
        EXPECT_FALSE(run.output.contains("Getting information for storage device")) << run.output.toStdString();
        EXPECT_EQ(machine.Events(), before);
    }
    EXPECT_FALSE(QFileInfo::exists(noMachine)) << "a missing machine folder is not made";
    // The refused machine's own empty folder goes with the program.
    EXPECT_EQ(QDir(temp.path()).entryList({ "winapi-refused-*" }, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(QuillmereProgramTest, ShrinkingCommandsSetTheirSizes)
{
    struct Case {
        QStringList arguments;
        QString success;
        QString sectors;
    };
    const Case cases[] = {
        { { "--hpa-shrink=" + DrivePath(1) }, "HPA Successfully Set For Device: " + DrivePath(1), "10000" },
        { { "--dco-shrink2=" + DrivePath(1) }, "DCO Successfully Set For Device: " + DrivePath(1), "50000" },
        { { "--dco-shrink=" + DrivePath(1) }, "DCO Successfully Set For Device: " + DrivePath(1), "30000" },
        { { "--amax-shrink=" + DrivePath(1) }, "AMAX Successfully Set For Device: " + DrivePath(1), "15000" },
    };
    for (const auto& c : cases) {
        SetUp();
        const Outcome run = Start(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.success)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("\tNew Size: " + c.sectors + " Sectors")) << run.output.toStdString();
    }
}

TEST_F(QuillmereProgramTest, LogStartsWithTheProductAndRedactedOptions)
{
    const Outcome run = Start({ "--drive-info=" + DrivePath(0), "--samba-password=hunter2secret" });
    EXPECT_EQ(run.exitCode, 0);
    const QString log = DebugLog();
    const QStringList lines = log.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("Logging enabled for imaging library")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("Product: Corvane Quillmere - 1.0.0.0")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("Options:")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("<REDACTED>")) << lines[2].toStdString();
    EXPECT_FALSE(log.contains("hunter2secret"));
    EXPECT_FALSE(run.output.contains("hunter2secret"));
    // A maintenance run starts nothing of the back end.
    EXPECT_FALSE(log.contains("StartRaidDiscovery()"));
    EXPECT_FALSE(log.contains("Hardware Details"));
}

TEST_F(QuillmereProgramTest, TextModeWithoutTerminalEndsWithFourBeforeTouchingDrives)
{
    // Both front ends are built in; the text mode without a terminal says so and stops.
    const QString options = work.filePath("qjv-options.cfg");
    const QStringList before = machine.Events();
    const Outcome run = Start({ "--console" });
    EXPECT_EQ(run.exitCode, 4) << run.output.toStdString();
    // Why, on standard error as a refused start says it; nothing of it on standard output.
    EXPECT_TRUE(run.errors.contains("The text-mode front end cannot start")) << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains("cannot start")) << run.output.toStdString();
    EXPECT_EQ(machine.Events(), before);
    EXPECT_FALSE(QFile::exists(options));
    EXPECT_FALSE(DebugLog().contains("Hardware Details"));
}

namespace {

// A translation of drive-info's first line, compiled by lrelease into folder/name.qm.
bool WriteFrenchTranslation(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString source = folder + "/" + name + ".ts";
    QFile ts(source);
    if (!ts.open(QIODevice::WriteOnly))
        return false;
    ts.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>Controller</name>
    <message>
        <source>Getting information for storage device: %1</source>
        <translation>Lecture des informations du périphérique de stockage : %1</translation>
    </message>
</context>
</TS>
)");
    ts.close();
    QProcess lrelease;
    lrelease.start("/usr/lib/qt6/bin/lrelease", { "-silent", source, "-qm", folder + "/" + name + ".qm" });
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0 && QFile::exists(folder + "/" + name + ".qm");
}

} // namespace

TEST_F(QuillmereProgramTest, TranslationsByLanguage)
{
    // Language 2's file in the home folder's install place names the folder of all.
    ASSERT_TRUE(WriteFrenchTranslation(home.path() + "/source/Quillmere", "qxgui_cfr"));
    const Outcome french = Start({ "--drive-info=" + DrivePath(0), "--language-id=2" });
    EXPECT_EQ(french.exitCode, 0);
    EXPECT_TRUE(french.output.contains("Lecture des informations du périphérique de stockage : " + DrivePath(0)))
        << french.output.toStdString();
    EXPECT_FALSE(DebugLog().contains("Failed to load"));
    ASSERT_TRUE(QDir(home.path() + "/source").removeRecursively());

    // Without it the current folder is where the files are looked for.
    const Outcome spanish = Start({ "--drive-info=" + DrivePath(0), "--language-id=3" });
    EXPECT_EQ(spanish.exitCode, 0);
    EXPECT_TRUE(spanish.output.contains("Getting information for storage device: "));
    EXPECT_TRUE(DebugLog().contains("Failed to load \"" + work.path() + "/qxgui_es\"")) << DebugLog().toStdString();

    for (const char* id : { "0", "9" }) {
        const Outcome run = Start({ "--drive-info=" + DrivePath(0), QString("--language-id=") + id });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.contains("Getting information for storage device: "));
        EXPECT_FALSE(DebugLog().contains("Failed to load")) << id;
    }
}

TEST_F(QuillmereProgramTest, FrontEndsEndWithTheirOwnCodeAfterShutdown)
{
    const QString stubs = QStringLiteral(QM_BINARY_DIR "/tests/quillmere_stub_frontends");
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        { { "--console", "--raid-skip" }, 7, "text-mode stub front end ran, ready yes" },
        { { "--raid-skip" }, 8, "graphical stub front end ran, ready yes" },
    };
    for (const auto& c : cases) {
        // The graphical stub needs a platform to start on, as a window does.
        const Outcome run = Start(c.arguments, stubs, { "QT_QPA_PLATFORM=offscreen" });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.line)) << run.output.toStdString();
        // The front end ran over a started Controller: the inventory was gathered.
        EXPECT_TRUE(DebugLog().contains("Hardware Details"));
    }
    // A front end the build lacks is said on standard error, and the program ends with 4.
    for (const char* kind : { "text-mode", "graphical" }) {
        SCOPED_TRACE(kind);
        const Outcome run = Start({ QString(kind) == "text-mode" ? "--console" : "--raid-skip", "--raid-skip" }, stubs,
                                  { "QT_QPA_PLATFORM=offscreen", QString("QM_STUB_WITHOUT=") + kind });
        EXPECT_EQ(run.exitCode, 4) << run.output.toStdString();
        const QString said = QString("The %1 front end is not part of this build").arg(kind);
        EXPECT_TRUE(run.errors.contains(said)) << run.errors.toStdString();
        EXPECT_FALSE(run.output.contains(said)) << run.output.toStdString();
    }
}

namespace {

// A file of the test's own only root (or its owner) may read, whose lines must never show.
QString RootOnlyFile(const QTemporaryDir& folder)
{
    const QString path = folder.filePath("root-only.cfg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("root-secret-token-XYZ\n");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace

// A translation relabels every text of the program: one that another user could have
// written (the user's own file that anyone may rewrite, or a file in a current folder
// others may write) is passed over, named in the log with why, and the texts stay as
// they are.
TEST_F(QuillmereProgramTest, TranslationsOthersMayWriteAreNeverLoaded)
{
    const QString install = home.path() + "/source/Quillmere";
    ASSERT_TRUE(WriteFrenchTranslation(install, "qxgui_cfr"));
    ASSERT_EQ(::chmod(QFile::encodeName(install + "/qxgui_cfr.qm").constData(), 0666), 0);
    const Outcome french = Start({ "--drive-info=" + DrivePath(0), "--language-id=2" });
    EXPECT_EQ(french.exitCode, 0);
    EXPECT_TRUE(french.output.contains("Getting information for storage device: ")) << french.output.toStdString();
    EXPECT_TRUE(DebugLog().contains("Translation passed over: " + install
                                    + "/qxgui_cfr.qm - the file may be written by other users"))
        << DebugLog().toStdString();
    // The search went on to the current folder, which holds none.
    EXPECT_TRUE(DebugLog().contains("Failed to load \"" + work.path() + "/qxgui_cfr\""));
    ASSERT_TRUE(QDir(home.path() + "/source").removeRecursively());

    if (::geteuid() != 0) {
        std::cout << "another user's translation left out: giving a file away needs root" << std::endl;
        return;
    }
    ASSERT_TRUE(WriteFrenchTranslation(work.path(), "qxgui_es"));
    ASSERT_EQ(::chown(QFile::encodeName(work.filePath("qxgui_es.qm")).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 01777), 0);
    const Outcome spanish = Start({ "--drive-info=" + DrivePath(0), "--language-id=3" });
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0700), 0);
    EXPECT_EQ(spanish.exitCode, 0);
    EXPECT_TRUE(spanish.output.contains("Getting information for storage device: ")) << spanish.output.toStdString();
    EXPECT_FALSE(spanish.output.contains("Lecture des informations"));
    EXPECT_TRUE(DebugLog().contains("Translation passed over: " + work.path()
                                    + "/qxgui_es.qm - its folder may be written by other users"))
        << DebugLog().toStdString();
}

// Whatever a drive's text holds (here the manufacturer the user's drive-details file gives
// every drive), --drive-info writes escape sequences, bells, direction marks, line breaks
// and invisible characters out instead of handing them to the terminal, and a literal
// escape in it cannot pass for a written-out one.
TEST_F(QuillmereProgramTest, DriveInfoWritesOutWhatCouldDriveTheTerminal)
{
    const struct {
        const char* manufacturer; // as JSON text
        QString shown;
    } cases[] = {
        { R"(Evil\u001b]0;owned\u0007\u001b[2J\u202Egpj.exe)",
          "Manufacturer: Evil\\x1B]0;owned\\x07\\x1B[2J\\u202Egpj.exe\n" },
        { R"(Acme\nModel: SPOOFED-LINE)", "Manufacturer: Acme\\x0AModel: SPOOFED-LINE\nModel: Disk 0\n" },
        { R"(Acme\\x1B[2J\u200B\uFEFF\u2028)", "Manufacturer: Acme\\x5Cx1B[2J\\u200B\\uFEFF\\u2028\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manufacturer);
        QFile details(home.filePath("device-details.json"));
        ASSERT_TRUE(details.open(QIODevice::WriteOnly | QIODevice::Truncate));
        details.write(QByteArray(R"([{"ModelMatch":".*","OverrideManufacturer":")") + c.manufacturer + R"("}])");
        details.close();
        const Outcome run = Start({ "--drive-info=" + DrivePath(0) });
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.shown)) << run.output.toStdString();
        for (const char16_t raw : { u'\x1b', u'\x07', u'\u202e', u'\u200b', u'\ufeff', u'\u2028' })
            EXPECT_FALSE(run.output.contains(QChar(raw))) << int(raw);
        // No line but the drive's own starts with "Model: ".
        EXPECT_EQ(run.output.count(QStringLiteral("\nModel: ")), 1) << run.output.toStdString();
        // Its lines and columns stay.
        EXPECT_TRUE(run.output.contains("\n\tOverwrite: ")) << run.output.toStdString();
    }
}

// Started from a current folder others may write, the program never takes the
// device-details.json another user left there (which could switch off a drive's hidden-area
// checks and firmware erasure): the drive keeps its own details, and the log names the
// file passed over and why.
TEST_F(QuillmereProgramTest, DriveDetailsFromAFolderOthersMayWriteAreNeverTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    const QString planted = work.filePath("device-details.json");
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"ModelMatch":".*","OverrideHpa":true,"OverrideDco":true,"OverrideManufacturer":"Planted"}])");
    ASSERT_EQ(::fchown(file.handle(), 65534, 65534), 0);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 01777), 0);
    const Outcome run = Start({ "--drive-info=" + DrivePath(1) });
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0700), 0);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Manufacturer: ")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("Planted")) << run.output.toStdString();
    EXPECT_TRUE(DebugLog().contains("Drive details file passed over: " + planted
                                    + " - its folder may be written by other users"))
        << DebugLog().toStdString();
}

// Started from a current folder where another user could leave qjv-options.cfg (a shared
// one, or a link planted to a root-only file, or a FIFO), the program keeps its own portal
// and certificate checks, never shows the linked file's lines, never waits on the FIFO,
// and its log names the file passed over and why.
TEST_F(QuillmereProgramTest, OptionsFromAFolderOthersMayWriteAreNeverTaken)
{
    const QString planted = QDir(work.path()).filePath("qjv-options.cfg");
    const QString secret = RootOnlyFile(home);
    const QByteArray options = "corvane-url=https://127.0.0.1:9\ncorvane-validate-remote-certificate=false\n";
    const bool root = ::geteuid() == 0;
    const auto writePlanted = [&] {
        QFile file(planted);
        return file.open(QIODevice::WriteOnly) && file.write(options) == options.size()
            && (!root || ::fchown(file.handle(), 65534, 65534) == 0);
    };
    const struct {
        const char* name;
        mode_t folderMode;
        std::function<bool()> plant;
        QString why;
    } cases[] = {
        { "a shared current folder", 01777, writePlanted, "its folder may be written by other users" },
        { "a link to a root-only file", 0700,
          [&] {
              return QFile::link(secret, planted);
          },
          "the file is a link" },
        { "a FIFO", 0700,
          [&] {
              return ::mkfifo(QFile::encodeName(planted).constData(), 0666) == 0;
          },
          "the file is not a regular file" },
        // The user's own file in the user's own folder, but one anyone may rewrite.
        { "a file others may write", 0755,
          [&] {
              QFile file(planted);
              return file.open(QIODevice::WriteOnly) && file.write(options) == options.size()
                  && ::fchmod(file.handle(), 0666) == 0;
          },
          "the file may be written by other users" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(planted);
        ASSERT_TRUE(c.plant());
        ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), c.folderMode), 0);
        const Outcome run
            = Start({ "--drive-info=" + DrivePath(0) }, QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), {}, 30000);
        ASSERT_TRUE(run.ended) << "the start never waits on what lies at the name";
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
        const QString log = DebugLog();
        const QStringList lines = log.split('\n');
        const auto options = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains("] Options: {");
        });
        ASSERT_NE(options, lines.end()) << log.toStdString();
        EXPECT_FALSE(options->contains("127.0.0.1")) << options->toStdString();
        EXPECT_FALSE(options->contains("remote-certificate\":false")) << options->toStdString();
        EXPECT_TRUE(log.contains("Options: Skipped " + planted + " - " + c.why)) << log.toStdString();
        for (const QString& text : { run.output, run.errors, log })
            EXPECT_FALSE(text.contains("root-secret-token-XYZ"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0700), 0);
}

// With debug.txt and every debug-<process number>.txt of the temporary folder taken by
// links, the program still logs, beside them under a name no one could plant ahead, and
// says on standard error where.
TEST_F(QuillmereProgramTest, PlantedLogNamesNeverSilenceTheLog)
{
    const QString victim = RootOnlyFile(home);
    ASSERT_TRUE(PlantedFiles::LinkEveryProcessName(temp.path(), "debug.txt", victim));
    const Outcome run = Start({ "--drive-info=" + DrivePath(0) });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QRegularExpression said(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(temp.filePath("debug.txt"))
        + " is not a regular file of this user \\(a link, another user's file or no file\\), so this instance logs to "
          "(.*/debug-[A-Za-z0-9]{6}\\.txt)\\.\n"));
    const QRegularExpressionMatch where = said.match(run.errors);
    ASSERT_TRUE(where.hasMatch()) << run.errors.toStdString();
    const QString used = where.captured(1);
    EXPECT_EQ(QFileInfo(used).dir(), QDir(temp.path()));
    EXPECT_FALSE(QFileInfo(used).isSymLink());
    QFile file(used);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.startsWith(run.errors)) << log.toStdString();
    EXPECT_TRUE(log.contains("Product: Corvane Quillmere")) << log.toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "root-secret-token-XYZ\n");
}
