#include "builder/ConsoleCommands.h"

#include "builder/image/ImageBuilder.h"
#include "builder/image/Options.h"
#include "builder/services/ResourceEmbedding.h"

#include "support/FakeImageBuilder.h"
#include "support/ProductPackages.h"
#include "support/TestMachine.h"

#include "winapi/firmware/BcdEdit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

const QString FatalLine = QStringLiteral("\x1b[31m\x1b[1mError encountered during the ISO image creation process: "
                                         "no room\x1b[0m");

// What a command printed on standard output and on standard error, and its exit code.
struct Printout {
    int code = -1;
    QString out;
    QString err;
};

Printout Printed(const std::function<int()>& command)
{
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Printout run;
    {
        // Qt's messages are the log's, not the command's standard error.
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        run.code = command();
        qInstallMessageHandler(previous);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    run.out = QString::fromStdString(testing::internal::GetCapturedStdout());
    run.err = QString::fromStdString(testing::internal::GetCapturedStderr());
    return run;
}

// The build drawn on a console, or written as lines into a file or a pipe.
Printout Create(Options options, FakeImageBuilder::Script script, bool console = true)
{
    FakeImageBuilder builder(options, std::move(script));
    return Printed([&] {
        return runCreateCommand(options, builder, console);
    });
}

Options WithPackage(const Package& package, Architecture architecture)
{
    Options options;
    options.ProductPackage = package;
    options.Architecture = architecture;
    return options;
}

} // namespace

TEST(ConsoleCommands, ListNumbersTheProductsOfTheArchitecture)
{
    const Package two = Package::fromBytes(ZipOf({
        { "a\\manifest.json", ManifestJson("A %1", "amd64") },
        { "b/manifest.json", ManifestJson("B", "arm64") },
        { "c/manifest.json", ManifestJson("C", "arm64") },
    }));
    const Printout all = Printed([&] {
        return runListCommand(WithPackage(two, Architecture::None));
    });
    EXPECT_EQ(all.code, 0);
    // A marker in a name stays as written.
    EXPECT_EQ(all.out, "0) A %1 - A %1 product\n\n1) B - B product\n\n2) C - C product\n\n");
    const Printout arm = Printed([&] {
        return runListCommand(WithPackage(two, Architecture::Arm64));
    });
    EXPECT_EQ(arm.out, "0) B - B product\n\n1) C - C product\n\n");

    // A package's text cannot drive the terminal: its control characters are shown escaped.
    const Package hostile = Package::fromBytes(ZipOf({ { "a/manifest.json",
                                                         R"({"name":"T\u001b]0;title\u0007","architecture":"amd64",
                                                             "startItem":"/p/p","description":
                                                             "\u001b[2J\u001b]52;c;aGk=\u0007\u009b31m\r\nok\t"})" } }));
    const Printout escaped = Printed([&] {
        return runListCommand(WithPackage(hostile, Architecture::None));
    });
    EXPECT_EQ(escaped.out, "0) T\\x1B]0;title\\x07 - \\x1B[2J\\x1B]52;c;aGk=\\x07\\x9B31m\\x0D\\x0Aok\\x09\n\n");

    const Package amdOnly = Package::fromBytes(ZipOf({ { "a/manifest.json", ManifestJson("A", "amd64") } }));
    const Printout none = Printed([&] {
        return runListCommand(WithPackage(amdOnly, Architecture::Arm64));
    });
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "No products of the specified architecture have been embedded for use\n");
    EXPECT_TRUE(none.out.isEmpty());
    const Printout empty = Printed([&] {
        return runListCommand(Options());
    });
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err, "Product resource package doesn't exist or could not be found\n");
    EXPECT_TRUE(empty.out.isEmpty());
}

TEST(ConsoleCommands, CreateDrawsEachSignalAndKeepsTheFatalLine)
{
    Options options;
    options.ProductIndex = 3;
    options.Reboot = true;
    TestMachine machine;
    FakeImageBuilder* seen = nullptr;
    const Printout run = Create(options, [&seen](FakeImageBuilder& build) {
        seen = &build;
        build.emitStage(BuildStage::MountingImage, QString());
        build.emitProgress(1, 2);
        build.emitFatal(ErrorStatus(ErrorStatus::IsoCreateFailed, "no room"));
        build.emitStage(BuildStage::Finished, "done");
    });
    EXPECT_EQ(run.code, ErrorStatus::IsoCreateFailed);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->recorded.ProductIndex, 3);
    const QStringList screens = run.out.split(QStringLiteral("\x1b[2J\x1b[1;1H"), Qt::SkipEmptyParts);
    ASSERT_EQ(screens.size(), 4) << run.out.toStdString();
    EXPECT_EQ(screens[0], "Mounting image\n[" + QString(70, ' ') + "]    0%");
    EXPECT_EQ(screens[1], "Mounting image\n[" + QString(35, '|') + QString(35, ' ') + "]   50%");
    // The fatal error empties the stage line and stays below the gauge.
    EXPECT_EQ(screens[2], "\n[" + QString(35, '|') + QString(35, ' ') + "]   50%\n" + FatalLine);
    // The run's last line ends with a line end.
    EXPECT_EQ(screens[3], "Finished! - done\n[" + QString(35, '|') + QString(35, ' ') + "]   50%\n" + FatalLine + "\n");
    // Standard error, not the console here, gets the failure as a line of its own.
    EXPECT_EQ(run.err, "Error encountered during the ISO image creation process: no room\n");
    // No restart after a failed build.
    EXPECT_FALSE(machine.Events().join('\n').contains("restart"));
}

