// The text mode's re-imaging window of the real program: the images of a real share, and a
// whole restore onto the computer's SSD from a folder of its D: drive.
#include "TextModeProgram.h"

#include "support/PartitionTables.h"
#include "support/SambaServer.h"
#include "support/TmuxSession.h"
#include "support/WimImages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class TextModeReimagingProgramTest : public TextModeProgram {
protected:
    void SetUp() override
    {
        if (!samba.Start())
            GTEST_SKIP() << samba.Error().toStdString();
        if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            GTEST_SKIP() << fuse.toStdString();
        FixedInventory();
        const QDir images(samba.ImagesPath());
        QFile wim(images.filePath("win11.wim"));
        ASSERT_TRUE(wim.open(QIODevice::WriteOnly));
        wim.write("a WIM file the listing only looks for");
        wim.close();
        QFile descriptor(images.filePath("win11.xml"));
        ASSERT_TRUE(descriptor.open(QIODevice::WriteOnly));
        descriptor.write(
            "<IMAGE>\r\n<IMAGEFILE>win11.wim</IMAGEFILE>\r\n<INDEX>1</INDEX>\r\n<NAME>Windows 11 Pro</NAME>\r\n"
            "<DESCRIPTION>Shared image</DESCRIPTION>\r\n<ARCH>x64</ARCH>\r\n<EDITIONID>Professional"
            "</EDITIONID>\r\n</IMAGE>\r\n");
    }

    std::unique_ptr<TmuxSession> StartWithShare(const char* password)
    {
        return Start({ "--erasure-standard=hmg_lower", "--tov-image-name=Windows 11 Pro",
                       "--tov-images-path=\\\\" + QLatin1String(SambaServer::Address) + "\\"
                           + QLatin1String(SambaServer::ImagesShare),
                       "--tov-images-share-user=" + QLatin1String(SambaServer::User),
                       "--tov-images-share-password=" + QLatin1String(password) },
                     132, 43);
    }

    SambaServer samba;
};

} // namespace

