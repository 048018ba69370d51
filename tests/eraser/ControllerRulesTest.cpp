/*
 * Drives a real Controller through whole user actions and checks the rules it keeps, for erasure
 * starts, TPM clears, console actions, inventories, user fields, clock changes and hardware test
 * sessions. Each test sets up a TestMachine, builds a ControllerRig on it from command line
 * tokens, adjusts the rig's options or services if needed, and then takes the controller from
 * rig.Make(). Results come back as return values, Qt signals, machine events or entries queued in
 * the recording session worker. Starts run off the main thread or are waited for with WaitUntil,
 * so values that slots record from other threads are guarded by a mutex or are atomic. TwoDrives
 * bundles this setup, and the cleanup after it, for the tests that look at erasures still in
 * progress.
 */
#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "support/controller/ControllerRig.h"
#include "common/Hardware/Tpm.h"
#include "common/Utils/String.h"
#include "support/DriveClaimHolder.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace {

using EraserTestSupport::Named;
using EraserTestSupport::OffMainThread;
using EraserTestSupport::UuidOfPath;

using Common::DataStructs::StorageDevice;
using EraseTestDrives::Kind;
using Request = std::vector<std::pair<StorageDevice, std::optional<Options>>>;

// A TPM that answers from a script and counts how often one was made.
struct TpmScript {
    // The first three members are filled by position in the tests, as in { true, false, true } for
    // present, clears, requests. Reordering them would silently change the meaning of those
    // scripts.
    bool present = true;
    bool clears = false;
    bool requests = false;
    // Copies of a script share this counter, so the copy held by a factory lambda counts for the
    // test's own row. Scripts built from three values leave it to this initializer and so get a
    // fresh counter each.
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
};

class ScriptedTpm : public Common::Hardware::Tpm {
public:
    explicit ScriptedTpm(TpmScript script)
        : script_(std::move(script))
    {
    }
    // The overrides only replay the script. Nothing is remembered between calls, so a TPM that has
    // been "cleared" still reports itself as present.
    bool IsPresent() override { return script_.present; }
    bool Clear() override { return script_.clears; }
    bool RequestPhysicalPresenceClear() override { return script_.requests; }

private:
    TpmScript script_;
};

} // namespace

// Applies the TPM action on the first start and expects the second start to report the same state
// without making another TPM. Both starts must therefore run on one controller.
TEST(ControllerRulesTest, TpmActionIsAppliedOnceAndMarksEveryLaterJob)
{
    struct Row {
        const char* name;
        const char* action;
        TpmScript tpm;
        // The value expected in the job's TpmAction: 1 without a TPM, 2 when no clear was asked
        // for, 3 when both ways failed, 4 when the clear waits for the next start, 5 when it was
        // done at once.
        std::int32_t state;
    };
    // Clear() decides first and RequestPhysicalPresenceClear() is the fallback: { true, false,
    // true } fails the first, passes the second and gives 4, while { true, true, false } gives 5.
    // The capitals in the last row show that the action's case does not matter.
    const Row rows[] = {
        { "no TPM", "unverified-clear", { false, true, true }, 1 },
        { "no clear asked", "none", { true, true, true }, 2 },
        { "both ways fail", "unverified-clear", { true, false, false }, 3 },
        { "cleared at the next start", "unverified-clear", { true, false, true }, 4 },
        { "cleared at once", "VERIFIED-CLEAR", { true, true, false }, 5 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray {}, 1.0);
        ControllerRig rig({ "--raid-skip", "--erasure-standard=dod", std::string("--tpm-action=") + row.action });
        const TpmScript script = row.tpm;
        // The factory is replaced before rig.Make(), so the controller works with the scripted TPM
        // from its first start. The lambda keeps its own copy of the script, and the increment
        // still reaches the row's counter through the shared pointer.
        rig.services.makeTpm = [script](const std::string&) {
            ++*script.made;
            return std::make_unique<ScriptedTpm>(script);
        };
        Controller& controller = rig.Make();
        for (int start = 0; start < 2; ++start) {
            const auto reporting = OffMainThread([&] {
                return controller.StartErasure({}, false);
            });
            // A start with no drives still forms one job, which lets this test read the TPM state
            // without running an erasure.
            ASSERT_EQ(reporting.report.Jobs.size(), 1u);
            EXPECT_EQ(reporting.report.Jobs.front()->TpmAction, row.state);
        }
        // Holds for every row, so a TPM is made once even when the action is "none" or none is
        // present, and the second start makes no other.
        EXPECT_EQ(*script.made, 1);
    }
}

// A verified clear that can only be requested needs a restart, so StartErasure stays blocked
// instead of returning a job. With "unverified-clear" the same TPM answers let the start go on and
// yield state 4.
TEST(ControllerRulesTest, ARestartForTheTpmClearStartsNoErasureAndEndsWithShutdown)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray {}, 1.0);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=dod", "--tpm-action=verified-clear" });
    rig.services.makeTpm = [](const std::string&) {
        return std::make_unique<ScriptedTpm>(TpmScript { true, false, true });
    };
    Controller& controller = rig.Make();
    // The start runs in its own thread because it does not return until Shutdown is called, and
    // this thread has to make that call.
    auto waiting = std::async(std::launch::async, [&] {
        return controller.StartErasure({}, false);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return machine.Events().join('\n').contains("restart");
    }));
    // The restart event alone does not prove that the start is waiting. A timeout after 1.5 more
    // seconds shows that the call is still blocked once the restart was asked for.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    controller.Shutdown();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto reporting = waiting.get();
    // The abandoned start returns an empty operation, recognisable by its empty uuid, and the next
    // job number stays at 1 because no job was formed.
    EXPECT_TRUE(reporting.uuid.empty());
    EXPECT_EQ(controller.GetNextJobNumber(), 1);
}

TEST(ControllerRulesTest, PendingWorkIsAddedToTheGivenCounts)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray {}, 1.0);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=dod", "--report-directory=/reports" });
    Controller& controller = rig.Make();
    // A report that has not been saved yet, with an output configured.
    controller.CreateInventoryOperation(rig.options, false, false);
    // Starting at 5 instead of 0 tells adding from assigning: one unsaved report must give 6,
    // where an overwritten count would give 1.
    int reports = 5;
    int operations = 0;
    bool failed = false;
    controller.OnCheckPendingReportsAndOperations(reports, operations, failed);
    EXPECT_EQ(reports, 6);
    EXPECT_EQ(operations, 0);
    // A running testing session counts as an operation.
    controller.NotifyTestingSessionStarted("session", rig.options);
    // Only reports is reset. operations is still 0 from the check above, so the 1 expected below
    // comes from the testing session alone.
    reports = 0;
    controller.OnCheckPendingReportsAndOperations(reports, operations, failed);
    EXPECT_EQ(operations, 1);
}

