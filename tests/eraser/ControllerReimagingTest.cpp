// A re-imaging through the Controller with the real operation and imaging library, onto
// an emulated SSD of a UEFI test machine, the image in a folder on its D: drive.

#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "Operations/ReimageOperation.h"
#include "Workflow/MainWorkflow.h"
#include "datastructs/ProgressStates.h"
#include "reimaging/Imaging.h"
#include "support/PartitionTables.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"
#include "support/controller/ControllerRig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <map>
#include <ostream>
#include <mutex>
#include <vector>

namespace {

using EraserTestSupport::kMiB;

using Common::DataStructs::Operation;
using Common::DataStructs::WipeProgress;
using Workflows::MainWorkflow;

// The image's large file, 6 MiB, and where the Windows partition lies on the 1536 MiB disk.
constexpr const char* kBigFile = "big.dat";
constexpr qint64 kBigSize = 6 * kMiB;
// The partition ends at 277 + 510 = 787 MiB. On a BIOS computer it starts at 101 MiB and is 686
// MiB long, so it ends at the same place.
constexpr qint64 kWindowsOffset = 277 * kMiB;
constexpr qint64 kWindowsLength = 510 * kMiB;
// The identifier by which a re-imaging is cancelled: the target is the computer, not one of its
// drives.
const std::string kReimagedComputer = "4C4C4544-0000-1000-8000-00000000C0DE";

// Runs a program and returns what it printed. A program that is missing, crashes, exceeds two
// minutes or exits with an error gives an empty array, so callers have to compare with content
// that is known not to be empty.
QByteArray Reader(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// What the Controller published, from any thread.
struct Published {
    // Guards both lists; code that reads finished directly has to take it as well.
    std::mutex lock;
    std::vector<WipeProgress> packets;
    std::vector<Operation> finished;

    void Connect(Controller& controller)
    {
        // Connected without a receiver object, so the lambda runs on the thread that emits. This
        // object has to outlive the Controller's emits.
        QObject::connect(&controller, &Controller::UpdateProgress, [this](std::vector<WipeProgress> list) {
            std::lock_guard<std::mutex> guard(lock);
            // Keeps the packets of type 6 only, the type that the finished re-imaging records also
            // carry, so progress of other work cannot disturb the step checks.
            for (const WipeProgress& packet : list)
                if (packet.Type == 6)
                    packets.push_back(packet);
        });
        QObject::connect(&controller, &Controller::DeviceOperationFinished, [this](Operation operation) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(operation);
        });
    }
    std::size_t Finished()
    {
        std::lock_guard<std::mutex> guard(lock);
        return finished.size();
    }
    std::vector<WipeProgress> Packets()
    {
        // Hands out a copy, so a test can walk through the packets without holding the lock.
        std::lock_guard<std::mutex> guard(lock);
        return packets;
    }
};

class ControllerReimaging : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One image for every test.
        const QString tree = scratch->filePath("tree");
        // The boot files, the SYSTEM hive and Winre.wim are fillers of a given size and byte; the
        // tests look at sizes and content, and nothing boots from them. The parameterised suite
        // inherits this function, so it runs once for each suite, over the same scratch folder.
        WimImages::WriteFile(tree + "/Windows/Boot/EFI/bootmgfw.efi", 3000, 'e');
        WimImages::WriteFile(tree + "/Windows/Boot/PCAT/bootmgr", 2000, 'p');
        WimImages::WriteFile(tree + "/Windows/System32/config/SYSTEM", 4096, 's');
        WimImages::WriteFile(tree + "/Windows/System32/Recovery/Winre.wim", 70000, 'r');
        WimImages::WriteFile(tree + "/Windows/System32/" + kBigFile, kBigSize, 'b');
        // Only the result is kept here; SetUp() asserts it, so that a failed capture stops each
        // test with a clear cause.
        captured = WimImages::Capture(tree, scratch->filePath("win11.wim"), "win11", { "--compress=none" });
    }

    void SetUp() override
    {
        ASSERT_TRUE(captured);
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/images")));
        // Each test gets its own copy on its own machine, so one test may replace the image
        // without changing it for the next.
        ASSERT_TRUE(QFile::copy(scratch->filePath("win11.wim"), machine.Path("drives/D/images/win11.wim")));
        // Listed by its descriptor, under a name that is not its file's.
        ASSERT_TRUE(machine.WriteFile("drives/D/images/win11.xml",
                                      "<IMAGE>\r\n<IMAGEFILE>win11.wim</IMAGEFILE>\r\n<INDEX>1</INDEX>\r\n"
                                      "<NAME>Windows 11 Pro</NAME>\r\n<DESCRIPTION>Local image</DESCRIPTION>\r\n"
                                      "<ARCH>x64</ARCH>\r\n<EDITIONID>Professional</EDITIONID>\r\n</IMAGE>\r\n"));
        machine.SetDescription(QJsonObject { { "architecture", "x64" } });
    }

    // Describes the one SSD of the machine. Any bus but "usb" gets the "ata" personality.
    // BigFileSectors() repeats the SATA values for its probe, so a change of size here has to be
    // made there too, or the sectors it finds no longer fit.
    static QJsonObject DriveEntry(const char* bus, const QJsonObject& faults = {})
    {
        QJsonObject entry { { "number", 0 },
                            { "personality", QString::fromLatin1(bus) == "usb" ? "usb-generic" : "ata" },
                            { "bus", bus },
                            { "model", "Restore SSD" },
                            { "serial", "RS0" },
                            { "firmware", "1" },
                            { "sizeBytes", 1536 * kMiB } };
        // A disk without faults has no "faults" key at all.
        if (!faults.isEmpty())
            entry.insert("faults", faults);
        return entry;
    }

    void Drive(const char* bus, const QJsonObject& faults = {})
    {
        StorageDrives::Set(machine, QJsonArray { DriveEntry(bus, faults) });
    }

    Controller& Ready(ControllerRig& rig)
    {
        Controller& controller = rig.Make();
        // Connected before Initialize(), so that nothing published during start-up is missed.
        published.Connect(controller);
        controller.Initialize();
        // EXPECT instead of ASSERT, as a fatal assertion cannot be used in a function that returns
        // a value. The caller goes on even when the Controller did not get ready.
        EXPECT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        return controller;
    }

    bool WaitFinished(std::chrono::seconds deadline = std::chrono::seconds(240))
    {
        return WaitUntil(
            [&] {
                // Exactly one record is wanted; a second one arriving before the check would make
                // the wait run to its deadline.
                return published.Finished() == 1;
            },
            deadline);
    }

    // Shared by both suites and removed with its content at the end of the process.
    static inline std::unique_ptr<QTemporaryDir> scratch = std::make_unique<QTemporaryDir>();
    static inline bool captured = false;
    // The rigs are locals of the test bodies, so a Controller is gone before the machine and the
    // lists its slots fill.
    TestMachine machine;
    Published published;
};

