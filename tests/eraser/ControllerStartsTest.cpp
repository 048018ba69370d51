/*
 * Starts operations on a Controller over a simulated machine and checks what it stores, emits and
 * queues: self-tests, re-imaging, image listing, the timed volume-mode start and erasure requests
 * by entity id. Most tests set the drives first, build a rig, connect the StartLog before
 * Initialize and then poll with WaitUntil, since results arrive later through signals. Re-imaging
 * is replaced by a fake that blocks until the test ends it, so the computer stays busy for as long
 * as a check needs. Where something must not happen, the test spins for a further time before it
 * counts again.
 */
#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "support/controller/ControllerRig.h"
#include "Integrations/SessionMessages.h"
#include "Workflow/MainWorkflow.h"
#include "datastructs/ProgressStates.h"
#include "support/DrivesTime.h"
#include "support/EraseTestDrives.h"
#include "support/FakeImaging.h"
#include "support/LogCapture.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDomDocument>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <set>

namespace {

using EraserTestSupport::Named;
using EraserTestSupport::OffMainThread;
using EraserTestSupport::UuidOfPath;

using Common::DataStructs::Operation;
using Common::DataStructs::OperationType;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::StorageDevice;
using EraseTestDrives::Kind;
using Request = std::vector<std::pair<StorageDevice, std::optional<Options>>>;

// Key under which re-imaging is registered as an active operation. It is also the only key in the
// enable and disable signals that a re-imaging causes.
const std::string kComputer = "4C4C4544-0000-1000-8000-00000000C0DE";

// A re-imaging that runs until the test tells it how it ended.
class FakeReimage : public IDeviceOperation {
public:
    // State shared by the rig and its fake operations through a shared_ptr, so a fake can still
    // use it whichever of them goes first. Nothing resets ended: after one End, a later fake runs
    // through without blocking.
    struct Control {
        std::mutex lock;
        std::condition_variable changed;
        // Counts calls of the factory in StartsRig, not runs. Zero therefore proves that a refused
        // start did not even build an operation.
        int made = 0;
        bool ended = false;
        // Copied to the record when Run finishes without a cancel; End replaces it.
        std::int32_t result = 2;

        // Sets flag and value under the lock before notifying. It may come before Run has started:
        // the wait tests its condition first, so no wake-up is lost.
        void End(std::int32_t value)
        {
            std::lock_guard<std::mutex> guard(lock);
            ended = true;
            result = value;
            changed.notify_all();
        }
        int Made()
        {
            std::lock_guard<std::mutex> guard(lock);
            return made;
        }
    };

    FakeReimage(std::shared_ptr<Operation> record, std::shared_ptr<Control> control)
        : record(std::move(record))
        , control(std::move(control))
    {
    }
    // Blocks the calling thread until End or Cancel. A cancel takes precedence: if both have
    // happened, the record gets 3 and the value given to End is dropped.
    void Run() override
    {
        std::unique_lock<std::mutex> guard(control->lock);
        control->changed.wait(guard, [this] {
            return control->ended || cancelled;
        });
        // Result is written before done is set, so a reader that sees the finished state through
        // GetProgress also finds the outcome in the record.
        record->Result = cancelled ? 3 : control->result;
        done = true;
    }
    // Returns whether a cancel had been asked for earlier: false on the first call, true on the
    // next ones. The flag changes under the lock because Run could otherwise test its condition,
    // miss the change and then sleep through the notification.
    bool Cancel(CancelSource) override
    {
        std::lock_guard<std::mutex> guard(control->lock);
        const bool was = cancelled;
        cancelled = true;
        control->changed.notify_all();
        return was;
    }
    bool IsCancelled() const override { return cancelled; }
    // State tells only whether Run has ended. A cancelled run shows Success here as well, so the
    // outcome has to be taken from the record's Result.
    Common::DataStructs::WipeProgress GetProgress() override
    {
        Common::DataStructs::WipeProgress progress;
        progress.Type = static_cast<std::int32_t>(OperationType::Reimage);
        progress.State = static_cast<std::int32_t>(done ? ProgressStates::Success : ProgressStates::Waiting);
        return progress;
    }
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    // The same record the factory was handed. The fake reports its outcome by writing to it, as it
    // has no other return path.
    std::shared_ptr<Operation> record;
    std::shared_ptr<Control> control;
    // Both flags are atomic because IsCancelled and GetProgress read them without taking the lock.
    std::atomic<bool> cancelled { false };
    std::atomic<bool> done { false };
};

// What the start roads emitted, from any thread.
struct StartLog {
    // Guards all the lists below. Slots write them on whatever thread emits, while the test reads
    // them on its own.
    std::mutex lock;
    std::vector<Operation> finished;
    std::vector<std::string> reports;
    // The flag tells enabling (true) from disabling (false); the keys are kept in the order in
    // which they were emitted, which tests compare exactly.
    std::vector<std::pair<bool, std::vector<device_key_t>>> verifiable;
    std::vector<std::pair<bool, std::vector<device_key_t>>> wipeable;
    std::vector<std::pair<OperationType, std::vector<device_key_t>>> selected;
    QStringList pending;