// Checks the code that --auto-exit ends with: 2 when there was no drive to erase, 0 when nothing
// failed and 1 when an operation failed. A cancelled erasure counts as failed.
TEST(ControllerRulesTest, AutomaticExitCodes)
{
    struct Row {
        const char* name;
        bool drive;
        bool cancel;
        int code;
    };
    const Row rows[] = {
        { "no erasable drive", false, false, 2 },
        { "one erasable drive, nothing failed", true, false, 0 },
        { "a failed operation", true, true, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        StorageDrives::Set(machine, row.drive ? QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0) } : QJsonArray {},
                           1.0);
        ControllerRig rig({ "--raid-skip", "--erasure-standard=dod", "--auto-exit" });
        Controller& controller = rig.Make();
        // All codes are collected instead of just the last one, so that a second exit request
        // would show up in the final comparison.
        std::vector<int> exits;
        QObject::connect(&controller, &Controller::ExitRequested, [&](int code) {
            exits.push_back(code);
        });
        // The row without a drive needs nothing beyond this call: once the controller is ready it
        // asks for the exit by itself. The rows with a drive must first start something.
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        if (row.drive) {
            const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(0));
            ASSERT_FALSE(uuid.empty());
            if (row.cancel) {
                controller.OnStartErasure({ { Named(uuid), std::nullopt } });
                // Cancelling before the operation is registered would find nothing to cancel and
                // leave no failed operation behind, so the test waits for it to appear under the
                // drive's uuid.
                ASSERT_TRUE(WaitUntil([&] {
                    return controller.GetDeviceOperationManager().HasOperation(uuid);
                }));
                controller.OnCancelAllDeviceOperations({});
            } else {
                // An erasure start that selects no drive still hands its report on, which
                // arms the automatic exit.
                controller.OnStartErasure({ { Named("NOT-A-DRIVE"), std::nullopt } });
            }
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !exits.empty();
            },
            std::chrono::seconds(60)));
        // One exit only: the check that asked for it does not run again.
        const auto* timer = controller.findChild<QTimer*>(QStringLiteral("autoExitTimer"));
        // The timer is found by its object name, so renaming "autoExitTimer" in the controller
        // makes this check fail even if the exit itself still works.
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(timer->isActive());
        Spin(std::chrono::milliseconds(100));
        // Compares the whole list after 100 ms of further running: exactly one request, with the
        // row's code.
        EXPECT_EQ(exits, std::vector<int> { row.code });
    }
}