// The images path is the test machine's drives/D/images folder, and the image name is that of the
// file without its ending.
const std::vector<std::string> kTokens { "--raid-skip", "--tov-images-path=D:/images", "--tov-image-name=win11",
                                         "--corvane-url=https://portal.example" };

} // namespace

TEST_F(ControllerReimaging, TheWholeRestoreStepByStepIntoTheReport)
{
    Drive("sata");
    ControllerRig rig(kTokens);
    Controller& controller = Ready(rig);
    // The returned uuid is compared below with the one written onto the restored Windows; an empty
    // one means that nothing was started.
    const auto reporting = controller.StartReimaging(rig.options, false);
    ASSERT_FALSE(reporting.uuid.empty());
    ASSERT_TRUE(WaitFinished());

    // Steps only grow, each with its own state; the end is Done at step 9.
    const std::map<int, std::int32_t> stateOfStep { { 1, 46 }, { 2, 48 }, { 3, 47 }, { 4, 49 }, { 5, 51 },
                                                    { 6, 54 }, { 7, 50 }, { 8, 52 }, { 9, 13 } };
    // The states in the table do not rise with the steps: step 2 has 48 and step 3 has 47. That is
    // why each step is looked up instead of comparing the states with each other.
    const auto packets = published.Packets();
    ASSERT_FALSE(packets.empty());
    int step = 0;
    for (const WipeProgress& packet : packets) {
        SCOPED_TRACE(packet.CurrentStep);
        // Equal steps are allowed, as a long step sends many packets. Only a step back fails.
        EXPECT_GE(packet.CurrentStep, step);
        step = packet.CurrentStep;
        EXPECT_EQ(packet.TotalSteps, 9);
        // 13 is the end state and is not tied to a step, so it is left out of the lookup. For
        // other packets at() throws when the step is not between 1 and 9.
        if (packet.State != 13) {
            EXPECT_EQ(packet.State, stateOfStep.at(packet.CurrentStep));
        }
    }
    EXPECT_EQ(packets.back().CurrentStep, 9);
    EXPECT_EQ(packets.back().State, 13);
    EXPECT_DOUBLE_EQ(packets.back().OverallPercent, 100.0);

    Operation finished;
    {
        std::lock_guard<std::mutex> guard(published.lock);
        // Copied out under the lock, so the checks below do not hold it.
        finished = published.finished.front();
    }
    EXPECT_EQ(finished.Type, 6);
    EXPECT_EQ(finished.Result, 2) << finished.FailureReason;
    EXPECT_FALSE(finished.StartTime.empty());
    EXPECT_FALSE(finished.EndTime.empty());
    ASSERT_EQ(reporting.report.Jobs.size(), 1u);
    // The report has its own numbering: the job's Action is 7 where the operation's Type is 6.
    EXPECT_EQ(reporting.report.Jobs.front()->Action, 7);

    // The drive holds a GPT layout and the start-up program's files on its Windows volume.
    EXPECT_TRUE(PartitionTables::Dump(0).contains("label: gpt")) << PartitionTables::Dump(0).toStdString();
    const QString windows = scratch->filePath("windows-" + QString::number(::getpid()) + ".img");
    // Extract() returns an error text; comparing with an empty string prints that text when it
    // fails.
    ASSERT_EQ(PartitionTables::Extract(0, 277 * kMiB, 510 * kMiB, windows).toStdString(), "");
    QFile payload(QStringLiteral(QM_STARTUP_PAYLOAD));
    ASSERT_TRUE(payload.open(QIODevice::ReadOnly));
    // Digests keep a failure message short. An empty result from Reader() has another digest than
    // the payload, so a failed read cannot pass.
    EXPECT_EQ(QCryptographicHash::hash(Reader("ntfscat", { windows, "TovStartup.exe" }), QCryptographicHash::Sha256),
              QCryptographicHash::hash(payload.readAll(), QCryptographicHash::Sha256));
    // The checks include the line end, so a value with something after it does not match. The
    // report-uuid line ties the installed Windows to the report of this very run.
    const QString settings = QString::fromUtf8(Reader("ntfscat", { windows, "tov-startup-options.cfg" }));
    EXPECT_TRUE(settings.contains("corvane-url=https://portal.example\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("corvane-validate-remote-certificate=true\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QString::fromStdString("report-uuid=" + reporting.uuid + "\n")))
        << settings.toStdString();
    EXPECT_TRUE(settings.contains("install-dpk=false\n")) << settings.toStdString();
    // The extracted volume is 510 MiB, so it is not left for the end of the process.
    QFile::remove(windows);
}