    // The slots are connected without a context object, so each runs at once in the emitting
    // thread, hence a lock in every one. Call it once per controller and before Initialize: a
    // second call would record each signal twice, a later one would miss early signals.
    void Connect(Controller& c)
    {
        QObject::connect(&c, &Controller::DeviceOperationFinished, [this](Operation o) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(o);
        });
        QObject::connect(&c, &Controller::StartReportingOperation, [this](std::string uuid) {
            std::lock_guard<std::mutex> guard(lock);
            reports.push_back(uuid);
        });
        QObject::connect(&c, &Controller::EnableVerifiableDevices, [this](bool on, std::vector<device_key_t> uuids) {
            std::lock_guard<std::mutex> guard(lock);
            verifiable.emplace_back(on, uuids);
        });
        QObject::connect(&c, &Controller::EnableWipeableDevices, [this](bool on, std::vector<device_key_t> uuids) {
            std::lock_guard<std::mutex> guard(lock);
            wipeable.emplace_back(on, uuids);
        });
        QObject::connect(&c, &Controller::SelectDevicesForOperation,
                         [this](OperationType type, std::vector<device_key_t> uuids) {
                             std::lock_guard<std::mutex> guard(lock);
                             selected.emplace_back(type, uuids);
                         });
        QObject::connect(&c, &Controller::PendingDeviceOperations, [this](QString text) {
            std::lock_guard<std::mutex> guard(lock);
            pending.append(text);
        });
    }
    // Runs f while holding the lock and returns its result by value, so no reference to a list
    // gets out. f must not call With, FinishedCount or ReportCount, because the mutex is not
    // recursive, and must not wait for a signal, whose slot would block on the same lock. An
    // ASSERT inside f leaves only f; the test itself goes on.
    template <class F>
    auto With(F&& f)
    {
        std::lock_guard<std::mutex> guard(lock);
        return f(*this);
    }
    // Takes the lock for the size alone, so a WaitUntil condition can poll it without holding up
    // the slots.
    std::size_t FinishedCount()
    {
        return With([](StartLog& l) {
            return l.finished.size();
        });
    }
    std::size_t ReportCount()
    {
        return With([](StartLog& l) {
            return l.reports.size();
        });
    }
};

// Counts the queued statistics with the given action, whatever kind of operation they belong to.
// The label receives the last match and stays as it was when nothing matches. For example, a Short
// and then an Extended self-test give 2 for "self_test_type", with the label "Extended".
int ReimageStatistics(const RecordingSessionWorker& worker, const QString& action, QString* label = nullptr)
{
    int count = 0;
    for (const auto& message : worker.GetQueuedStatistics()) {
        if (message.action == action) {
            ++count;
            if (label)
                *label = message.label;
        }
    }
    return count;
}

// Looks through the controller's children at every depth and counts timer objects, running or
// stopped. Zero thus means that no such timer exists, not merely that it is idle.
int TimersNamed(Controller& controller, const QString& name)
{
    return static_cast<int>(controller.findChildren<QTimer*>(name).size());
}

// A Controller over the rig with the fake re-imaging and fake image lister.
struct StartsRig : ControllerRig {
    // The hooks are replaced here, before a test can call Make. The lambda captures the rig
    // itself, so the rig has to stay where it was built.
    explicit StartsRig(const std::vector<std::string>& tokens)
        : ControllerRig(tokens)
    {
        services.listImages = imaging.Lister();
        services.makeReimageOperation = [this](device_ptr_t, std::shared_ptr<Operation> record,
                                               const Options&) -> std::unique_ptr<IDeviceOperation> {
            {
                // The factory can be called away from the main thread while the test reads Made(),
                // so the count changes under the same lock.
                std::lock_guard<std::mutex> guard(reimage->lock);
                ++reimage->made;
            }
            // Every fake gets the same Control, so a single End releases whichever one is running.
            return std::make_unique<FakeReimage>(std::move(record), reimage);
        };
    }
    // Connects the log before Initialize so that start-up signals are recorded too. The wait uses
    // EXPECT because ASSERT cannot be used in a function that returns a value; on a timeout the
    // failure is recorded and the test continues. Tests that must act before start-up completes
    // call Make themselves.
    Controller& Ready()
    {
        Controller& c = Make();
        log.Connect(c);
        c.Initialize();
        EXPECT_TRUE(WaitUntil([&] {
            return c.IsReady();
        }));
        return c;
    }

    FakeImaging imaging;
    // Default initialisers run before the constructor's body, so this is set by the time the
    // factory hook can use it.
    std::shared_ptr<FakeReimage::Control> reimage = std::make_shared<FakeReimage::Control>();
    StartLog log;
};

} // namespace