namespace {

// A device operation that runs until it is cancelled and remembers by whom.
class WaitingOperation : public IDeviceOperation {
public:
    // The source is shared with the test because the operation itself is handed over to the
    // operation manager. The test can then read who cancelled it without touching the operation
    // again.
    explicit WaitingOperation(std::shared_ptr<std::atomic<int>> source)
        : source_(std::move(source))
    {
    }
    // Polls the flag every 5 ms, so it returns shortly after Cancel and not before. An operation
    // that is never cancelled would keep its thread running.
    void Run() override
    {
        while (!cancelled_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The source is written before the flag is raised, so it is already in place when Run sees the
    // flag and returns. The result is the previous flag: false for the first call, true for a
    // repeated one.
    bool Cancel(CancelSource source) override
    {
        *source_ = static_cast<int>(source);
        return cancelled_.exchange(true);
    }
    bool IsCancelled() const override { return cancelled_; }
    Common::DataStructs::WipeProgress GetProgress() override { return {}; }
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    std::atomic<bool> cancelled_ { false };
    std::shared_ptr<std::atomic<int>> source_;
};

} // namespace

TEST(ControllerRulesTest, ConsoleOperationActions)
{
    using Statuses = std::vector<std::pair<std::uint64_t, QString>>;
    // One console request and everything it may cause: the answer sent back and the drives whose
    // operations end. Drives are given by number because entity ids are only known once the
    // controller has listed them.
    struct Row {
        const char* name;
        QString action;
        // Entity ids by drive (0, 1) or unknown (-1), with the value the console sent.
        std::vector<std::pair<int, bool>> request;
        // The answer's entity statuses by drive or unknown; none when no answer is sent.
        std::optional<std::vector<std::pair<int, QString>>> answer;
        // Drives whose operation was cancelled (by the user) afterwards.
        std::set<int> cancelled;
    };
    // A known drive is answered with "1" whatever value was sent, while an unknown id gets its own
    // value back: { -1, true } gives "1" and { -1, false } gives "0". A cancel with no ids at all
    // cancels both drives and is answered with an empty list, but one that names only unknown ids
    // cancels nothing.
    const std::vector<Row> rows {
        { "pause a known drive", "pause", { { 0, false } }, std::vector<std::pair<int, QString>> { { 0, "1" } }, {} },
        { "resume a known drive", "resume", { { 1, false } }, std::vector<std::pair<int, QString>> { { 1, "1" } }, {} },
        { "stop is not an action", "stop", { { 0, false } }, std::nullopt, {} },
        { "cancel only unknown ids",
          "cancel",
          { { -1, true } },
          std::vector<std::pair<int, QString>> { { -1, "1" } },
          {} },
        { "cancel a known drive",
          "cancel",
          { { 0, false }, { -1, false } },
          std::vector<std::pair<int, QString>> { { 0, "1" }, { -1, "0" } },
          { 0 } },
        { "cancel with an empty request", "cancel", {}, std::vector<std::pair<int, QString>> {}, { 0, 1 } },
        // Consoles may write the action in any case; the answer repeats it as sent.
        { "Cancel in mixed case",
          "Cancel",
          { { 1, false } },
          std::vector<std::pair<int, QString>> { { 1, "1" } },
          { 1 } },
        { "PAUSE in capitals", "PAUSE", { { 0, false } }, std::vector<std::pair<int, QString>> { { 0, "1" } }, {} },
    };
    // Stands for an entity the controller does not know, so it must differ from the ids of both
    // drives.
    const std::uint64_t unknown = 99999;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        StorageDrives::Set(
            machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::AtaSsd, 1) },
            1.0);
        ControllerRig rig({ "--raid-skip", "--erasure-standard=dod" });
        Controller& controller = rig.Make();
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        // Both vectors are indexed by drive number, so the loop below has to visit drive 0 before
        // drive 1.
        std::vector<std::uint64_t> entities;
        std::vector<std::shared_ptr<std::atomic<int>>> sources;
        for (int number : { 0, 1 }) {
            const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(number));
            ASSERT_FALSE(uuid.empty());
            entities.push_back(
                static_cast<std::uint64_t>(controller.GetDevices().at(uuid)->GetStorageDevice().EntityId));
            // 0 means not cancelled. Each operation gets its own value, so the test can tell which
            // of the two drives was cancelled.
            sources.push_back(std::make_shared<std::atomic<int>>(0));
            // The waiting operation takes the place of a real erasure: it stays registered for the
            // drive until it is cancelled, so an action finds both drives busy however long the
            // test takes.
            ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(
                uuid, std::make_unique<WaitingOperation>(sources.back()), true));
        }
        // Turns a row's drive number into the id used in the request and in the expected answer;
        // any negative number becomes the unknown id.
        auto entity = [&](int drive) {
            return drive < 0 ? unknown : entities[drive];
        };
        // A QMap is ordered by key, so the request reaches the controller in ascending entity id
        // order, whatever order the row lists.
        QMap<std::uint64_t, bool> request;
        for (const auto& [drive, value] : row.request)
            request.insert(entity(drive), value);

        // Capturing starts before the request is made, so the message about an unsupported action
        // cannot be missed.
        LogCapture capture;
        controller.onOperationActionRequested(row.action, request);
        if (!row.answer) {
            ASSERT_TRUE(capture.WaitFor("Unsupported operation action requested: stop", 1, std::chrono::seconds(10)));
            // That no answer is sent can only be seen by giving one time to arrive, so the test
            // waits a little after the log line before it looks.
            Spin(std::chrono::milliseconds(300));
            EXPECT_TRUE(rig.worker.SessionMessages().isEmpty());
        } else {
            // Exactly one message is expected. Two that arrive together would let this wait run
            // out and fail.
            ASSERT_TRUE(WaitUntil([&] {
                return rig.worker.SessionMessages().size() == 1;
            }));
            QDomDocument document;
            ASSERT_TRUE(document.setContent(rig.worker.SessionMessages().front()));
            const QDomElement envelope = document.documentElement().firstChildElement("corvane_message");
            // The answer carries the action as the console wrote it, so "Cancel" must come back as
            // "Cancel" although it is acted on like "cancel".
            EXPECT_EQ(
                envelope.firstChildElement("recipient").firstChildElement("service").firstChildElement("action").text(),
                row.action);
            Statuses listed;
            // Walks the action elements in document order. With an empty list the first element is
            // null, the loop does not run, and listed stays empty as the empty cancel request
            // expects.
            for (QDomElement action
                 = envelope.firstChildElement("message").firstChildElement("actions").firstChildElement("action");
                 !action.isNull(); action = action.nextSiblingElement("action")) {
                listed.emplace_back(action.firstChildElement("entity_id").text().toULongLong(),
                                    action.firstChildElement("status").text());
            }
            Statuses expected;
            for (const auto& [drive, status] : *row.answer)
                expected.emplace_back(entity(drive), status);
            // Only the expected list is sorted. The answer is compared as it was sent, so its
            // entities must come in ascending id order.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected);
        }
        // Gives a wrongly cancelled operation time to record its source before the check that it
        // was left alone.
        Spin(std::chrono::milliseconds(200));
        for (int drive : { 0, 1 }) {
            EXPECT_EQ(*sources[drive], row.cancelled.count(drive) ? static_cast<int>(CancelSource::User) : 0) << drive;
        }
        // Ends the operations that a row left running, since their Run would otherwise loop on. It
        // must come after the check of the sources, because this cancel writes to them too.
        controller.OnCancelAllDeviceOperations({});
    }
}

TEST(ControllerRulesTest, ReportingDestinationTestOfAPortalAnswersAnEmptyList)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    // Stores the size of each list, not the lists: { 0 } means one answer with no entries, which
    // differs from an empty vector, where no answer came at all.
    std::vector<std::size_t> results;
    QObject::connect(&controller, &Controller::ReportingDestinationTestFinished,
                     [&](Common::DataStructs::StatusMessageList list) {
                         results.push_back(list.size());
                     });
    Reporting::ReportingCredentials portal;
    portal.type = 8;
    controller.OnTestReportingDestination(portal);
    ASSERT_TRUE(WaitUntil([&] {
        return !results.empty();
    }));
    EXPECT_EQ(results, std::vector<std::size_t> { 0 });
}