TEST_F(ControllerReimaging, CancelledByTheUserDuringTheApplyAndTheReportCompletes)
{
    Drive("sata");
    ControllerRig rig(kTokens);
    // The real operation and restore; the first report of the apply waits until the user
    // has cancelled, so the cancel lands inside the apply whatever its speed.
    std::promise<void> applying;
    // Releases the restore. If an assertion ends the test early, destroying the unset promise also
    // makes the future ready, so the restore is not left waiting.
    std::promise<void> cancelled;
    std::shared_future<void> cancelDone = cancelled.get_future().share();
    // Has to be set before Ready() creates and starts the Controller. The operation is the real
    // one; only the function that it calls to restore is wrapped.
    rig.services.makeReimageOperation = [&](device_ptr_t device, std::shared_ptr<Operation> record,
                                            const Options& options) -> std::unique_ptr<IDeviceOperation> {
        return std::make_unique<ReimageOperation>(
            std::move(device), std::move(record), options,
            [&, cancelDone](const tov::imaging::RestoreOptions& restore, const tov::imaging::ProgressCallback& report) {
                // The stage is reported many times, but a promise can be set only once; a second
                // set_value() would throw. The flag lives outside the inner callback, so it lasts
                // for the whole restore.
                bool seen = false;
                return tov::imaging::restore_system(restore, [&](const tov::imaging::ProgressInfo& info) {
                    if (info.stage == static_cast<std::int32_t>(tov::imaging::RestoreStage::Applying) && !seen) {
                        seen = true;
                        applying.set_value();
                        // Holds the restore's thread inside its own progress report until the test
                        // has cancelled.
                        cancelDone.wait();
                    }
                    // Every report is passed on and its answer returned, so the operation can
                    // still tell the library to stop.
                    return report(info);
                });
            });
    };
    Controller& controller = Ready(rig);
    controller.OnStartReimaging(rig.options);
    // Taking the future late loses nothing: a value that was set earlier is kept in the promise.
    auto applied = applying.get_future();
    ASSERT_TRUE(WaitUntil(
        [&] {
            // A wait of zero only polls, which leaves the waiting and the time limit to
            // WaitUntil().
            return applied.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        std::chrono::seconds(120)));
    // The cancel has to come before the release. In the other order the apply could run on and
    // finish before it is cancelled.
    controller.OnCancelDeviceOperation(kReimagedComputer);
    cancelled.set_value();
    ASSERT_TRUE(WaitFinished());
    {
        std::lock_guard<std::mutex> guard(published.lock);
        EXPECT_EQ(published.finished.front().Result, 3);
        EXPECT_EQ(published.finished.front().FailureReason, "Canceled by user");
    }
    // The cancelled run still has its report; it counts as pending until it is completed, which
    // may be after the operation's record is published.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.PendingReportCount() == 0;
    }));
    EXPECT_FALSE(controller.IsComputerBusy());
    // The apply's last reported step stays: nothing after it ran.
    const auto packets = published.Packets();
    ASSERT_FALSE(packets.empty());
    // The end state comes here with step 4 at most, while a full restore reaches it at step 9.
    EXPECT_EQ(packets.back().State, 13);
    EXPECT_LE(packets.back().CurrentStep, 4);
}