TEST_F(TextModeReimagingProgramTest, AltGListsTheSharesImage)
{
    auto tmux = StartWithShare(SambaServer::Password);
    ASSERT_TRUE(tmux->WaitForText("Erasure")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-g" });
    ASSERT_TRUE(tmux->WaitForText("Windows 11 Pro")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("No images were found"));
    Exit(*tmux);
    EXPECT_FALSE(DebugLog().contains(QLatin1String(SambaServer::Password)));
    EXPECT_EQ(machine.Events().filter("net connect I:").size(), 1);
}

TEST_F(TextModeReimagingProgramTest, WrongPasswordFindsNoImage)
{
    auto tmux = StartWithShare("not the password");
    ASSERT_TRUE(tmux->WaitForText("Erasure")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-g" });
    ASSERT_TRUE(tmux->WaitForText("No images were found at the configured path")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("Windows 11 Pro"));
    Exit(*tmux);
    EXPECT_FALSE(DebugLog().contains("not the password"));
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kLargeFile = 24 * kMiB;

QByteArray NtfsFile(const QString& volume, const QString& path)
{
    QProcess process;
    process.start("ntfscat", { volume, path });
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// One SSD, and an image whose descriptor names it otherwise than its file.
class TextModeRestoreProgramTest : public TextModeProgram {
protected:
    static void SetUpTestSuite()
    {
        const QString tree = scratch->filePath("tree");
        WimImages::WriteFile(tree + "/Windows/Boot/EFI/bootmgfw.efi", 3000, 'e');
        WimImages::WriteFile(tree + "/Windows/System32/config/SYSTEM", 4096, 's');
        WimImages::WriteFile(tree + "/Windows/System32/Recovery/Winre.wim", 70000, 'r');
        // The apply is paced by the machine (below), so the image need not be large.
        WimImages::WriteFile(tree + "/Windows/System32/large.bin", kLargeFile, 'l');
        captured = WimImages::Capture(tree, scratch->filePath("win11.wim"), "win11", { "--compress=none" });
        QDir(tree).removeRecursively();
    }

    void SetUp() override
    {
        ASSERT_TRUE(captured);
        // Formatting and the apply take as long as on a disk, so that their steps show and a
        // cancel lands in the apply: it lasts through several of the Controller's polls.
        machine.SetDescription(QJsonObject { { "diskpartDelayMs", 2500 }, { "wimApplyMs", 5000 } });
        const QString images = machine.Path("drives/D/images");
        ASSERT_TRUE(QDir().mkpath(images));
        // A second name of the file the suite made once.
        ASSERT_EQ(::link(QFile::encodeName(scratch->filePath("win11.wim")).constData(),
                         QFile::encodeName(images + "/win11.wim").constData()),
                  0);
        ASSERT_TRUE(machine.WriteFile(
            "drives/D/images/win11.xml",
            "<IMAGE>\r\n<IMAGEFILE>win11.wim</IMAGEFILE>\r\n<INDEX>1</INDEX>\r\n<NAME>Windows 11 Pro</NAME>\r\n"
            "<DESCRIPTION>Local image</DESCRIPTION>\r\n<ARCH>x64</ARCH>\r\n<EDITIONID>Professional</EDITIONID>\r\n"
            "</IMAGE>\r\n"));
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/reports")));
        StorageDrives::Set(machine,
                           QJsonArray { QJsonObject { { "number", 0 },
                                                      { "personality", "ata" },
                                                      { "bus", "sata" },
                                                      { "model", "Restore SSD" },
                                                      { "serial", "RS0" },
                                                      { "firmware", "1" },
                                                      { "sizeBytes", 1152 * kMiB } } });
    }

    // The program on the re-imaging window, the local image listed, its first run started.
    void StartARun(std::unique_ptr<TmuxSession>& tmux)
    {
        tmux = Start({ "--tov-images-path=D:\\images", "--tov-image-name=Windows 11 Pro", "--auto-save-reports",
                       "--report-directory=D:\\reports", "--report-file-types=xj" },
                     132, 43);
        ASSERT_TRUE(tmux->WaitForText("Erasure")) << tmux->Capture().toStdString();
        tmux->SendKeys({ "M-g" });
        ASSERT_TRUE(tmux->WaitForText("Windows 11 Pro")) << tmux->Capture().toStdString();
        ASSERT_TRUE(ClickUntil(*tmux, "Start Reimage", [](const QString& s) {
            return s.contains(" - Step ");
        })) << tmux->Capture().toStdString();
    }

    // The Windows partition, the drive's basic data partition: (offset, length) in bytes.
    static std::pair<qint64, qint64> WindowsPartition()
    {
        static const QRegularExpression entry(
            QStringLiteral("start=\\s*(\\d+), size=\\s*(\\d+), type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"));
        for (const QString& line : PartitionTables::Dump(0).split('\n')) {
            const QRegularExpressionMatch match = entry.match(line);
            if (match.hasMatch())
                return { match.captured(1).toLongLong() * 512, match.captured(2).toLongLong() * 512 };
        }
        return { 0, 0 };
    }

    // Waits for the screen to show last, noting which of the watched texts it showed on the
    // way; a status line stays at least a second, many captures long.
    static bool FollowStatus(TmuxSession& tmux, const QString& last, const QStringList& watched, QSet<QString>& seen)
    {
        return tmux.WaitFor(
            [&](const QString& screen) {
                for (const QString& text : watched)
                    if (screen.contains(text))
                        seen.insert(text);
                return screen.contains(last) || tmux.IsDead();
            },
            std::chrono::seconds(300));
    }

    QStringList Reports(const QString& pattern) const
    {
        QStringList texts;
        const QDir folder(machine.Path("drives/D/reports"));
        for (const QString& name : folder.entryList({ pattern }, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
        return texts;
    }

    static inline std::unique_ptr<QTemporaryDir> scratch = std::make_unique<QTemporaryDir>();
    static inline bool captured = false;
};

} // namespace

TEST_F(TextModeRestoreProgramTest, RestoredStepByStep)
{
    std::unique_ptr<TmuxSession> tmux;
    ASSERT_NO_FATAL_FAILURE(StartARun(tmux));
    const QStringList watched { "Formatting Device - Step 2/9", "Processing - Step 4/9" };
    QSet<QString> seen;
    ASSERT_TRUE(FollowStatus(*tmux, "Done - Step 9/9", watched, seen)) << tmux->Capture().toStdString();
    EXPECT_TRUE(seen.contains("Formatting Device - Step 2/9")) << QStringList(seen.values()).join('|').toStdString();
    EXPECT_TRUE(seen.contains("Processing - Step 4/9")) << QStringList(seen.values()).join('|').toStdString();

    // The disk holds the image and the start-up program's options.
    EXPECT_TRUE(PartitionTables::Dump(0).contains("label: gpt"));
    const QString windows = temp.filePath("windows-" + QString::number(::getpid()) + ".img");
    const auto [offset, length] = WindowsPartition();
    ASSERT_GT(length, kLargeFile);
    ASSERT_EQ(PartitionTables::Extract(0, offset, length, windows).toStdString(), "");
    EXPECT_EQ(NtfsFile(windows, "Windows/System32/config/SYSTEM").size(), 4096);
    EXPECT_EQ(NtfsFile(windows, "Windows/System32/large.bin").size(), kLargeFile);
    // This build embeds no start-up program: the first-logon files are there without it.
    EXPECT_TRUE(NtfsFile(windows, "Windows/Panther/unattend.xml").contains("TOV_script.cmd"));
    QFile::remove(windows);

    // The run's report is saved, a success in both forms.
    ASSERT_TRUE(tmux->WaitFor(
        [this](const QString&) {
            return Reports("*.json").size() == 1 && Reports("*.xml").size() == 1;
        },
        std::chrono::seconds(60)))
        << "the run's JSON and XML reports were not both saved: " << Reports("*.json").size() << " JSON, "
        << Reports("*.xml").size() << " XML";
    const QStringList records = Reports("*.json");
    EXPECT_EQ(records.filter("\"FailureReason\": \"Canceled by user\"").size(), 0) << records.join("\n").toStdString();
    EXPECT_EQ(Reports("*.xml").filter("<entry name=\"state\" type=\"string\">Failed</entry>").size(), 0);

    // The finished run's screen starts another.
    ASSERT_TRUE(ClickUntil(*tmux, "Start Reimage", [](const QString& s) {
        return !s.contains("Done - Step 9/9");
    })) << tmux->Capture().toStdString();
    Exit(*tmux);
}

TEST_F(TextModeRestoreProgramTest, ARunCancelledInTheApplyEndsWhereItStopped)
{
    std::unique_ptr<TmuxSession> tmux;
    ASSERT_NO_FATAL_FAILURE(StartARun(tmux));
    QSet<QString> seen;
    ASSERT_TRUE(FollowStatus(*tmux, "Processing - Step 4/9", {}, seen)) << tmux->Capture().toStdString();
    // The cancel shows only at the end, once the restore has stopped at its next report;
    // a click torn under load is tried again.
    bool stopped = false;
    for (int attempt = 0; attempt < 3 && !stopped; ++attempt) {
        ASSERT_TRUE(ClickOn(*tmux, " Cancel ")) << tmux->Capture().toStdString();
        stopped = tmux->WaitForText("Done - Step 4/9", std::chrono::seconds(60));
    }
    ASSERT_TRUE(stopped) << tmux->Capture().toStdString();
    // The report is saved; its record reads Canceled, which the XML form's re-imaging state
    // (Successful or Failed) does not tell apart.
    ASSERT_TRUE(tmux->WaitFor(
        [this](const QString&) {
            return Reports("*.json").size() == 1 && Reports("*.xml").size() == 1;
        },
        std::chrono::seconds(60)))
        << "the run's JSON and XML reports were not both saved: " << Reports("*.json").size() << " JSON, "
        << Reports("*.xml").size() << " XML";
    const QStringList records = Reports("*.json");
    EXPECT_EQ(records.filter("\"FailureReason\": \"Canceled by user\"").size(), 1)
        << records.join("\n----\n").toStdString();
    EXPECT_EQ(Reports("*.xml").filter("<entry name=\"state\" type=\"string\">Failed</entry>").size(), 1);
    Exit(*tmux);
}