namespace {

// Converts a standard's command line name, such as "dod", to its key, the form in which an
// operation's PatternId holds it.
QString Key(const char* standard)
{
    return Common::ErasureStandard::FromString(standard).GetKey();
}

// Counts the queued statistics with the given action. Tests use it to tell "queued once" from
// "queued at every start", so it counts entries and does not stop at the first match.
int Statistics(const RecordingSessionWorker& worker, const QString& action)
{
    int count = 0;
    for (const auto& message : worker.GetQueuedStatistics())
        count += message.action == action ? 1 : 0;
    return count;
}

// Two drives (an SSD as drive 0, an HDD as drive 1), ready, with a slow medium so a
// started erasure is still running when the test looks at it.
struct TwoDrives {
    // The rig is built in the initializer list, but the drives are set in the body, ahead of
    // Make() and Initialize(), so they are in place before the controller looks for drives. The
    // checks are EXPECT and not ASSERT because ASSERT returns from the function, which a
    // constructor does not allow.
    explicit TwoDrives(const std::vector<std::string>& tokens)
        : rig(tokens)
    {
        StorageDrives::Set(
            machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::AtaHdd, 1) },
            1.0);
        Controller& c = rig.Make();
        c.Initialize();
        EXPECT_TRUE(WaitUntil([&] {
            return c.IsReady();
        }));
        ssd = UuidOfPath(c, MediumReadBack::DrivePath(0));
        hdd = UuidOfPath(c, MediumReadBack::DrivePath(1));
        EXPECT_FALSE(ssd.empty());
        EXPECT_FALSE(hdd.empty());
    }
    // Cancels what a test left running and waits up to two minutes until no drive has an active
    // operation. Only then are the members destroyed, so erasures do not run on while the
    // controller and machine under them go away.
    ~TwoDrives()
    {
        Controller& c = *rig.controller;
        c.OnCancelAllDeviceOperations({});
        WaitUntil(
            [&] {
                return c.GetDeviceOperationManager().GetActiveDeviceIds().empty();
            },
            std::chrono::seconds(120));
    }
    // Starts off the main thread and returns the finished start, so a test can inspect its jobs
    // while the erasures themselves still run.
    Reporting::ReportingOperation Start(const Request& request)
    {
        return OffMainThread([&] {
            return rig.controller->StartErasure(request, false);
        });
    }
    // The pattern of each job's operations, in job order.
    static std::vector<std::vector<std::string>> Patterns(const Reporting::ReportingOperation& reporting)
    {
        // A job without operations still adds an empty inner list, so the outer size is the number
        // of jobs. One job with two drives gives { { dod, dod } }, two jobs with one drive each
        // give { { dod }, { dod } }.
        std::vector<std::vector<std::string>> jobs;
        for (const auto& job : reporting.report.Jobs) {
            jobs.emplace_back();
            for (const auto& operation : job->Operations)
                jobs.back().push_back(operation->WipeOperation->PatternId);
        }
        return jobs;
    }

    // The machine is declared before the rig, so it exists when the rig is built and is destroyed
    // after it. Swapping the two would reverse both.
    TestMachine machine;
    ControllerRig rig;
    std::string ssd;
    std::string hdd;
};

} // namespace

// The jobs one start forms: one asset job, or a job per drive in ascending uuid order.
TEST(ControllerRulesTest, JobFormOfAnErasureStart)
{
    const std::string dod = Key("dod").toStdString();
    {
        SCOPED_TRACE("asset job");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod" });
        const auto reporting
            = drives.Start({ { Named(drives.ssd), std::nullopt }, { Named(drives.hdd), std::nullopt } });
        ASSERT_EQ(reporting.report.Jobs.size(), 1u);
        // Job numbers start at 1, and the whole asset job uses a single one however many drives it
        // holds, so the next number below is 2.
        EXPECT_EQ(reporting.report.Jobs.front()->Number, 1);
        EXPECT_EQ(reporting.report.Jobs.front()->Action, 1);
        EXPECT_EQ(TwoDrives::Patterns(reporting), (std::vector<std::vector<std::string>> { { dod, dod } }));
        EXPECT_EQ(drives.rig.controller->GetNextJobNumber(), 2);
        EXPECT_EQ(Statistics(drives.rig.worker, "device_specific_configuration"), 0);
    }
    {
        SCOPED_TRACE("a job per drive");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod", "--enable-job-per-drive" });
        // The request lists the HDD first here and the SSD first in the asset case, because the
        // order of the request must not decide the order of the jobs.
        const auto reporting
            = drives.Start({ { Named(drives.hdd), std::nullopt }, { Named(drives.ssd), std::nullopt } });
        ASSERT_EQ(reporting.report.Jobs.size(), 2u);
        // Ascending uuid order, consecutive numbers, named after each drive.
        const auto devices = drives.rig.controller->GetDevices();
        // Uuids are compared as plain strings. Which drive comes first depends on its uuid and not
        // on its drive number, so the test works the order out instead of assuming that the SSD
        // leads.
        const std::string first = std::min(drives.ssd, drives.hdd);
        const std::string second = std::max(drives.ssd, drives.hdd);
        for (int i = 0; i < 2; ++i) {
            const auto& record = devices.at(i == 0 ? first : second)->GetStorageDevice();
            const auto& job = reporting.report.Jobs[i];
            EXPECT_EQ(job->Number, i + 1);
            // The name has the form "Manufacturer Model, Serial (size)", with the size as
            // FormatByteSize writes it. The parts come from the device record, so the check also
            // ties each job to its own drive.
            EXPECT_EQ(job->Name,
                      record.Manufacturer + " " + record.Model + ", " + record.Serial + " ("
                          + Common::Utils::String::FormatByteSize(record.Size) + ")");
            ASSERT_EQ(job->Operations.size(), 1u);
            EXPECT_EQ(job->Operations.front()->WipeOperation->StorageDeviceUUID, i == 0 ? first : second);
        }
        EXPECT_EQ(drives.rig.controller->GetNextJobNumber(), 3);
    }
}

// A drive's own options: valid ones force a job per drive; an invalid standard leaves the
// drive out of the start.
TEST(ControllerRulesTest, DeviceOptionsOfAnErasureStart)
{
    const std::string dod = Key("dod").toStdString();
    const std::string hmg = Key("hmg_lower").toStdString();
    {
        SCOPED_TRACE("device options force a job per drive");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod" });
        // Copies the rig's options and changes only the standard, so the drive's own options
        // differ from the common ones in that one setting.
        Options own = drives.rig.options;
        own.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("hmg_lower"));
        // The same request is started twice on one controller while the first erasures still run.
        // This shows both that busy drives are left out and that the statistic is not queued
        // again.
        for (int start = 0; start < 2; ++start) {
            const auto reporting = drives.Start({ { Named(drives.ssd), own }, { Named(drives.hdd), std::nullopt } });
            // The second start finds both drives busy: no job, no number used.
            ASSERT_EQ(reporting.report.Jobs.size(), start == 0 ? 2u : 0u);
            // 3 after both starts: the first used numbers 1 and 2, the second formed no job and
            // left the counter alone.
            EXPECT_EQ(drives.rig.controller->GetNextJobNumber(), 3);
            if (start == 0) {
                for (const auto& job : reporting.report.Jobs) {
                    const auto& wipe = *job->Operations.front()->WipeOperation;
                    // The SSD follows its own options and the HDD the common ones. The operation's
                    // uuid picks the expected pattern, because the job order depends on the uuids.
                    EXPECT_EQ(wipe.PatternId, wipe.StorageDeviceUUID == drives.ssd ? hmg : dod);
                }
            }
        }
        // Queued once over both starts.
        EXPECT_EQ(Statistics(drives.rig.worker, "device_specific_configuration"), 1);
    }
    {
        SCOPED_TRACE("invalid standard");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod", "--enable-job-per-drive" });
        // Default constructed options carry no valid standard, and the controller does not fall
        // back to the common "dod" for this drive.
        const auto reporting = drives.Start({ { Named(drives.ssd), Options {} }, { Named(drives.hdd), std::nullopt } });
        ASSERT_EQ(reporting.report.Jobs.size(), 1u);
        // The skipped drive uses up no number: the HDD's job is number 1 even if the SSD's uuid
        // sorts first.
        EXPECT_EQ(reporting.report.Jobs.front()->Number, 1);
        EXPECT_EQ(reporting.report.Jobs.front()->Operations.front()->WipeOperation->StorageDeviceUUID, drives.hdd);
        EXPECT_EQ(drives.rig.controller->GetNextJobNumber(), 2);
        EXPECT_FALSE(drives.rig.controller->GetDeviceOperationManager().HasOperation(drives.ssd));
    }
}