// An image whose Windows holds a folder where the first-boot script goes: the restore
// cannot write the script, and a Windows that would never start the start-up program is
// no success.
TEST_F(ControllerReimaging, AStartupFileThatCannotBeWrittenFailsTheRestore)
{
    const QString tree = scratch->filePath("blocked-tree");
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/Boot/EFI/bootmgfw.efi", 3000, 'e'));
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/Boot/PCAT/bootmgr", 2000, 'p'));
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/config/SYSTEM", 4096, 's'));
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/Recovery/Winre.wim", 70000, 'r'));
    // The file inside makes TOV_script.cmd a folder, so a file of that name cannot be created in
    // the root of the volume.
    ASSERT_TRUE(WimImages::WriteFile(tree + "/TOV_script.cmd/inside.txt", 10, 'f'));
    // SetUp() has already put the normal image there. The descriptor beside it stays and now
    // describes the replacement, which has the same file name.
    ASSERT_TRUE(QFile::remove(machine.Path("drives/D/images/win11.wim")));
    ASSERT_TRUE(WimImages::Capture(tree, machine.Path("drives/D/images/win11.wim"), "win11", { "--compress=none" }));
    Drive("sata");
    ControllerRig rig(kTokens);
    Controller& controller = Ready(rig);
    ASSERT_FALSE(controller.StartReimaging(rig.options, false).uuid.empty());
    ASSERT_TRUE(WaitFinished());
    std::lock_guard<std::mutex> guard(published.lock);
    // The apply itself works with this image, so the failure has to come from the start-up files
    // that are written after it.
    EXPECT_EQ(published.finished.front().Result, 5);
    EXPECT_EQ(published.finished.front().FailureReason, "Write error");
}