// Names the drives in the opposite order to their numbers, so that the disable signal can be seen
// to keep the order of the request. Both drives share one job, yet each must finish with a result
// of its own.
TEST(ControllerStartsTest, SelfTestOfTwoDrivesEndsWithEachDrivesOwnResult)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::SasHdd, 0), EraseTestDrives::Entry(Kind::NvmeSsd, 1) },
                       EraseTestDrives::kSpeedFactor);
    // The self-tests' two minutes pass at the drives' speed.
    const DrivesTime time(EraseTestDrives::kSpeedFactor);
    // The captive-mode option is given here because a statistic labelled "true" is expected for it
    // further down.
    StartsRig rig({ "--raid-skip", "--enable-smart-test-captive-mode" });
    Controller& controller = rig.Ready();
    const std::string sas = UuidOfPath(controller, MediumReadBack::DrivePath(0));
    const std::string nvme = UuidOfPath(controller, MediumReadBack::DrivePath(1));
    ASSERT_FALSE(sas.empty());
    ASSERT_FALSE(nvme.empty());

    const Reporting::ReportingOperation reporting = OffMainThread([&] {
        return controller.StartSelfTest({ { Named(nvme), std::nullopt }, { Named(sas), std::nullopt } },
                                        SelfTestType::Short);
    });
    ASSERT_FALSE(reporting.uuid.empty());
    // Two drives in one request make one job with two operations, not a job for each drive.
    ASSERT_EQ(reporting.report.Jobs.size(), 1u);
    const auto& job = reporting.report.Jobs.front();
    EXPECT_EQ(job->Action, 0);
    EXPECT_EQ(job->Number, 1);
    EXPECT_EQ(job->TpmAction, 1);
    ASSERT_EQ(job->Operations.size(), 2u);
    for (const auto& operation : job->Operations) {
        EXPECT_EQ(operation->Type, 5);
        ASSERT_TRUE(operation->SelfTest);
    }
    // The job took number 1, so the counter has to stand at 2.
    EXPECT_EQ(controller.GetNextJobNumber(), 2);
    // Exactly one signal so far, and it disables: enabling would only be due once the self-tests
    // are over.
    rig.log.With([&](StartLog& l) {
        ASSERT_EQ(l.verifiable.size(), 1u);
        EXPECT_FALSE(l.verifiable.front().first);
        EXPECT_EQ(l.verifiable.front().second, (std::vector<device_key_t> { nvme, sas }));
    });
    // One variable serves for every label. Each call overwrites it, so it is compared before the
    // next call.
    QString type;
    EXPECT_EQ(ReimageStatistics(rig.worker, "self_test", &type), 1);
    EXPECT_EQ(ReimageStatistics(rig.worker, "self_test_type", &type), 1);
    EXPECT_EQ(type, "Short");
    EXPECT_EQ(ReimageStatistics(rig.worker, "enable_smart_test_captive_mode", &type), 1);
    EXPECT_EQ(type, "true");

    // The poll ends both with what each drive's own self-test log says.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Counts both drives' signals. The limit is long because the simulated self-tests take
            // real time even at the raised speed.
            return rig.log.FinishedCount() == 2;
        },
        std::chrono::seconds(300)));
    rig.log.With([&](StartLog& l) {
        // The drives may finish in either order, so they are gathered in a set. Two signals for
        // the same drive would leave one element and fail the comparison, although the count of
        // two was reached.
        std::set<std::string> drives;
        for (const auto& finished : l.finished) {
            EXPECT_EQ(finished.Type, 5);
            EXPECT_EQ(finished.Result, 2) << finished.FailureReason;
            ASSERT_TRUE(finished.SelfTest);
            EXPECT_EQ(finished.SelfTest->TestType, 2);
            EXPECT_EQ(finished.SelfTest->Result, 2);
            drives.insert(finished.SelfTest->StorageDeviceUUID);
        }
        EXPECT_EQ(drives, (std::set<std::string> { sas, nvme }));
    });
    // The operations are reached through pointers, so the report returned at the start shows the
    // results that were written afterwards.
    for (const auto& operation : job->Operations) {
        EXPECT_EQ(operation->Result, 2);
    }
    EXPECT_TRUE(controller.GetDeviceOperationManager().GetActiveDeviceIds().empty());

    // Each type has its own text; a later self-test is not counted as a first use again.
    OffMainThread([&] {
        return controller.StartSelfTest({}, SelfTestType::Extended);
    });
    // The first-use count stays at 1 while the type count goes from 1 to 2, although this second
    // call names no drive.
    EXPECT_EQ(ReimageStatistics(rig.worker, "self_test"), 1);
    EXPECT_EQ(ReimageStatistics(rig.worker, "self_test_type", &type), 2);
    EXPECT_EQ(type, "Extended");
}