// The standard of each drive: its own options in zkp mode, else the one of its medium.
TEST(ControllerRulesTest, StandardOfAnErasureStart)
{
    const std::string dod = Key("dod").toStdString();
    const std::string hmg = Key("hmg_lower").toStdString();
    {
        SCOPED_TRACE("zkp");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod", "--operating-mode=zkp" });
        Options own = drives.rig.options;
        own.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("hmg_lower"));
        const auto reporting = drives.Start({ { Named(drives.ssd), own } });
        EXPECT_EQ(TwoDrives::Patterns(reporting), (std::vector<std::vector<std::string>> { { hmg } }));
        // In this mode a drive's own options are applied but not counted as a device specific
        // configuration. Outside it, the same kind of request queues that statistic once.
        EXPECT_EQ(Statistics(drives.rig.worker, "device_specific_configuration"), 0);
    }
    {
        SCOPED_TRACE("media-specific standard");
        TwoDrives drives({ "--raid-skip", "--erasure-standard=dod", "--erasure-standard-ssd=hmg_lower" });
        const auto reporting
            = drives.Start({ { Named(drives.ssd), std::nullopt }, { Named(drives.hdd), std::nullopt } });
        // A standard chosen by medium does not split the start. Both drives stay in one asset job
        // although their patterns differ, unlike a drive's own options, which force a job per
        // drive.
        ASSERT_EQ(reporting.report.Jobs.size(), 1u);
        for (const auto& operation : reporting.report.Jobs.front()->Operations) {
            const auto& wipe = *operation->WipeOperation;
            EXPECT_EQ(wipe.PatternId, wipe.StorageDeviceUUID == drives.ssd ? hmg : dod);
        }
    }
}

// An inventory forms a job like an erasure does and takes a job number, but with no output
// configured it is only kept in the controller and does not count as a pending report.
TEST(ControllerRulesTest, InventoryOperationIsStoredButNotPending)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    int completed = 0;
    // A connection without a receiver object is direct, so the counter is raised while the signal
    // is being emitted. The test reads it right after the call with no wait, so InventoryCompleted
    // must have been emitted by then.
    QObject::connect(&controller, &Controller::InventoryCompleted, [&] {
        ++completed;
    });
    const auto reporting = controller.CreateInventoryOperation(rig.options, true, false);
    ASSERT_EQ(reporting.report.Jobs.size(), 1u);
    // Inventory jobs carry action 4, where erasure jobs carry 1 and hardware test jobs 6.
    EXPECT_EQ(reporting.report.Jobs.front()->Action, 4);
    EXPECT_EQ(reporting.report.Jobs.front()->TpmAction, 1);
    EXPECT_EQ(reporting.report.Jobs.front()->Number, 1);
    EXPECT_EQ(controller.GetNextJobNumber(), 2);
    EXPECT_EQ(completed, 1);
    // The operation is stored under the uuid that the call returned, which is the key later steps
    // use to find it.
    EXPECT_EQ(controller.GetReportingOperations().count(reporting.uuid), 1u);
    EXPECT_EQ(controller.PendingReportCount(), 0);
}

// A drive that was frozen when it was found may need the machine to sleep once. The three modes
// decide whether the user is asked and whether the machine is suspended, and a second start must
// not repeat the question.
TEST(ControllerRulesTest, SleepCycleForAFrozenDriveOncePerRun)
{
    struct Row {
        const char* name;
        std::vector<std::string> tokens;
        // What the user would answer. In the "skipped" row it is true on purpose: if that mode
        // asked after all, the machine would be suspended and the row would fail twice.
        bool answer;
        int prompts;
        bool suspended;
    };
    const Row rows[] = {
        { "asked and declined", { "--device-sleep-mode=prompt", "--sleep-seconds=10" }, false, 1, false },
        { "automatic", { "--device-sleep-mode=auto", "--sleep-seconds=10" }, false, 0, true },
        { "skipped", { "--device-sleep-mode=skip", "--sleep-seconds=10" }, true, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        // QJsonObject values are copies, so changing the nested "security" object has no effect on
        // the drive by itself. The changed object has to be put back level by level, from the
        // innermost outwards.
        QJsonObject frozen = EraseTestDrives::Entry(Kind::AtaSsd, 0);
        QJsonObject capabilities = frozen.value("capabilities").toObject();
        QJsonObject security = capabilities.value("security").toObject();
        security.insert("frozen", true);
        capabilities.insert("security", security);
        frozen.insert("capabilities", capabilities);
        StorageDrives::Set(machine, QJsonArray { frozen }, 1.0);
        std::vector<std::string> tokens { "--raid-skip", "--erasure-standard=dod" };
        tokens.insert(tokens.end(), row.tokens.begin(), row.tokens.end());
        ControllerRig rig(tokens);
        Controller& controller = rig.Make();
        // Atomic because the slot runs in the thread that emits the signal, which for a start made
        // by OffMainThread is not the main one.
        std::atomic<int> prompts { 0 };
        // The answer travels back through the bool reference, so the slot has to finish before the
        // emit returns. The direct connection ensures this; a queued one could not hand the answer
        // back.
        QObject::connect(
            &controller, &Controller::PromptSleep, &controller,
            [&](bool& accepted) {
                ++prompts;
                accepted = row.answer;
            },
            Qt::DirectConnection);
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(0));
        ASSERT_FALSE(uuid.empty());
        // Without this precondition the rows that expect no prompt and no sleep would pass for a
        // drive that was never frozen.
        ASSERT_TRUE(controller.GetDevices().at(uuid)->GetStorageDevice().SecurityFrozenOnCreate);
        // With the prompt declined on the first start, the second must go on without asking again:
        // one prompt over two starts.
        for (int start = 0; start < 2; ++start) {
            OffMainThread([&] {
                return controller.StartErasure({ { Named(uuid), std::nullopt } }, false);
            });
        }
        EXPECT_EQ(prompts, row.prompts);
        const QString events = machine.Events().join('\n');
        EXPECT_EQ(events.contains("suspend"), row.suspended) << events.toStdString();
        controller.OnCancelAllDeviceOperations({});
        // The operations must be gone before this row's controller, rig and machine are destroyed
        // at the end of the loop body.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return controller.GetDeviceOperationManager().GetActiveDeviceIds().empty();
            },
            std::chrono::seconds(120)));
    }
}