TEST_F(ControllerReimaging, OnlyAUsbDiskIsNoTarget)
{
    Drive("usb");
    ControllerRig rig(kTokens);
    Controller& controller = Ready(rig);
    // The re-imaging is started and gets its uuid even without a target; the missing disk shows
    // only in the finished record.
    ASSERT_FALSE(controller.StartReimaging(rig.options, false).uuid.empty());
    // Nothing is written, so a shorter limit will do than for a restore.
    ASSERT_TRUE(WaitFinished(std::chrono::seconds(60)));
    std::lock_guard<std::mutex> guard(published.lock);
    EXPECT_EQ(published.finished.front().Result, 5);
    EXPECT_EQ(published.finished.front().FailureReason, "Disk not found");
}

// A workflow run by the Controller: the operator picks the image in the prompt, the item
// restores it, follows its progress and takes the success link.
TEST_F(ControllerReimaging, AWorkflowsPromptedImageRestoredThroughTheController)
{
    Drive("sata");
    ControllerRig rig(kTokens);
    // The workflow steps read the program's options.
    const Options saved = Options::Global();
    Options::Global() = rig.options;
    // The Controller and the workflow steps then read the same object. It has to be set before
    // Ready() creates the Controller.
    rig.services.options = &Options::Global();
    Controller& controller = Ready(rig);
    std::list<tov::imaging::ImageInfo> offered;
    // The workflow's thread blocks in the emit until the slot has run on the Controller's thread
    // and filled response. Emitted on the Controller's own thread this connection would deadlock,
    // so the workflow runs on a pool thread and the test thread waits with WaitUntil().
    QObject::connect(
        &controller, &Controller::PromptForImageName, &controller,
        [&offered](std::list<tov::imaging::ImageInfo> images, std::string& response) {
            offered = images;
            if (!images.empty())
                response = images.front().imageFile;
        },
        Qt::BlockingQueuedConnection);
    QStringList announced;
    QObject::connect(&controller, &Controller::ReimagingStarted, [&announced](QString name, bool dpk, bool licence) {
        announced.append(QStringLiteral("%1 %2 %3").arg(name).arg(dpk).arg(licence));
    });

    MainWorkflow* workflow = controller.GetMainWorkflow();
    // Item 0 leads to the Reimage item 1, which goes to 9 on success and to 8 on failure. Only 8
    // has showFail, so the end state tells which link was taken. The image name "prompt" is what
    // makes the item ask.
    workflow->BuildFromText(
        R"({"name":"Restore","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Reimage","imageName":"prompt","useCitizenshipLicense":true,)"
        R"("itemAtOk":9,"itemAtFail":8},)"
        R"({"item_id":8,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1,"showFail":true},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        QStringLiteral("Restore"));
    ASSERT_TRUE(workflow->IsValid()) << workflow->GetErrorMessage().toStdString();
    workflow->SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([workflow] {
        emit workflow->RunWorkflow();
    });
    // EXPECT lets the test go on to waitForFinished() even after a timeout. Leaving here would
    // destroy offered and announced while the workflow could still use them.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return run.isFinished();
        },
        std::chrono::seconds(240)));
    run.waitForFinished();

    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    ASSERT_EQ(offered.size(), 1u);
    // The name comes from the descriptor, not from win11.wim, so the operator sees the readable
    // one.
    EXPECT_EQ(offered.front().name, "Windows 11 Pro");
    EXPECT_EQ(announced,
              (QStringList { QStringLiteral("%1 0 1").arg(QString::fromStdString(offered.front().imageFile)) }));
    // The item's variables keep their last values after the run: the progress as text with two
    // decimals, and no time left.
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("REIMAGE_PROGRESS")), "100.00");
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("REIMAGE_TIME_LEFT")), "0");
    EXPECT_TRUE(workflow->GetVariable(QStringLiteral("REIMAGE_OPERATION_ERROR")).isEmpty());
    ASSERT_EQ(published.Finished(), 1u);
    {
        std::lock_guard<std::mutex> guard(published.lock);
        EXPECT_EQ(published.finished.front().Result, 2) << published.finished.front().FailureReason;
    }
    controller.Shutdown();
    Options::Global() = saved;
}