// Shows two different answers to a drive in use: a self-test still gets its job but leaves the
// drive out, whereas a re-imaging is refused as a whole with an empty uuid.
TEST(ControllerStartsTest, ADriveBeingErasedGetsNoSelfTestAndNoReimagingStarts)
{
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
    // Hidden areas removed, a pass and its full verification: several seconds.
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, 0) }, EraseTestDrives::kSpeedFactor);
    StartsRig rig({ "--raid-skip", "--erasure-standard=hmg_lower", "--tov-image-name=base.wim" });
    Controller& controller = rig.Ready();
    const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(0));
    ASSERT_FALSE(uuid.empty());

    controller.OnStartErasure({ { Named(uuid), std::nullopt } });
    // The slot returns no report, so the test waits until the operation is registered. Without
    // this the next starts could find the drive still free.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetDeviceOperationManager().HasOperation(uuid);
    }));

    const auto selfTest = OffMainThread([&] {
        return controller.StartSelfTest({ { Named(uuid), std::nullopt } }, SelfTestType::Short);
    });
    ASSERT_EQ(selfTest.report.Jobs.size(), 1u);
    // The job exists but holds no operation, as its only drive was busy.
    EXPECT_TRUE(selfTest.report.Jobs.front()->Operations.empty());

    // Read after the self-test, which may itself have used a number. Only a change made by the
    // refused re-imaging would show.
    const std::int32_t next = controller.GetNextJobNumber();
    const auto reimaging = OffMainThread([&] {
        return controller.StartReimaging(rig.options, true);
    });
    EXPECT_TRUE(reimaging.uuid.empty());
    EXPECT_EQ(controller.GetNextJobNumber(), next);
    EXPECT_EQ(rig.reimage->Made(), 0);
    // The whole list is compared, so this also shows that the self-test which skipped the drive
    // emitted no such text.
    rig.log.With([](StartLog& l) {
        EXPECT_EQ(l.pending, QStringList { "All devices must be available to start a reimaging operation" });
    });
    // Nothing has finished yet, which confirms that both attempts were made while the erasure was
    // still running.
    EXPECT_EQ(rig.log.FinishedCount(), 0u);

    // The erasure went on to its end, and it was the only operation on the drive.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return rig.log.ReportCount() == 1;
        },
        std::chrono::seconds(180)));
    // Leaves time for a stray second finish to arrive; only then does a count of one mean that the
    // erasure was alone.
    Spin(std::chrono::milliseconds(1500));
    rig.log.With([](StartLog& l) {
        ASSERT_EQ(l.finished.size(), 1u);
        EXPECT_EQ(l.finished.front().Type, 1);
        EXPECT_EQ(l.finished.front().Result, 2) << l.finished.front().FailureReason;
    });
}