// Follows two user fields from the options through the prompt into the job and on to the session
// worker. With prompting off, the preset values must take the same path unchanged.
TEST(ControllerRulesTest, UserFieldAnswersReachTheJobAndTheSessionWorker)
{
    for (const bool prompting : { true, false }) {
        SCOPED_TRACE(prompting ? "prompted" : "prompting off");
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray {}, 1.0);
        std::vector<std::string> tokens { "--raid-skip", "--erasure-standard=dod" };
        if (!prompting)
            tokens.push_back("--disable-user-field-prompting");
        ControllerRig rig(tokens);
        Common::DataStructs::UserField asset;
        asset.Index = 1;
        asset.Name = "Asset tag";
        asset.Value = "preset";
        // Copied from the first field, then given its own index, name and value. Only this one is
        // locked, so it must neither be offered in the prompt nor change.
        Common::DataStructs::UserField site = asset;
        site.Index = 2;
        site.Name = "Site";
        site.Value = "Depot";
        site.Locked = true;
        // The fields go into the rig's options before Make(), so the controller has them from the
        // beginning.
        rig.options.SetUserFields({ asset, site });
        Controller& controller = rig.Make();
        std::vector<std::size_t> asked;
        // The input is a shared pointer, so the slot edits the very object the controller passed.
        // Being direct, the connection completes those edits before the emit returns and the
        // controller reads them.
        QObject::connect(
            &controller, &Controller::PromptForUserFields, &controller,
            [&](std::shared_ptr<Common::DataStructs::CondensedInput> input) {
                asked.push_back(input->UserFields.size());
                // Overwrites each field it is offered. If the locked one were offered too, its
                // "Depot" would be replaced and the check of the second field would fail.
                for (auto& field : input->UserFields)
                    field.Value = "A-1234";
            },
            Qt::DirectConnection);
        const auto reporting = OffMainThread([&] {
            return controller.StartErasure({}, true);
        });
        ASSERT_EQ(reporting.report.Jobs.size(), 1u);
        const auto& fields = reporting.report.Jobs.front()->UserFields;
        ASSERT_EQ(fields.size(), 2u);
        // Only the unlocked field is asked; the answer lands in the equal field.
        EXPECT_EQ(asked, prompting ? std::vector<std::size_t> { 1 } : std::vector<std::size_t> {});
        EXPECT_EQ(fields[0].Value, prompting ? "A-1234" : "preset");
        EXPECT_EQ(fields[1].Value, "Depot");
        // The test sets no entity id on the fields. The controller has to fill it in, so that the
        // answers belong to the computer in the inventory.
        EXPECT_EQ(fields[0].EntityId, rig.inventory.GetComputer().EntityId);
        // The fields are published once per start, with or without a prompt, so the count is 1 in
        // both passes.
        EXPECT_EQ(Statistics(rig.worker, "custom_fields"), 1);
        const auto published = rig.worker.GetCustomFields();
        ASSERT_EQ(published.size(), 2u);
        // The worker must receive the value after the answer was merged: "A-1234" when prompted,
        // "preset" when not.
        EXPECT_EQ(published[0].Value, fields[0].Value);
    }
}

TEST(ControllerRulesTest, UnsupportedStandardMessageStaysUntilClosed)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    std::mutex lock;
    QStringList shown;
    // The direct connection runs the slot in whichever thread emits the message, which is why the
    // list is shared only under the lock.
    QObject::connect(
        &controller, &Controller::MessageUser, &controller,
        [&](QString type, QString header, QString message, int dismiss) {
            std::lock_guard<std::mutex> guard(lock);
            // Each message adds four entries, so the exact comparison below also fails if the same
            // message were shown twice.
            shown << type << header << message << QString::number(dismiss);
        },
        Qt::DirectConnection);
    controller.OnUnsupportedErasuresSelected();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !shown.isEmpty();
    }));
    // Taken only after the wait has ended. The waiting predicate locks the same mutex, which is
    // not recursive, so holding it across the wait would block the test.
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(shown,
              (QStringList { "error", "Erasure Start Error",
                             "Cannot erase the selected device(s) with the chosen erasure options because one or more "
                             "of the devices are not compatible with the selected erasure standard.",
                             "0" }));
}

// A report describes the whole start, so it may go out only when the last of its erasures has
// ended, and only once.
TEST(ControllerRulesTest, ATwoDriveReportWaitsForBothErasures)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::AtaHdd, 1) },
                       EraseTestDrives::kSpeedFactor);
    // A short erasure of the SSD and a longer one of the HDD (hidden areas, two passes).
    ControllerRig rig({ "--raid-skip", "--erasure-standard=dod", "--erasure-standard-ssd=hmg_lower" });
    Controller& controller = rig.Make();
    std::mutex lock;
    std::vector<Common::DataStructs::Operation> finished;
    std::vector<std::string> reports;
    QObject::connect(&controller, &Controller::DeviceOperationFinished, [&](Common::DataStructs::Operation o) {
        std::lock_guard<std::mutex> guard(lock);
        finished.push_back(o);
    });
    QObject::connect(&controller, &Controller::StartReportingOperation, [&](std::string uuid) {
        std::lock_guard<std::mutex> guard(lock);
        reports.push_back(uuid);
    });
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const std::string ssd = UuidOfPath(controller, MediumReadBack::DrivePath(0));
    const std::string hdd = UuidOfPath(controller, MediumReadBack::DrivePath(1));
    controller.OnStartErasure({ { Named(ssd), std::nullopt }, { Named(hdd), std::nullopt } });
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return !finished.empty();
        },
        std::chrono::seconds(120)));
    {
        std::lock_guard<std::mutex> guard(lock);
        // Both erasures may have ended by the time this runs, and then there is nothing to
        // observe. The halfway state is therefore checked only if exactly one has finished.
        if (finished.size() == 1) {
            // One erasure ended, the other runs: the report waits.
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(controller.PendingReportCount(), 1);
        }
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return !reports.empty();
        },
        std::chrono::seconds(240)));
    // Leaves time for a second report to appear before the counts are checked. The lock is taken
    // after it, because the slots need that lock to record anything in the meantime.
    Spin(std::chrono::milliseconds(1500));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_EQ(reports.size(), 1u);
    // The count was 1 while the report waited for the second erasure. Once the report has been
    // handed over, it is back to 0.
    EXPECT_EQ(controller.PendingReportCount(), 0);
}