// Into a file or a pipe the same build is plain lines, each written once: a stage line when
// it changes, the gauge when the progress passes another tenth, the failure on standard
// error; no colour, no screen clear.
TEST(ConsoleCommands, CreateIntoAFileWritesPlainLines)
{
    TestMachine machine;
    const auto gauge = [](int marks, const char* percent) {
        return "[" + QString(marks, '|') + QString(70 - marks, ' ') + "] " + percent + "%\n";
    };
    const Printout run = Create(
        Options(),
        [](FakeImageBuilder& build) {
            build.emitStage(BuildStage::MountingImage, QString());
            for (int step = 1; step <= 20; ++step)
                build.emitProgress(step, 40);
            build.emitStage(BuildStage::MountingImage, QString());
            build.emitFatal(ErrorStatus(ErrorStatus::IsoCreateFailed, "no room"));
            build.emitStage(BuildStage::Finished, "done");
            build.emitExceptions({ ErrorStatus(ErrorStatus::FileCopyFailed, "a.inf") });
        },
        false);
    EXPECT_EQ(run.code, ErrorStatus::IsoCreateFailed);
    EXPECT_EQ(run.out,
              "Mounting image\n" + gauge(0, "   0") + gauge(7, "  10") + gauge(14, "  20") + gauge(21, "  30")
                  + gauge(28, "  40") + gauge(35, "  50") + "Finished! - done\n");
    EXPECT_EQ(run.err,
              "Error encountered during the ISO image creation process: no room\n"
              "BUILD EXCEPTION: Failed to copy file: a.inf\n");
    EXPECT_FALSE(run.out.contains('\x1b') || run.err.contains('\x1b'));
}

TEST(ConsoleCommands, CreateWithOnlyBuildExceptionsEndsWithTheFirstCodeAndRestartsWhenAsked)
{
    TestMachine machine;
    Options options;
    options.Reboot = true;
    const Printout run = Create(options, [](FakeImageBuilder& build) {
        build.emitProgress(1, 3);
        build.emitProgress(0, 0);
        build.emitExceptions({ ErrorStatus(ErrorStatus::FileCopyFailed, "a.inf"), ErrorStatus(-1, QString()) });
    });
    EXPECT_EQ(run.code, ErrorStatus::FileCopyFailed);
    EXPECT_TRUE(run.out.contains("[" + QString(23, '|') + QString(47, ' ') + "] 33.3333%"));
    // A build that knows no total shows none done; the exceptions go to standard error,
    // not the console here, so the display's last line is ended on its own.
    EXPECT_TRUE(run.out.endsWith("\n[" + QString(70, ' ') + "]    0%\n")) << run.out.toStdString();
    // Its lines end the output, with no empty line after them.
    EXPECT_EQ(run.err,
              "BUILD EXCEPTION: Failed to copy file: a.inf\n"
              "BUILD EXCEPTION: Unknown error encountered\n");
    EXPECT_TRUE(machine.Events().join('\n').contains("restart")) << machine.Events().join('\n').toStdString();

    Options quiet;
    const Printout noReboot = Create(quiet, [](FakeImageBuilder&) {});
    EXPECT_EQ(noReboot.code, 0);
    EXPECT_EQ(machine.Events().join('\n').count("restart"), 1);
}