// Follows one re-imaging from start to report, trying the other kinds of start while it is held
// open by the fake.
TEST(ControllerStartsTest, ReimagingRunsUnderTheComputerAndCompletesItsReport)
{
    TestMachine machine;
    // No drives at all: a re-imaging is registered under the computer, so it can start without
    // any.
    StorageDrives::Set(machine, QJsonArray {}, 1.0);
    StartsRig rig({ "--raid-skip", "--tov-image-name=Win11.wim", "--tov-install-dpk" });
    Controller& controller = rig.Ready();

    controller.OnStartReimaging(rig.options);
    // The slot gives nothing back, so the stored report is the sign that the start has gone
    // through.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.PendingReportCount() == 1;
    }));
    EXPECT_EQ(rig.reimage->Made(), 1);
    EXPECT_TRUE(controller.GetDeviceOperationManager().HasOperation(kComputer));
    EXPECT_TRUE(controller.IsComputerBusy());
    // A named copy of the map. The reference taken from it below, and those taken from that in
    // turn, stay valid only as long as this copy lives.
    const auto stored = controller.GetReportingOperations();
    ASSERT_EQ(stored.size(), 1u);
    const Reporting::ReportingOperation& reporting = stored.begin()->second;
    ASSERT_EQ(reporting.report.Jobs.size(), 1u);
    const auto& job = reporting.report.Jobs.front();
    EXPECT_EQ(job->Action, 7);
    // The option says "Win11.wim"; the job and the operation both carry the name without its
    // extension.
    EXPECT_EQ(job->Name, "Win11");
    EXPECT_EQ(job->Number, 1);
    ASSERT_EQ(job->Operations.size(), 1u);
    const auto& operation = job->Operations.front();
    EXPECT_EQ(operation->Type, 6);
    ASSERT_TRUE(operation->ReimagingOperation);
    EXPECT_EQ(operation->ReimagingOperation->ImageName, "Win11");
    // Ties the operation to the report that contains it; the same uuid is expected in the
    // reporting signal at the end.
    EXPECT_EQ(operation->ReimagingOperation->ReportUUID, reporting.uuid);
    EXPECT_TRUE(operation->ReimagingOperation->UUID.empty());
    QString label;
    EXPECT_EQ(ReimageStatistics(rig.worker, "reimaging", &label), 1);
    // An option that was given is counted with the label "true", one that was left out with
    // "false". Both produce a statistic.
    EXPECT_EQ(ReimageStatistics(rig.worker, "tov_install_dpk", &label), 1);
    EXPECT_EQ(label, "true");
    EXPECT_EQ(ReimageStatistics(rig.worker, "tov_msc_business_id", &label), 1);
    EXPECT_EQ(label, "false");

    // Nothing else may start on the busy computer.
    const auto selfTest = OffMainThread([&] {
        return controller.StartSelfTest({}, SelfTestType::Short);
    });
    EXPECT_TRUE(selfTest.uuid.empty());
    const auto second = OffMainThread([&] {
        return controller.StartReimaging(rig.options, false);
    });
    EXPECT_TRUE(second.uuid.empty());
    const auto erasure = OffMainThread([&] {
        return controller.StartErasure({ { Named("ANY"), std::nullopt } }, false);
    });
    EXPECT_TRUE(erasure.uuid.empty());
    EXPECT_EQ(controller.GetNextJobNumber(), 2);
    EXPECT_EQ(controller.GetReportingOperations().size(), 1u);
    rig.log.With([](StartLog& l) {
        // The texts stand in the order of the three calls, one for each.
        EXPECT_EQ(l.pending,
                  (QStringList { "Cannot start a self-test while the computer is busy.",
                                 "All devices must be available to start a reimaging operation",
                                 "Cannot start an erasure while the computer is busy." }));
        // The refused starts enabled or disabled nothing.
        ASSERT_EQ(l.verifiable.size(), 1u);
        ASSERT_EQ(l.wipeable.size(), 1u);
        EXPECT_EQ(l.wipeable.front(), std::make_pair(false, std::vector<device_key_t> { kComputer }));
        EXPECT_EQ(l.verifiable.front(), std::make_pair(false, std::vector<device_key_t> { kComputer }));
    });

    // Releases the blocked fake with 2, the value that the statistic below labels "Success".
    rig.reimage->End(2);
    ASSERT_TRUE(WaitUntil([&] {
        return rig.log.ReportCount() == 1;
    }));
    rig.log.With([&](StartLog& l) {
        ASSERT_EQ(l.finished.size(), 1u);
        EXPECT_EQ(l.finished.front().Type, 6);
        EXPECT_EQ(l.finished.front().Result, 2);
        EXPECT_EQ(l.reports.front(), reporting.uuid);
        // The last entry must enable the same key that the first one disabled, or the computer
        // would remain unavailable after the re-imaging.
        EXPECT_EQ(l.wipeable.back(), std::make_pair(true, std::vector<device_key_t> { kComputer }));
        EXPECT_EQ(l.verifiable.back(), std::make_pair(true, std::vector<device_key_t> { kComputer }));
    });
    EXPECT_EQ(ReimageStatistics(rig.worker, "reimaging_result", &label), 1);
    EXPECT_EQ(label, "Success");
    EXPECT_EQ(controller.PendingReportCount(), 0);
    EXPECT_FALSE(controller.IsComputerBusy());

    // Only a lower-case extension is taken off.
    Options upper = rig.options;
    // Against "Win11.wim", which became "Win11", this name has to come through unchanged as
    // "Win11.WIM".
    upper.SetString("tov-image-name", "Win11.WIM");
    const auto kept = OffMainThread([&] {
        return controller.StartReimaging(upper, false);
    });
    ASSERT_EQ(kept.report.Jobs.size(), 1u);
    EXPECT_EQ(kept.report.Jobs.front()->Name, "Win11.WIM");
    EXPECT_EQ(kept.report.Jobs.front()->Operations.front()->ReimagingOperation->ImageName, "Win11.WIM");
    // Number 2 follows directly on 1: the refused starts in between left no gap.
    EXPECT_EQ(kept.report.Jobs.front()->Number, 2);
    rig.reimage->End(2);
}