namespace {

// How a disk lies about the restore's writes.
enum class Lie { None, NoneOnBios, DropsEveryNth, DropsWindowsVolume, DropsBigFile, FailsWindowsVolume, FailsBigFile };

// One disk and the outcome expected of it; name also becomes the last part of the test's name.
struct LyingDiskRow {
    const char* name;
    Lie lie;
    int everyNth; // DropsEveryNth only
    // The re-image record's failure reason, null for a success: a refused write during the
    // format is the format's; one during the dismount a write error; what the disk lost shows
    // in the read-back as a missing file system, a file of another size or other content.
    // Empty: one of those, as which writes every nth one hits depends on the whole restore.
    const char* reason;
};

// GoogleTest finds this by the type's namespace and prints the name instead of the raw bytes of
// the struct, pointers included.
void PrintTo(const LyingDiskRow& row, std::ostream* out)
{
    *out << row.name;
}

// A range as the emulated drive's faults take it, in sectors of 512 bytes.
QJsonObject Sectors(qint64 lba, qint64 count)
{
    return QJsonObject { { "lba", lba }, { "count", count } };
}

// Where the image's large file lies on a fault-free disk of the same size after the same
// restore: its first run of clusters, as Debian's ntfscluster reads it from the medium.
// The layout is the same on every such restore, so a lying disk can be told to lose it.
QJsonObject BigFileSectors(const QString& image, const QString& scratch)
{
    // The probe is a whole restore, so its result is kept for the rest of the process. A failed
    // probe leaves it empty, and the next call tries again.
    static QJsonObject found;
    if (!found.isEmpty())
        return found;
    // A machine of its own, which ends with this function. The test therefore calls Faults()
    // before it describes its own machine and sets its own drive.
    TestMachine probe(QJsonObject { { "architecture", "x64" } });
    StorageDrives::Set(probe,
                       QJsonArray { QJsonObject { { "number", 0 },
                                                  { "personality", "ata" },
                                                  { "bus", "sata" },
                                                  { "model", "Restore SSD" },
                                                  { "serial", "RS0" },
                                                  { "firmware", "1" },
                                                  { "sizeBytes", 1536 * kMiB } } });
    if (!QDir().mkpath(probe.Path("drives/D/images")) || !QFile::copy(image, probe.Path("drives/D/images/win11.wim")))
        return {};
    // Calls the library directly, without a Controller. The report's uuid and name are
    // placeholders of the usual form, as the start-up files are part of the layout too.
    tov::imaging::RestoreOptions options;
    options.imagesPath = "D:\\images";
    options.imageName = "win11.wim";
    options.portalUrl = "https://portal.example";
    options.validatePortalCertificate = true;
    options.reportImageName = "win11";
    options.reportUuid = "00000000-0000-4000-8000-000000000000";
    options.installDigitalProductKey = false;
    if (tov::imaging::restore_system(options, {}) != 0)
        return {};
    const QString windows = scratch + "/probe-" + QString::number(::getpid()) + ".img";
    if (!PartitionTables::Extract(0, kWindowsOffset, kWindowsLength, windows).isEmpty())
        return {};
    const QString runs
        = QString::fromUtf8(Reader("ntfscluster", { "-F", QStringLiteral("/Windows/System32/") + kBigFile, windows }));
    QFile::remove(windows);
    // "VCN LCN Length" rows of the data attribute; clusters of 4096 bytes on this volume.
    const QRegularExpressionMatch run
        = QRegularExpression(QStringLiteral("^\\s*0\\s+(\\d+)\\s+(\\d+)\\s*$"), QRegularExpression::MultilineOption)
              .match(runs);
    // The pattern takes the row whose VCN is 0, the start of the file. Later runs of a fragmented
    // file are left out: losing the first is enough to spoil the content.
    if (!run.hasMatch())
        return {};
    // Clusters count from the start of the volume, sectors from the start of the disk. Cluster
    // 1000 lies at 277 MiB + 4096000 bytes, which is sector 567296 + 8000 = 575296. A run of 1536
    // clusters, the whole 6 MiB, is 1536 * 8 = 12288 sectors.
    found = Sectors((kWindowsOffset + run.captured(1).toLongLong() * 4096) / 512, run.captured(2).toLongLong() * 8);
    return found;
}

class ControllerReimagingOnALyingDisk : public ControllerReimaging, public ::testing::WithParamInterface<LyingDiskRow> {
protected:
    QJsonObject Faults(const LyingDiskRow& row)
    {
        // The whole Windows partition: 1044480 sectors from sector 567296.
        const QJsonObject windows = Sectors(kWindowsOffset / 512, kWindowsLength / 512);
        switch (row.lie) {
        case Lie::None:
        case Lie::NoneOnBios:
            return {};
        case Lie::DropsEveryNth:
            return QJsonObject { { "droppedWrites", QJsonObject { { "everyNth", row.everyNth } } } };
        case Lie::DropsWindowsVolume:
            return QJsonObject { { "droppedWrites", QJsonObject { { "ranges", QJsonArray { windows } } } } };
        case Lie::FailsWindowsVolume:
            return QJsonObject { { "writeErrors", QJsonArray { windows } } };
        case Lie::DropsBigFile:
        case Lie::FailsBigFile: {
            const QJsonObject file = BigFileSectors(scratch->filePath("win11.wim"), scratch->path());
            // A non-fatal check, as this function returns a value; the test stops on it through
            // HasFailure(). Without the file's place the disk would have no matching fault and the
            // row would test nothing.
            EXPECT_FALSE(file.isEmpty()) << "the large file's place on a fault-free disk is not known";
            if (row.lie == Lie::FailsBigFile)
                return QJsonObject { { "writeErrors", QJsonArray { file } } };
            return QJsonObject { { "droppedWrites", QJsonObject { { "ranges", QJsonArray { file } } } } };
        }
        }
        return {};
    }
};

} // namespace