// A drive another program of the suite holds is listed, but an erasure leaves it to that
// program: the user is told which drive and which program and process hold it, and the
// drives of this program are erased as asked.
TEST(ControllerRulesTest, ADriveAnotherProgramHoldsIsNotErasedAndTheMessageNamesTheHolder)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::AtaSsd, 1) },
                       EraseTestDrives::kSpeedFactor);
    // The claim is taken before the rig exists, so the drive is already held when the controller
    // first sees it. The "held" answer below confirms that; without it the test would only show an
    // ordinary two-drive start.
    DriveClaimHolder other(MediumReadBack::DrivePath(1).toStdString());
    ASSERT_EQ(other.Answer(), "held");
    ControllerRig rig({ "--raid-skip", "--erasure-standard=hmg_lower" });
    Controller& controller = rig.Make();
    std::mutex lock;
    QStringList shown;
    std::vector<Common::DataStructs::Operation> finished;
    QObject::connect(
        &controller, &Controller::MessageUser, &controller,
        [&](QString, QString header, QString message, int) {
            std::lock_guard<std::mutex> guard(lock);
            shown << header << message;
        },
        Qt::DirectConnection);
    QObject::connect(&controller, &Controller::DeviceOperationFinished, [&](Common::DataStructs::Operation o) {
        std::lock_guard<std::mutex> guard(lock);
        finished.push_back(o);
    });
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    // The held drive must have a uuid too. If it were missing from the list, the start would skip
    // it for the wrong reason and there would be no holder to name.
    const std::string mine = UuidOfPath(controller, MediumReadBack::DrivePath(0));
    const std::string held = UuidOfPath(controller, MediumReadBack::DrivePath(1));
    ASSERT_FALSE(held.empty()) << "the held drive is listed";
    controller.OnStartErasure({ { Named(mine), std::nullopt }, { Named(held), std::nullopt } });
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return !finished.empty();
        },
        std::chrono::seconds(120)));
    // One erasure has ended; a wrongly started one of the held drive gets this extra time to show
    // itself before the count is checked.
    Spin(std::chrono::milliseconds(1500));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished.front().WipeOperation);
    EXPECT_EQ(finished.front().WipeOperation->StorageDeviceUUID, mine);
    // The whole list is compared, so exactly one message is allowed. It gives the drive's path,
    // the holder's program name and its process id, taken here from the holder itself.
    EXPECT_EQ(
        shown,
        (QStringList {
            "Erasure Start Error",
            "Not started on these drives:\n" + MediumReadBack::DrivePath(1)
                + QStringLiteral(" is in use by another program (drive_claim_holder, process %1)").arg(other.Pid()) }));
}

// A change that succeeds leaves a single event on the machine and raises no error. One that fails,
// through unreadable text, an unknown zone or a missing privilege, raises one error and sets
// nothing.
TEST(ControllerRulesTest, ClockAndTimeZoneChanges)
{
    struct Row {
        const char* name;
        QJsonObject machine;
        bool zone;
        QString text;
        // Null where the change must not reach the machine; the check turns this into zero
        // expected events.
        const char* event;
        bool error;
    };
    // The privilege rows reuse the text of a row that succeeds, so the withheld privilege is the
    // only possible cause of their error. Clock and time zone each need a privilege of their own.
    const Row rows[] = {
        { "valid time", {}, false, "Mar 04, 2027 09:15 AM", "clock", false },
        { "unreadable time", {}, false, "yesterday at nine", nullptr, true },
        { "time without the privilege",
          QJsonObject { { "withheldPrivileges", QJsonArray { "SeSystemtimePrivilege" } } }, false,
          "Mar 04, 2027 09:15 AM", nullptr, true },
        { "known zone", {}, true, "W. Europe Standard Time", "timezone", false },
        { "unknown zone", {}, true, "Atlantis Standard Time", nullptr, true },
        { "zone without the privilege", QJsonObject { { "withheldPrivileges", QJsonArray { "SeTimeZonePrivilege" } } },
          true, "W. Europe Standard Time", nullptr, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine(row.machine);
        ControllerRig rig({ "--raid-skip" });
        Controller& controller = rig.Make();
        int errors = 0;
        // Connects only the error signal that belongs to the request being made. The connection is
        // direct and the count is read without a wait, so the error must have been raised by the
        // time the request returns.
        QObject::connect(&controller, row.zone ? &Controller::ChangeTimeZoneError : &Controller::ChangeTimeError, [&] {
            ++errors;
        });
        // The machine may have logged events while the controller was set up, so only those after
        // this point are counted: with 3 events before, mid(3) starts at the fourth.
        const QStringList before = machine.Events();
        if (row.zone)
            controller.OnChangeTimeZoneRequest(row.text);
        else
            controller.OnChangeTimeRequest(row.text);
        EXPECT_EQ(errors, row.error ? 1 : 0);
        const QStringList added = machine.Events().mid(before.size());
        const QString kind = row.zone ? "timezone" : "clock";
        EXPECT_EQ(added.filter(kind + " set").size(), row.event ? 1 : 0) << added.join('\n').toStdString();
    }
}

// Asking for an inventory leads through the user field prompt to one report that is ready to be
// written. Here the controller announces the report itself, so the test learns its uuid from the
// signal.
TEST(ControllerRulesTest, InventoryReportOnRequest)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Common::DataStructs::UserField asset;
    asset.Index = 1;
    asset.Name = "Asset tag";
    rig.options.SetUserFields({ asset });
    Controller& controller = rig.Make();
    std::mutex lock;
    std::vector<std::string> reports;
    // Collects one id per field asked for. With a single field configured, a second prompt would
    // add a second id and fail the final comparison.
    std::vector<std::int64_t> askedFor;
    QObject::connect(&controller, &Controller::StartReportingOperation, [&](std::string uuid) {
        std::lock_guard<std::mutex> guard(lock);
        reports.push_back(uuid);
    });
    QObject::connect(
        &controller, &Controller::PromptForUserFields, &controller,
        [&](std::shared_ptr<Common::DataStructs::CondensedInput> input) {
            std::lock_guard<std::mutex> guard(lock);
            for (const auto& field : input->UserFields)
                askedFor.push_back(field.EntityId);
        },
        Qt::DirectConnection);
    controller.OnCreateInventory();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !reports.empty();
    }));
    // Lets a second, unwanted report arrive before the size is checked for exactly one.
    Spin(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(reports.size(), 1u);
    // The signal carries only the uuid, so the operation must still be stored under it when the
    // report is due to be written.
    const auto stored = controller.GetReportingOperations().at(reports.front());
    ASSERT_EQ(stored.report.Jobs.size(), 1u);
    EXPECT_EQ(stored.report.Jobs.front()->Action, 4);
    EXPECT_EQ(stored.report.Jobs.front()->TpmAction, 1);
    // Asked once, for the computer the report describes.
    EXPECT_EQ(askedFor, std::vector<std::int64_t> { stored.report.Hardware.Computer.EntityId });
}