// Uses Make without Initialize, as listing images and prompting for one need no start-up. Each row
// scripts what the lister answers and states how many images the controller should pass on.
TEST(ControllerStartsTest, ImageListing)
{
    TestMachine machine;
    StartsRig rig({ "--raid-skip", "--tov-images-share-user=imager" });
    Controller& controller = rig.Make();

    tov::imaging::ImageInfo pro;
    pro.imageFile = "install.wim";
    pro.name = "Pro";
    pro.index = 1;
    tov::imaging::ImageInfo home = pro;
    home.name = "Home";
    home.index = 2;

    // result and images are what the fake lister returns; listed is the expected size. A null
    // debugLine means that the log is not checked for that row.
    struct Row {
        const char* name;
        std::string path;
        int result;
        std::list<tov::imaging::ImageInfo> images;
        std::size_t listed;
        const char* debugLine;
    };
    // The first two rows script an image and still expect none: an empty path is turned down
    // before the lister is asked, and an error code counts for more than the images that come with
    // it. The third has no error but no image either, and logs a different line.
    const std::vector<Row> rows {
        { "empty path", "", 0, { pro }, 0, nullptr },
        { "share not mounted",
          "\\\\server\\images",
          tov::imaging::ResultCode::NetworkError,
          { pro },
          0,
          "Unable to get images from configured source" },
        { "no image", "\\\\server\\images", 0, {}, 0, "No images found at the configured source" },
        { "two images", "\\\\server\\images", 0, { pro, home }, 2, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.imaging.Script(row.result, row.images);
        // The fake keeps its requests from row to row, so the check is made against the count
        // before the call.
        const std::size_t asked = rig.imaging.Requests().size();
        // Created anew for each row, so a line logged by an earlier row is not counted.
        LogCapture capture;
        const auto images = controller.GetListOfAvailableImages(row.path, "imager", "secret");
        ASSERT_EQ(images.size(), row.listed);
        // An empty path adds no request, any other path exactly one.
        EXPECT_EQ(rig.imaging.Requests().size(), asked + (row.path.empty() ? 0 : 1));
        if (row.debugLine) {
            EXPECT_EQ(capture.Count(row.debugLine), 1);
        }
        if (row.listed == 2) {
            EXPECT_EQ(images.front().name, "Pro");
            EXPECT_EQ(images.back().name, "Home");
            EXPECT_EQ(images.back().index, 2);
            // The password has to reach the lister just as it was given.
            EXPECT_EQ(rig.imaging.Requests().back().password, "secret");
        }
    }

    // Without a configured source the prompt offers an empty list and asks nothing.
    std::vector<std::size_t> offered;
    // The slot answers through a reference, so it must have run by the time the emit returns. A
    // direct connection ensures that even though the signal comes from another thread; a queued
    // one would leave the response empty.
    QObject::connect(
        &controller, &Controller::PromptForImageName, &controller,
        [&](std::list<tov::imaging::ImageInfo> images, std::string& response) {
            offered.push_back(images.size());
            response = "chosen";
        },
        Qt::DirectConnection);
    // An image is made available on purpose: an offer of zero then proves that the lister was not
    // asked, not that it had nothing to give.
    rig.imaging.Script(0, { pro });
    const std::size_t asked = rig.imaging.Requests().size();
    const std::string answer = OffMainThread([&] {
        std::string response;
        controller.LockedPromptForImageName(response);
        return response;
    });
    EXPECT_EQ(offered, std::vector<std::size_t> { 0 });
    EXPECT_EQ(answer, "chosen");
    EXPECT_EQ(rig.imaging.Requests().size(), asked);
}

// The start-up is held back so that the automatic start has to wait for it. Afterwards the named
// drive must be erased exactly once and the other drive must keep its bytes.
TEST(ControllerStartsTest, VolumeModeErasesTheNamedDriveOnceAfterStartUp)
{
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 1));
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, 0), EraseTestDrives::Entry(Kind::AtaHdd, 1) },
                       EraseTestDrives::kSpeedFactor);
    // Read before anything starts, as the reference for the comparison at the end.
    const MediumReadBack::Medium untouched = MediumReadBack::Read(1);
    ASSERT_TRUE(untouched.Ok()) << untouched.error.toStdString();

    StartsRig rig({ "--raid-skip", "--operating-mode=volume", "--disk=" + MediumReadBack::DrivePath(0).toStdString(),
                    "--auto-start-delay=3", "--erasure-standard=hmg_lower", "--disable-user-field-prompting" });
    // Held before Initialize, so that the controller cannot become ready until Release. That is
    // also why Ready is not used here: it would wait in vain.
    rig.inventory.Hold();
    Controller& controller = rig.Make();
    rig.log.Connect(controller);
    controller.Initialize();
    // The uuid is looked up again at each poll, because the drive may not be known yet when the
    // wait begins.
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("StartOperation "
                                + QString::fromStdString(UuidOfPath(controller, MediumReadBack::DrivePath(0))))
            > 0;
    }));
    const std::string named = UuidOfPath(controller, MediumReadBack::DrivePath(0));
    // More updates while the check waits add no second check.
    controller.GetDeviceManager().NotifyDeviceUpdatedByUuid(named);
    controller.GetDeviceManager().NotifyDeviceUpdatedByUuid(named);
    ASSERT_TRUE(WaitUntil([&] {
        // Waits until an event after the first has been seen, so that the timers are counted only
        // once a further update has had its effect.
        return rig.events.Count("StartOperation " + QString::fromStdString(named)) >= 2;
    }));
    EXPECT_EQ(TimersNamed(controller, "autoStartTimer"), 1);

    // Two intervals pass before start-up is complete: the check keeps waiting.
    Spin(std::chrono::milliseconds(7000));
    EXPECT_FALSE(controller.IsReady());
    EXPECT_EQ(TimersNamed(controller, "autoStartTimer"), 1);
    EXPECT_TRUE(controller.GetDeviceOperationManager().GetActiveDeviceIds().empty());

    rig.inventory.Release();
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Needs both a report that was emitted and none left pending, so the erasure is over
            // in every respect before the counts are taken.
            return rig.log.ReportCount() >= 1 && controller.PendingReportCount() == 0;
        },
        std::chrono::seconds(240)));
    // Longer than one interval of 3 seconds: a check that was still alive would fire in this time
    // and show up as a second erasure.
    Spin(std::chrono::milliseconds(4000));
    rig.log.With([&](StartLog& l) {
        ASSERT_EQ(l.finished.size(), 1u);
        EXPECT_EQ(l.finished.front().Result, 2);
        ASSERT_TRUE(l.finished.front().WipeOperation);
        EXPECT_EQ(l.finished.front().WipeOperation->StorageDeviceUUID, named);
        EXPECT_EQ(l.reports.size(), 1u);
    });
    EXPECT_EQ(controller.GetReportingOperations().size(), 1u);
    // The timer is removed after the start, not just stopped.
    EXPECT_EQ(TimersNamed(controller, "autoStartTimer"), 0);

    const MediumReadBack::Medium erased = MediumReadBack::Read(0);
    ASSERT_TRUE(erased.Ok()) << erased.error.toStdString();
    // The named drive reads back as zeros throughout, while the second must equal its earlier copy
    // byte for byte.
    EXPECT_TRUE(MediumReadBack::AllBytes(erased, 0));
    const MediumReadBack::Medium other = MediumReadBack::Read(1);
    ASSERT_TRUE(other.Ok()) << other.error.toStdString();
    EXPECT_TRUE(other.bytes == untouched.bytes);
}