// A disk that drops or refuses the restore's writes ends the re-imaging as Failed with the
// step's own reason; only the honest disk gets a Success, and its medium, read after a power
// cycle with Debian's NTFS reader, holds the files.
TEST_P(ControllerReimagingOnALyingDisk, EndsAsTheMediumSays)
{
    const LyingDiskRow& row = GetParam();
    // Has to come before the machine is described and the drive set, because it may run the probe
    // restore on a machine of its own.
    const QJsonObject faults = Faults(row);
    ASSERT_FALSE(HasFailure());
    // A BIOS computer gets an MBR disk, its Windows partition behind the 100 MiB system one.
    const bool bios = row.lie == Lie::NoneOnBios;
    QJsonObject description { { "architecture", "x64" } };
    if (bios)
        description.insert("firmware", "bios");
    machine.SetDescription(description);
    Drive("sata", faults);
    ControllerRig rig(kTokens);
    Controller& controller = Ready(rig);
    ASSERT_FALSE(controller.StartReimaging(rig.options, false).uuid.empty());
    ASSERT_TRUE(WaitFinished());
    Operation finished;
    {
        std::lock_guard<std::mutex> guard(published.lock);
        finished = published.finished.front();
    }
    EXPECT_EQ(finished.Type, 6);
    // Three cases: null expects a success, a text expects exactly that reason, and an empty text
    // accepts one from the list.
    if (row.reason) {
        EXPECT_EQ(finished.Result, 5);
        if (*row.reason)
            EXPECT_EQ(finished.FailureReason, row.reason);
        else
            EXPECT_THAT(finished.FailureReason,
                        ::testing::AnyOf("Format failed", "Write error", "Read error", "Size validation failed",
                                         "Checksum mismatch"));
        // A failed run also ends with state 13, so the packets alone do not tell a failure from a
        // success.
        EXPECT_EQ(published.Packets().back().State, 13);
        // After a failure the content of the medium is not defined, so it is not read.
        return;
    }
    ASSERT_EQ(finished.Result, 2) << finished.FailureReason;
    EXPECT_TRUE(finished.FailureReason.empty());
    // The Controller has to be finished with the drive before the drive is opened anew.
    controller.Shutdown();

    // A power cycle: the drive is opened anew from its medium.
    machine.SetDescription(description);
    EXPECT_TRUE(PartitionTables::Dump(0).contains(bios ? "label: dos" : "label: gpt"));
    const QString windows = scratch->filePath("lying-" + QString::number(::getpid()) + ".img");
    // The BIOS layout has no 277 MiB of partitions in front: Windows starts at 1 + 100 = 101 MiB,
    // and its 686 MiB end at 787 MiB as on the GPT disk.
    ASSERT_EQ(
        PartitionTables::Extract(0, bios ? 101 * kMiB : kWindowsOffset, bios ? 686 * kMiB : kWindowsLength, windows)
            .toStdString(),
        "");
    QFile payload(QStringLiteral(QM_STARTUP_PAYLOAD));
    ASSERT_TRUE(payload.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(Reader("ntfscat", { windows, "TovStartup.exe" }), QCryptographicHash::Sha256),
              QCryptographicHash::hash(payload.readAll(), QCryptographicHash::Sha256));
    QFile tree(scratch->filePath(QStringLiteral("tree/Windows/System32/") + kBigFile));
    ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
    // Compares all 6 MiB with the source, as this is the file that two of the lying disks lose or
    // refuse.
    EXPECT_EQ(Reader("ntfscat", { windows, QStringLiteral("Windows/System32/") + kBigFile }), tree.readAll());
    EXPECT_EQ(Reader("ntfscat", { windows, "Windows/System32/config/SYSTEM" }).size(), 4096);
    QFile::remove(windows);
}