// Runs a testing session from start to finish for several sets of results and checks the operation
// it produces, its pending state and the statistics it queues. A last part finishes a session that
// does not exist.
TEST(ControllerRulesTest, HardwareTestingSessions)
{
    using Common::DataStructs::TestResultInfo;
    // A result of 0 is a pass, 1 a failure and 2 a skipped test, as the row names below show.
    auto result = [](std::int32_t id, std::int32_t value) {
        TestResultInfo info;
        info.Id = id;
        info.Result = value;
        return info;
    };
    struct Row {
        const char* name;
        std::vector<TestResultInfo> results;
        std::int32_t operationResult;
        bool failureText;
        int statistics;
    };
    // One failure decides the whole operation: { pass, fail } gives 5 and a failure text. Without
    // a failure a single pass is enough for 2, and if nothing passed, because all tests were
    // skipped or there were none, the operation gets 3. Statistics depend on the test's id
    // instead: two ids with a key give 2 entries, and 3002, which has none, gives 0.
    const std::vector<Row> rows {
        { "pass and skipped", { result(9001, 0), result(9002, 2) }, 2, false, 2 },
        { "all skipped", { result(9001, 2), result(9002, 2) }, 3, false, 2 },
        { "no results", {}, 3, false, 0 },
        { "pass and fail", { result(1001, 0), result(3001, 1) }, 5, true, 2 },
        { "an id without a key", { result(3002, 0) }, 2, false, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        ControllerRig rig({ "--raid-skip" });
        Controller& controller = rig.Make();
        std::mutex lock;
        std::vector<std::string> started;
        std::vector<Reporting::ReportingOperation> finished;
        QObject::connect(&controller, &Controller::TestingSessionStarted, [&](std::string uuid, Options) {
            std::lock_guard<std::mutex> guard(lock);
            started.push_back(uuid);
        });
        QObject::connect(&controller, &Controller::TestingSessionFinished, [&](Reporting::ReportingOperation r) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(r);
        });
        controller.OnStartHardwareTestingSession(std::nullopt);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return !started.empty();
        }));
        // A running session is pending work.
        int reports = 0;
        int operations = 0;
        bool failed = false;
        controller.OnCheckPendingReportsAndOperations(reports, operations, failed);
        EXPECT_EQ(operations, 1);
        // Taken after the session has started, so that only the entries queued by its end are
        // compared with the row.
        const int statisticsBefore = rig.worker.GetQueuedStatistics().size();

        const std::string session = started.front();
        controller.OnTestingSessionFinished(session, row.results);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return !finished.empty();
        }));
        std::lock_guard<std::mutex> guard(lock);
        // The finished operation keeps the uuid announced at the start, which is how the two
        // signals are matched.
        ASSERT_EQ(finished.front().uuid, session);
        ASSERT_EQ(finished.front().report.Jobs.size(), 1u);
        const auto& job = finished.front().report.Jobs.front();
        EXPECT_EQ(job->Action, 6);
        ASSERT_EQ(job->Operations.size(), 1u);
        const auto& operation = job->Operations.front();
        EXPECT_EQ(operation->Result, row.operationResult);
        EXPECT_EQ(operation->FailureReason,
                  row.failureText ? "Hardware Diagnostics have failed due to one or more failed tests" : "");
        ASSERT_TRUE(operation->HardwareTestOperation);
        // All results are kept in the operation, including skipped ones and those without a
        // statistics key: the 3002 row stores one result and queues no entry.
        EXPECT_EQ(operation->HardwareTestOperation->Results.size(), row.results.size());
        EXPECT_EQ(rig.worker.GetQueuedStatistics().size() - statisticsBefore, row.statistics);
        // Both counts are cleared first because the check adds to them; operations still holds the
        // 1 from the running session.
        reports = operations = 0;
        controller.OnCheckPendingReportsAndOperations(reports, operations, failed);
        EXPECT_EQ(operations, 0);
    }

    // A session that was never started is announced empty.
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    std::vector<Reporting::ReportingOperation> finished;
    QObject::connect(&controller, &Controller::TestingSessionFinished, [&](Reporting::ReportingOperation r) {
        finished.push_back(r);
    });
    // The unknown session still gets its finished signal, so a listener is not left waiting, but
    // the result is dropped and the report has no job.
    controller.OnTestingSessionFinished("NO-SUCH-SESSION", { result(9001, 0) });
    ASSERT_TRUE(WaitUntil([&] {
        return !finished.empty();
    }));
    EXPECT_TRUE(finished.front().report.Jobs.empty());
    // The empty operation is stored under the uuid that was passed in, just like one from a real
    // session.
    EXPECT_EQ(controller.GetReportingOperations().count("NO-SUCH-SESSION"), 1u);
}