TEST(ControllerStartsTest, VolumeModeStartsNothingWhileAnotherWorkflowKindIsActive)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0) }, 1.0);
    StartsRig rig({ "--raid-skip", "--operating-mode=volume", "--auto-start-delay=1", "--erasure-standard=dod" });
    Controller& controller = rig.Make();
    rig.log.Connect(controller);
    // Set before Initialize, so that it is already in force when the first check is made.
    controller.SetActiveWorkflow("inventory");
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady()
            && rig.events.Count("StartOperation "
                                + QString::fromStdString(UuidOfPath(controller, MediumReadBack::DrivePath(0))))
            > 0;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        return TimersNamed(controller, "autoStartTimer") == 0;
    }));
    // Outlasts the delay of 1 second, so a start that was merely postponed would be seen.
    Spin(std::chrono::milliseconds(1500));
    EXPECT_TRUE(controller.GetDeviceOperationManager().GetActiveDeviceIds().empty());
    EXPECT_TRUE(controller.GetReportingOperations().empty());
    // Still 1: not even a job was created and dropped.
    EXPECT_EQ(controller.GetNextJobNumber(), 1);
}

namespace {

// The status and device count of a posted erasure answer, read back as XML.
std::pair<int, int> ErasureAnswer(const QString& text)
{
    QDomDocument document;
    if (!document.setContent(text))
        return { -1, -1 };
    const QDomElement envelope = document.documentElement().firstChildElement("corvane_message");
    const QDomElement service = envelope.firstChildElement("recipient").firstChildElement("service");
    if (service.firstChildElement("domain").text() != "ERASURE"
        || service.firstChildElement("method").text() != "CONTROL"
        || service.firstChildElement("action").text() != "start")
        return { -2, -2 };
    const QDomElement message = envelope.firstChildElement("message");
    return { message.firstChildElement("status").text().toInt(),
             message.firstChildElement("device_count").text().toInt() };
}

} // namespace