// The expected reason shows how far the restore gets. A refused volume stops the format and a
// refused large file the writing. A dropped volume is noticed only when it is read back, and a
// dropped large file keeps its size in the file system, so only its checksum is wrong.
INSTANTIATE_TEST_SUITE_P(
    Faults, ControllerReimagingOnALyingDisk,
    ::testing::Values(LyingDiskRow { "NoFault", Lie::None, 0, nullptr },
                      LyingDiskRow { "NoFaultOnABiosComputer", Lie::NoneOnBios, 0, nullptr },
                      LyingDiskRow { "DropsEverySecondWrite", Lie::DropsEveryNth, 2, "" },
                      LyingDiskRow { "DropsEveryFifthWrite", Lie::DropsEveryNth, 5, "" },
                      LyingDiskRow { "DropsEveryTwentiethWrite", Lie::DropsEveryNth, 20, "" },
                      LyingDiskRow { "DropsTheWindowsVolume", Lie::DropsWindowsVolume, 0, "Read error" },
                      LyingDiskRow { "DropsTheLargeFile", Lie::DropsBigFile, 0, "Checksum mismatch" },
                      LyingDiskRow { "FailsTheWindowsVolume", Lie::FailsWindowsVolume, 0, "Format failed" },
                      LyingDiskRow { "FailsTheLargeFile", Lie::FailsBigFile, 0, "Write error" }),
    [](const ::testing::TestParamInfo<LyingDiskRow>& info) {
        // GoogleTest allows only letters, digits and underscores here, and no name twice.
        return std::string(info.param.name);
    });