TEST(ConsoleCommands, ABuildWithoutAProductEndsWithItsCodeNamingWhatIsMissing)
{
    TestMachine machine;
    const Package amdOnly = Package::fromBytes(ZipOf({ { "a/manifest.json", ManifestJson("A", "amd64") } }));
    struct Case {
        Options options;
        const char* detail;
    };
    Options outOfRange = WithPackage(amdOnly, Architecture::Amd64);
    outOfRange.ProductIndex = 1;
    const Case cases[] = {
        { Options(), "this builder carries no product" },
        { WithPackage(amdOnly, Architecture::Arm64), "this builder carries no arm64 product" },
        { outOfRange, "no amd64 product has the index 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        ImageBuilder builder(c.options);
        builder.setPause(std::chrono::milliseconds(0));
        const Printout run = Printed([&] {
            return runCreateCommand(c.options, builder, false);
        });
        EXPECT_EQ(run.code, ErrorStatus::InvalidResource);
        EXPECT_EQ(run.err, QStringLiteral("Invalid resource: %1\n").arg(c.detail));
    }
}

TEST(ConsoleCommands, RestoreWithAndWithoutABackup)
{
    TestMachine machine;
    const Printout missing = Printed([] {
        return runRestoreCommand();
    });
    EXPECT_EQ(missing.code, 11);
    // What restore does, so what is missing.
    EXPECT_EQ(missing.err,
              "EXCEPTION: File doesn't exist: No BCD backup found\nrestore puts back the boot "
              "configuration that a build with --destination system saved before it made its own "
              "boot entry the default; no such backup is on this computer, so nothing was changed\n");
    EXPECT_TRUE(missing.out.isEmpty());

    // A backup that is no store is not imported, and the folder stays.
    ASSERT_TRUE(machine.WriteFile("drives/C/Corvane/WinPE/bcd_backup", "store"));
    const Printout broken = Printed([] {
        return runRestoreCommand();
    });
    EXPECT_EQ(broken.code, ErrorStatus::BcdEditFailed);
    EXPECT_EQ(broken.err,
              "EXCEPTION: Error encountered while editing Boot Configuration Data: Failed to restore BCD "
              "backup\n");
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/bcd_backup"), "store");

    // One bcdedit exported comes back, and the product folder goes.
    QString output;
    ASSERT_EQ(winapi::firmware::BcdEdit::Run({ "/export", "C:\\Corvane\\WinPE\\bcd_backup" }, output), 0)
        << output.toStdString();
    const QByteArray backup = machine.ReadFile("drives/C/Corvane/WinPE/bcd_backup");
    ASSERT_EQ(winapi::firmware::BcdEdit::Run({ "/timeout", "3" }, output), 0);
    const Printout present = Printed([] {
        return runRestoreCommand();
    });
    EXPECT_EQ(present.code, 0);
    EXPECT_EQ(present.out, "BCD successfully restored\n");
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), backup);
    EXPECT_FALSE(QDir(machine.Path("drives/C/Corvane")).exists());
}

TEST(ConsoleCommands, EmbedChecksTheFileFirstAndExtractNeedsAPackage)
{
    QTemporaryDir folder;
    Options options;
    options.DestinationLocation = folder.filePath("b2");
    options.PackageFilePath = folder.filePath("missing.zip");
    const Printout missing = Printed([&] {
        return runEmbedCommand(options);
    });
    EXPECT_EQ(missing.code, 11);
    EXPECT_EQ(missing.err, "File doesn't exist, unable to embed package\n");

    QFile upper(folder.filePath("x.ZIP"));
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.write(ZipOf({ { "a/manifest.json", ManifestJson("A", "amd64") } }));
    upper.close();
    options.PackageFilePath = upper.fileName();
    const Printout suffix = Printed([&] {
        return runEmbedCommand(options);
    });
    EXPECT_EQ(suffix.code, 12);
    EXPECT_EQ(suffix.err, "File must be a compressed archive, unable to embed package\n");
    EXPECT_FALSE(QFile::exists(options.DestinationLocation));

    // This test program carries no package.
    options.DestinationLocation = folder.filePath("out.zip");
    const Printout extract = Printed([&] {
        return runExtractCommand(options);
    });
    EXPECT_EQ(extract.code, 4);
    EXPECT_EQ(extract.err, "Invalid resource\n");
    EXPECT_TRUE(extract.out.isEmpty());
    EXPECT_FALSE(QFile::exists(options.DestinationLocation));
    EXPECT_EQ(loadResource(ResourceId::ProductPackageResource).data, nullptr);
    EXPECT_EQ(resourceStream(ResourceId::UvcWinUsbInf), nullptr);
}

// Stopped at either step boundary (after the copy, after the resource update), embed removes
// its copy beside the destination and leaves an earlier destination as it was.
TEST(ConsoleCommands, AStoppedEmbedLeavesTheDestinationAsItWas)
{
    for (const int stopAt : { 1, 2 }) {
        SCOPED_TRACE(stopAt);
        QTemporaryDir folder;
        const QString destination = folder.filePath("copy");
        QFile earlier(destination);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        int asked = 0;
        const ErrorStatus status = embedResource(ZipOf({ { "a/manifest.json", ManifestJson("A", "amd64") } }),
                                                 destination, ResourceId::ProductPackageResource, [&] {
                                                     return ++asked == stopAt;
                                                 });
        EXPECT_EQ(status.code, ErrorStatus::ResourceUpdateFailed);
        EXPECT_EQ(asked, stopAt);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), "earlier");
        earlier.close();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "copy" });
    }
}