// The rows must run in this order because each starts from the state the one before it left: the
// workflow is set running and then idle again, and a re-imaging is started and then ended.
TEST(ControllerStartsTest, ConsoleErasureRequests)
{
    TestMachine machine;
    StorageDrives::Set(
        machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::AtaSsd, 1) }, 1.0);
    StartsRig rig({ "--raid-skip", "--erasure-standard=dod", "--tov-image-name=base" });
    Controller& controller = rig.Ready();
    std::vector<std::uint64_t> entities;
    std::vector<std::string> uuids;
    for (int number : { 0, 1 }) {
        const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(number));
        ASSERT_FALSE(uuid.empty());
        uuids.push_back(uuid);
        const auto entity = controller.GetDevices().at(uuid)->GetStorageDevice().EntityId;
        // Has to be positive: a row below uses 0 for an id that could not be read, and a negative
        // value would turn into a huge one in the cast.
        ASSERT_GT(entity, 0);
        entities.push_back(static_cast<std::uint64_t>(entity));
    }
    const Options& entityOptions = rig.options;

    // before prepares the state for a row and may be empty. count is the number of drives found,
    // which can be above zero though nothing starts; selects tells whether the drives are
    // announced as selected.
    struct Row {
        const char* name;
        std::vector<std::uint64_t> ids;
        std::function<void()> before;
        int status;
        int count;
        bool selects;
    };
    // One known and one unknown id give status 2 with a count of 1, and nothing is selected or
    // started: a request is carried out in full or not at all.
    const std::vector<Row> rows {
        { "one unknown entity", { entities[0], 99999 }, {}, 2, 1, false },
        { "unreadable id", { 0 }, {}, 2, 0, false },
        { "main workflow running",
          { entities[0] },
          [&] {
              controller.GetMainWorkflow()->SetState(Workflows::MainWorkflow::Running);
          },
          3,
          0,
          false },
        { "busy computer",
          { entities[0], entities[1] },
          [&] {
              // Undoes the previous row, or this request would be answered with 3 again instead of
              // 1.
              controller.GetMainWorkflow()->SetState(Workflows::MainWorkflow::Idle);
              // Taken before the re-imaging starts, so that the wait below can recognise its
              // report as the one that was added.
              const auto reports = controller.GetReportingOperations().size();
              controller.OnStartReimaging(rig.options);
              // The computer is busy before the re-imaging's report is stored: wait for both,
              // so that report is not counted as the erasure request's.
              ASSERT_TRUE(WaitUntil([&] {
                  return controller.IsComputerBusy() && controller.GetReportingOperations().size() == reports + 1;
              }));
          },
          1,
          2,
          true },
        { "all found",
          { entities[1], entities[0] },
          [&] {
              // Lets the re-imaging of the previous row finish; until the computer is free, this
              // row would get status 1 as well.
              rig.reimage->End(2);
              ASSERT_TRUE(WaitUntil([&] {
                  return !controller.IsComputerBusy();
              }));
          },
          0,
          2,
          true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before)
            row.before();
        // The counts are taken after before() has run, so that whatever it caused is not put down
        // to the request.
        const auto selectedBefore = rig.log.With([](StartLog& l) {
            return l.selected.size();
        });
        const int answered = rig.worker.SessionMessages().size();
        const auto reportsBefore = controller.GetReportingOperations().size();
        // The map sorts by id, so the order within a row is lost: the last row lists the second
        // drive first and still arrives in ascending order.
        QMap<std::uint64_t, Options> request;
        for (std::uint64_t id : row.ids)
            request.insert(id, entityOptions);
        controller.onErasureRequested(request);
        ASSERT_TRUE(WaitUntil([&] {
            // Exactly one answer is expected for each request, refused or accepted.
            return rig.worker.SessionMessages().size() == answered + 1;
        }));
        EXPECT_EQ(ErasureAnswer(rig.worker.SessionMessages().back()), std::make_pair(row.status, row.count));
        rig.log.With([&](StartLog& l) {
            ASSERT_EQ(l.selected.size(), selectedBefore + (row.selects ? 1 : 0));
            if (row.selects) {
                EXPECT_EQ(l.selected.back().first, OperationType::Wipe);
                // Entity order: ascending ids.
                std::vector<device_key_t> expected;
                // Collects the requested drives by drive number and then turns them round if the
                // first has the higher id. With ids 5 and 3, for instance, the second drive must
                // come first.
                for (std::size_t i = 0; i < uuids.size(); ++i) {
                    if (std::find(row.ids.begin(), row.ids.end(), entities[i]) != row.ids.end())
                        expected.push_back(uuids[i]);
                }
                if (entities[0] > entities[1])
                    std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(l.selected.back().second, expected);
            }
        });
        const bool started = row.status == 0;
        // Only an accepted request stores a report. The busy row selects its drives and still adds
        // none.
        EXPECT_EQ(controller.GetReportingOperations().size(), reportsBefore + (started ? 1 : 0));
    }
    // The accepted request erases both drives.
    EXPECT_TRUE(controller.GetDeviceOperationManager().HasOperation(uuids[0]));
    EXPECT_TRUE(controller.GetDeviceOperationManager().HasOperation(uuids[1]));
    // Cancels both erasures instead of waiting for them to complete, then waits until no drive is
    // active, so that the test does not end with work in progress.
    controller.OnCancelAllDeviceOperations({});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return controller.GetDeviceOperationManager().GetActiveDeviceIds().empty();
        },
        std::chrono::seconds(120)));
}

// Builds messages directly, without a controller, and checks the frame around them as well as the
// order of the entries in an actions message.
TEST(ControllerStartsTest, SessionMessageFrame)
{
    const QString text = SessionMessages::CreateErasureStartMessage(QString(), 2, 1);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), "root");
    EXPECT_EQ(root.attribute("xmlns"), SessionMessages::kNamespace);
    const QDomElement envelope = root.firstChildElement("corvane_message");
    EXPECT_EQ(envelope.attribute("protocol_version"), "1");
    const QDomElement identity = envelope.firstChildElement("sender").firstChildElement("identity");
    EXPECT_EQ(identity.firstChildElement("product").text(), "Corvane Quillmere");
    EXPECT_FALSE(envelope.firstChildElement("sender").firstChildElement("address").text().isEmpty());
    // An empty console address is written as loopback.
    EXPECT_EQ(envelope.firstChildElement("recipient").firstChildElement("address").text(), "127.0.0.1");
    // Checked on the raw text, because indentation can no longer be seen reliably once the
    // document has been parsed.
    EXPECT_TRUE(text.contains("\n\t<corvane_message"));

    // Given as 7 and then 3, but the map iterates by key, so entity 3 is written first. The flags
    // appear as numbers: false as "0", true as "1".
    QMap<std::uint64_t, bool> found { { 7, true }, { 3, false } };
    QDomDocument actions;
    ASSERT_TRUE(actions.setContent(SessionMessages::CreateActionsMessage("https://console", "pause", found)));
    const QDomElement body
        = actions.documentElement().firstChildElement("corvane_message").firstChildElement("message");
    const QDomElement first = body.firstChildElement("actions").firstChildElement("action");
    EXPECT_EQ(first.firstChildElement("entity_id").text(), "3");
    EXPECT_EQ(first.firstChildElement("status").text(), "0");
    EXPECT_EQ(first.nextSiblingElement("action").firstChildElement("entity_id").text(), "7");
    EXPECT_EQ(first.nextSiblingElement("action").firstChildElement("status").text(), "1");
}
