/*
 * Exercises a Controller's reporting work on a test machine: building report files and
 * destinations, delivering and retrying them, issue reports, sector reads and settings. A typical
 * test turns command-line tokens into a controller through ControllerRig, connects a ReportLog,
 * calls an entry point and waits for the log to grow by one. The log must be connected and its
 * count taken before the call, because answers can arrive from other threads. Expected destination
 * kinds are plain numbers: 0 folder, 1 network share, 2 bootable, 6 removable drive, 8 portal, 9
 * fingerprint. Later tests deliver to smbd and a TLS portal.
 */
#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "Reporting/Generators/JsonGenerator.h"
#include "Workflow/MainWorkflow.h"
#include "common/Hardware/HardwareInfo.h"

#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/SambaServer.h"
#include "support/SealedIssueReport.h"
#include "support/UnzipReader.h"
#include "support/SignedXmlCheck.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/ToolRun.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <tuple>

#include <sched.h>
#include <sys/mount.h>

using Common::DataStructs::ErrorCode;
using Reporting::DestinationType;

namespace {

using EraserTestSupport::kMiB;

constexpr const char* PortalUser = "reports";
constexpr const char* PortalPassword = "rep-Secret-4";
// The path a test queues a failing reply for, so that the next upload, and no other request, meets
// the failure.
const QString UploadPath = QStringLiteral("/rest-service/report/upload");

// Describes a drive by sector size and sector count, so a test can give two drives the same
// capacity with different sector sizes: 512 by 4096 and 4096 by 512 both come to 2 MiB. The number
// is repeated in model and serial, which keeps several drives of one machine distinct.
QJsonObject SizedDrive(int number, qint64 sectorSize, qint64 sectors, bool removable = false)
{
    return QJsonObject { { "number", number },
                         { "personality", removable ? "usb-generic" : "ata" },
                         { "bus", removable ? "usb" : "sata" },
                         { "model", QStringLiteral("Report Disk %1").arg(number) },
                         { "serial", QStringLiteral("RD%1").arg(number) },
                         { "sectors", sectors },
                         { "logicalSectorSize", sectorSize },
                         { "removable", removable } };
}

// Parses tokens into an Options of their own, apart from the options a rig's controller was made
// with. That separation lets a test show which of the two sets a report follows.
Options ParsedReport(const std::vector<std::string>& tokens)
{
    Options parsed;
    OptionsLoader::Parse(parsed, tokens, true);
    return parsed;
}

// A finished report: one successful erasure job per drive uuid (an inventory job when
// there is none).
Reporting::ReportingOperation FinishedReport(const Options& given, const std::vector<std::string>& drives)
{
    // An empty drive list switches both flags on, which turns the operation into an inventory
    // report, and the loop below then adds no job.
    Reporting::ReportingOperation reporting(given, drives.empty(), 4, drives.empty());
    for (const auto& uuid : drives) {
        auto job = std::make_shared<Common::DataStructs::Job>();
        job->Action = 1;
        // The job's uuid is derived from the drive's, so each drive gets a job of its own: DRIVE-1
        // gives job-DRIVE-1. The drive itself is linked through StorageDeviceUUID further down, so
        // a test that needs the controller to find a drive on the machine has to pass the uuid the
        // controller gave it, not an invented one.
        job->UUID = "job-" + uuid;
        auto operation = std::make_shared<Common::DataStructs::Operation>();
        operation->Type = 1;
        operation->Result = 2;
        operation->StartTime = "2026-12-19T09:00:00Z";
        operation->EndTime = "2026-12-19T10:00:00Z";
        operation->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
        operation->WipeOperation->StorageDeviceUUID = uuid;
        job->Operations.push_back(operation);
        reporting.report.Jobs.push_back(job);
    }
    return reporting;
}

// Flattens the destinations to their kind numbers in list order. Comparing whole vectors then
// checks presence, absence and order at once, and a cast keeps kinds without a named enumerator,
// such as 3 and 5, usable.
std::vector<int> Types(const Reporting::ReportingOperation& reporting)
{
    std::vector<int> types;
    for (const auto& destination : reporting.destinations)
        types.push_back(static_cast<int>(destination.type));
    return types;
}

// Lists the file extensions in the order the files were built. Tests rely on that order later when
// they pick a file by index, for example files[2] as the XML of a pjx report.
QStringList Extensions(const Reporting::ReportingOperation& reporting)
{
    QStringList extensions;
    for (const auto& file : reporting.files)
        extensions.append(file.extension);
    return extensions;
}

// What the reporting signals carried, from any thread.
struct ReportLog {
    // Mutable because the reading side is const yet still has to lock. Slots append under this
    // lock from whichever thread emits, while the test thread polls, so no vector here may be
    // touched outside it once Connect has run.
    mutable std::mutex lock;
    std::vector<Reporting::ReportingOperation> generated;
    std::vector<Reporting::ReportingOperation> finished;
    std::vector<Common::DataStructs::StatusMessageList> tests;
    std::vector<std::pair<bool, QString>> issues;
    std::vector<QByteArray> sectors;

    // The connections name no context object, so Qt runs each lambda directly in the emitting
    // thread, and an entry is in the log as soon as the emit returns. Tests use this to check some
    // answers without waiting. The lambdas capture this, so the log has to stay where it is while
    // the controller can still emit.
    void Connect(Controller& c)
    {
        QObject::connect(&c, &Controller::ReportingOperationGenerated, [this](Reporting::ReportingOperation r) {
            std::lock_guard<std::mutex> guard(lock);
            generated.push_back(r);
        });
        QObject::connect(&c, &Controller::ReportingOperationFinished, [this](Reporting::ReportingOperation r) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(r);
        });
        QObject::connect(&c, &Controller::ReportingDestinationTestFinished,
                         [this](Common::DataStructs::StatusMessageList r) {
                             std::lock_guard<std::mutex> guard(lock);
                             tests.push_back(r);
                         });
        QObject::connect(&c, &Controller::IssueReportSaved, [this](bool ok, QString text) {
            std::lock_guard<std::mutex> guard(lock);
            issues.emplace_back(ok, text);
        });
        QObject::connect(&c, &Controller::ReadDataRequestFinshed, [this](QByteArray data) {
            std::lock_guard<std::mutex> guard(lock);
            sectors.push_back(data);
        });
    }
    // Runs f with the lock held and returns its result by value, since a plain auto return type
    // drops references; what the caller gets is a copy that later signals cannot change. The mutex
    // is not recursive, so f must work on the log it is given and must not call With, Finished or
    // LastFinished again, which would deadlock.
    template <class F>
    auto With(F&& f) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return f(*this);
    }
    std::size_t Finished() const
    {
        return With([](const ReportLog& l) {
            return l.finished.size();
        });
    }
    // Takes back() of the list, so at least one report must have finished. Callers first wait for
    // a count, or compare it as SaveAndWait does.
    Reporting::ReportingOperation LastFinished() const
    {
        return With([](const ReportLog& l) {
            return l.finished.back();
        });
    }
};

// Finds the uuid the controller assigned to a drive by comparing the whole device path, so number
// 1 does not match a PhysicalDrive10. An empty string means the drive has not been detected yet,
// which the start-up waits use as their condition.
std::string UuidOfNumber(Controller& controller, int number)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    for (const auto& [uuid, device] : controller.GetDevices())
        if (device->GetPath() == path)
            return uuid;
    return {};
}

// Returns a copy of the controller's own record, which can differ from the object a test passed
// in: files, destinations and state are filled in on the stored one. An unknown uuid yields a
// default operation, so an expectation fails instead of an end iterator being dereferenced.
Reporting::ReportingOperation Stored(Controller& controller, const std::string& uuid)
{
    const auto stored = controller.GetReportingOperations();
    const auto found = stored.find(uuid);
    return found == stored.end() ? Reporting::ReportingOperation {} : found->second;
}

} // namespace

// Feeds option sets through GenerateReportFiles and compares the files and destinations it builds
// with a table. Afterwards it checks what the second argument does: true makes new destinations,
// false keeps the present ones with their uuids and results. The last part follows the PDF, which
// lives on disk rather than in memory.
TEST(ControllerReportingTest, GenerationFollowsTheReportsOwnOptions)
{
    // Three tokens that are added together, because the portal becomes a destination once address,
    // user and password are given. Nothing here connects to it, as generating only lists the
    // destination.
    const std::vector<std::string> portal { "--corvane-url=https://portal.invalid", "--corvane-username=u",
                                            "--corvane-password=p" };
    struct Row {
        const char* name;
        std::vector<std::string> tokens;
        bool erasure;
        QStringList extensions;
        std::vector<int> types;
    };
    // The expected kinds show the fallback rules. With no destination given, a removable drive (6)
    // is used. An empty type list still gives an XML file when a folder has to be filled, but none
    // when the portal (8) is alone. A fingerprint (9) counts as a destination only if the report
    // holds an erasure; without one the same tokens fall back to 6.
    const std::vector<Row> rows {
        { "xml to a folder", { "--report-file-types=x", "--report-directory=/reports" }, true, { "xml" }, { 0 } },
        { "no types, a folder", { "--report-file-types=", "--report-directory=/reports" }, true, { "xml" }, { 0 } },
        { "p, j and x alone fall back to a removable drive",
          { "--report-file-types=pjx" },
          true,
          { "pdf", "json", "xml" },
          { 6 } },
        { "the portal alone builds no file",
          { "--report-file-types=", portal[0], portal[1], portal[2] },
          true,
          {},
          { 8 } },
        { "a fingerprint needs an erasure",
          { "--report-file-types=x", "--fingerprint-device" },
          false,
          { "xml" },
          { 6 } },
        { "the fingerprint of an erasure",
          { "--report-file-types=x", "--fingerprint-device" },
          true,
          { "xml" },
          { 9 } },
        { "every kind in the fixed order",
          { "--report-file-types=j", "--samba-server=//files/share", "--report-directory=/reports", "--bootable-report",
            "--fingerprint-device", "--report-to-removable", portal[0], portal[1], portal[2] },
          true,
          { "json" },
          { 1, 0, 2, 9, 6, 8 } },
        { "encrypted files",
          { "--report-file-types=jx", "--report-directory=/reports", "--encrypt-reports=file-key-1" },
          true,
          { "json.enc", "xml.enc" },
          { 0 } },
    };
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The global set differs on purpose: only the report's own options count.
        Reporting::ReportingOperation reporting = FinishedReport(
            ParsedReport(row.tokens),
            row.erasure ? std::vector<std::string> { "DRIVE-1", "DRIVE-2" } : std::vector<std::string> {});
        // Set to a finished state on purpose, so that the Pending seen after the call can only
        // come from generating.
        reporting.state = ErrorCode::Success;
        controller.GenerateReportFiles(reporting, true);
        EXPECT_EQ(reporting.state, ErrorCode::Pending);
        EXPECT_EQ(Extensions(reporting), row.extensions);
        EXPECT_EQ(Types(reporting), row.types);
        // Collects the uuids to prove them distinct within a report. A retry names its destination
        // by uuid, so two equal ones could not be told apart.
        QStringList uuids;
        for (const auto& destination : reporting.destinations) {
            EXPECT_TRUE(destination.results.empty());
            EXPECT_EQ(destination.uuid, destination.uuid.toUpper());
            uuids.append(destination.uuid);
            if (destination.type == DestinationType::Directory) {
                EXPECT_EQ(destination.target, "/reports");
            }
            if (destination.type == DestinationType::NetworkShare) {
                EXPECT_EQ(destination.target, "//files/share");
            }
            if (destination.type == DestinationType::ManagementConsole) {
                EXPECT_EQ(destination.target, "https://portal.invalid");
            }
        }
        uuids.removeDuplicates();
        EXPECT_EQ(uuids.size(), reporting.destinations.size());
        // A PDF is handed over as a file on disk and the other kinds as content in memory, so each
        // has to be checked in its own place.
        for (const auto& file : reporting.files) {
            if (file.extension == "pdf")
                EXPECT_TRUE(QFile::exists(file.filePath)) << file.filePath.toStdString();
            else
                EXPECT_FALSE(file.content.empty());
        }
    }

    // A regeneration that keeps the destinations keeps their last results too.
    Reporting::ReportingOperation reporting
        = FinishedReport(ParsedReport({ "--report-file-types=x", "--report-directory=/reports" }), { "DRIVE-1" });
    controller.GenerateReportFiles(reporting, true);
    // A made-up failure marks the destination. It survives the call with false and is gone after
    // the call with true, which also gives a new uuid. The extension list is still a single xml
    // after the second run, so files are replaced rather than appended.
    reporting.destinations[0].results = { { false, "the folder was full" } };
    const QString kept = reporting.destinations[0].uuid;
    controller.GenerateReportFiles(reporting, false);
    ASSERT_EQ(reporting.destinations.size(), 1);
    EXPECT_EQ(reporting.destinations[0].uuid, kept);
    EXPECT_EQ(reporting.destinations[0].results.size(), 1u);
    EXPECT_EQ(Extensions(reporting), QStringList { "xml" });
    controller.GenerateReportFiles(reporting, true);
    EXPECT_NE(reporting.destinations[0].uuid, kept);
    EXPECT_TRUE(reporting.destinations[0].results.empty());

    // The printable file stays for a retry until the Controller shuts down.
    reporting = FinishedReport(ParsedReport({ "--report-file-types=p" }), { "DRIVE-1" });
    controller.GenerateReportFiles(reporting, true);
    ASSERT_EQ(Extensions(reporting), QStringList { "pdf" });
    const QString pdf = reporting.files[0].filePath;
    EXPECT_TRUE(QFile::exists(pdf));
    controller.Shutdown();
    EXPECT_FALSE(QFile::exists(pdf));
}

// Checks the offset in seconds: +05:30 is 5 * 3600 + 30 * 60 = 19800, and -12:00 is -43200.
// Without the option the expected value is -28800, eight hours behind UTC. The empty string in the
// table means the option is left out, not that it is given without a value.
TEST(ControllerReportingTest, ReportTimeZoneIsTheFixedOffset)
{
    const std::vector<std::pair<std::string, int>> rows {
        { "+14:00", 50400 }, { "-12:00", -43200 }, { "+05:30", 19800 }, { "", -28800 }
    };
    TestMachine machine;
    for (const auto& [offset, seconds] : rows) {
        SCOPED_TRACE(offset);
        ControllerRig rig(offset.empty() ? std::vector<std::string> { "--raid-skip" }
                                         : std::vector<std::string> { "--raid-skip", "--report-utc-offset=" + offset });
        EXPECT_EQ(rig.Make().GetReportTimeZone().offsetFromUtc(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)),
                  seconds);
    }
}

// Counts finished saves per operating mode, with automatic saving switched on in each. The running
// totals after adding, after saving directly and after the start signal are 0, 1, 2 for manual, 1,
// 2, 3 for auto and 0, 1, 1 for zkp.
TEST(ControllerReportingTest, StoringEntryPointsByOperatingMode)
{
    TestMachine machine;
    struct Row {
        const char* mode;
        bool startSaves;
        bool addSaves;
    };
    for (const Row& row : { Row { "manual", true, false }, Row { "auto", true, true }, Row { "zkp", false, false } }) {
        SCOPED_TRACE(row.mode);
        ControllerRig rig({ "--raid-skip", std::string("--operating-mode=") + row.mode, "--auto-save-reports",
                            "--report-file-types=x" });
        Controller& controller = rig.Make();
        ReportLog log;
        log.Connect(controller);
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        // Asking for the next number does not use it up: in zkp the added job receives exactly
        // this value, and the following question returns one more.
        const int firstNumber = controller.GetNextJobNumber();

        // A workflow's report: stored, generated, announced; saved only in "auto".
        Reporting::ReportingOperation added = FinishedReport(rig.options, { "DRIVE-A" });
        // Zero stands for a job without a number. Only the zkp row expects the controller to
        // assign one when the report is added; in manual and auto the stored job still holds 0,
        // and the destination is the removable drive instead of none.
        added.report.Jobs[0]->Number = 0;
        controller.AddReportingOperation(added);
        EXPECT_EQ(log.With([](const ReportLog& l) {
            return l.generated.size();
        }),
                  1u);
        const Reporting::ReportingOperation stored = Stored(controller, added.uuid);
        EXPECT_EQ(Extensions(stored), QStringList { "xml" });
        if (std::string(row.mode) == "zkp") {
            EXPECT_TRUE(stored.destinations.isEmpty());
            EXPECT_EQ(stored.report.Jobs[0]->Number, firstNumber);
            EXPECT_EQ(controller.GetNextJobNumber(), firstNumber + 1);
        } else {
            EXPECT_EQ(Types(stored), std::vector<int> { 6 });
            EXPECT_EQ(stored.report.Jobs[0]->Number, 0);
        }
        // That something does not happen cannot be waited for with a condition, so a fixed pause
        // gives an unwanted save time to show up before the count is compared. The same pause
        // follows the start signal below.
        Spin(std::chrono::milliseconds(300));
        EXPECT_EQ(log.Finished(), row.addSaves ? 1u : 0u);

        // A finished report through the Controller's own signal: saved unless zkp.
        const std::size_t before = log.Finished();
        Reporting::ReportingOperation started = FinishedReport(rig.options, { "DRIVE-B" });
        controller.SaveReportingOperation(started);
        ASSERT_TRUE(WaitUntil([&] {
            return log.Finished() == before + 1;
        }));
        // Emitted from outside, as a workflow would do with a report that is already stored. The
        // direct save before it has put the report into the store, so the uuid can be found.
        emit controller.StartReportingOperation(started.uuid);
        Spin(std::chrono::milliseconds(300));
        EXPECT_EQ(log.Finished(), before + (row.startSaves ? 2u : 1u));
        controller.Shutdown();
    }
}

// Goes through requests that match nothing: unknown reports, an unknown destination, a destination
// kind that is passed over and a connection test for a kind that has none. Initialize is not
// called, so these entry points must cope with a controller that is only constructed.
TEST(ControllerReportingTest, UnknownReportsAndDestinations)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);

    // Unknown uuids never make an empty report.
    controller.OnSaveReport("NO-SUCH-REPORT");
    controller.OnRetrySaveReport("NO-SUCH-REPORT", QStringLiteral("X"));
    controller.OnUpdateReport("NO-SUCH-REPORT");
    emit controller.StartReportingOperation("NO-SUCH-REPORT");
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Finished(), 0u);
    EXPECT_TRUE(controller.GetReportingOperations().empty());

    // A retry that names no destination saves nothing and keeps the state.
    Reporting::ReportingOperation reporting = FinishedReport(rig.options, { "DRIVE-1" });
    // The report carries one folder with an earlier failure and one destination of kind 5.
    // Retrying kind 5 alone leaves the folder untouched, and the state is then worked out over
    // both, which is why it ends as ReportingError although the retried destination failed
    // nothing.
    Reporting::DestinationInfo failed;
    failed.uuid = QStringLiteral("OLD-FAILURE");
    failed.type = DestinationType::Directory;
    failed.results = { { false, "old failure" } };
    Reporting::DestinationInfo ignored;
    ignored.uuid = QStringLiteral("KIND-FIVE");
    ignored.type = static_cast<DestinationType>(5);
    reporting.destinations = { failed, ignored };
    reporting.state = ErrorCode::Pending;
    controller.SaveReportingOperation(reporting);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    controller.OnRetrySaveReport(reporting.uuid, QStringLiteral("KIND-FIVE"));
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 2;
    }));
    // Kind 5 is skipped without results; the folder's earlier failure keeps the report failed.
    EXPECT_EQ(log.LastFinished().state, ErrorCode::ReportingError);
    EXPECT_TRUE(log.LastFinished().destinations[1].results.empty());
    const ErrorCode saved = Stored(controller, reporting.uuid).state;
    // The finished signal is expected even though no destination matched, so whoever waits for the
    // end of a retry is not left waiting. Both the announced copy and the stored one must still
    // have the state read just before.
    controller.OnRetrySaveReport(reporting.uuid, QStringLiteral("NOT-A-DESTINATION"));
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 3;
    }));
    EXPECT_EQ(log.LastFinished().state, saved);
    EXPECT_EQ(Stored(controller, reporting.uuid).state, saved);

    // Only a share has a test.
    Reporting::ReportingCredentials portal;
    portal.type = 8;
    // Kind 8 is the portal. The answer still has to come, as an empty list, since a caller waits
    // for one reply per request.
    controller.OnTestReportingDestination(portal);
    ASSERT_TRUE(WaitUntil([&] {
        return log.With([](const ReportLog& l) {
            return l.tests.size() == 1;
        });
    }));
    EXPECT_TRUE(log.With([](const ReportLog& l) {
        return l.tests[0].empty();
    }));
}

class ControllerPortalTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        // The wrapper is needed because a fatal failure inside StartPortal only leaves
        // StartPortal. Without it SetUp would carry on and the tests would use a portal that is
        // not there.
        ASSERT_NO_FATAL_FAILURE(StartPortal(QString::fromLatin1(PortalUser), QString::fromLatin1(PortalPassword)));
    }

    // The portal's address and account, with no word on its certificate.
    std::vector<std::string> AccountTokens() const
    {
        return { "--corvane-url=" + portal->HttpsUrl().toStdString(), std::string("--corvane-username=") + PortalUser,
                 std::string("--corvane-password=") + PortalPassword };
    }

    std::vector<std::string> PortalTokens() const
    {
        std::vector<std::string> tokens = AccountTokens();
        tokens.emplace_back("--corvane-validate-remote-certificate");
        return tokens;
    }

    // Starts the controller, the log listening, and waits until it is ready.
    static void StartReady(Controller& controller, ReportLog& log)
    {
        log.Connect(controller);
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
    }
};

// Sends one report to two fingerprinted drives and the portal, reads the result back from each
// side, then breaks the portal once to see what a retry changes. The retries must touch the portal
// alone.
TEST_F(ControllerPortalTest, FingerprintAndPortalSaveThenRetries)
{
    // Equal capacity with different sector sizes puts sector 100 at different offsets: 100 * 512 =
    // 51200 on drive 0 and 100 * 4096 = 409600 on drive 1. An implementation that assumed 512-byte
    // sectors would pass on the first drive and fail on the second.
    StorageDrives::Set(machine, QJsonArray { SizedDrive(0, 512, 4096), SizedDrive(1, 4096, 512) }, 1000.0);
    // The drives start with known text, so finding the fingerprint later proves it was written.
    // The length 23 counts the trailing space and leaves out the terminating null.
    for (int number : { 0, 1 })
        ASSERT_TRUE(MediumReadBack::Fill(number, QByteArray("before the fingerprint ", 23)));
    std::vector<std::string> tokens = PortalTokens();
    tokens.insert(tokens.end(),
                  { "--raid-skip", "--auto-save-reports", "--report-file-types=x", "--fingerprint-device",
                    "--fingerprint-sector=100" });
    ControllerRig rig(tokens);
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    controller.Initialize();
    // Ready alone is not enough here, because the report is built from the drives' uuids; the wait
    // also covers their detection.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && !UuidOfNumber(controller, 0).empty() && !UuidOfNumber(controller, 1).empty();
    }));
    const std::vector<std::string> drives { UuidOfNumber(controller, 0), UuidOfNumber(controller, 1) };

    Reporting::ReportingOperation reporting = FinishedReport(rig.options, drives);
    // Adding only stores and generates the report, as no operating mode is given; the start signal
    // afterwards triggers the save. One finished report is therefore expected, not two.
    controller.AddReportingOperation(reporting);
    emit controller.StartReportingOperation(reporting.uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    Reporting::ReportingOperation finished = log.LastFinished();
    EXPECT_EQ(finished.state, ErrorCode::Success);
    ASSERT_EQ(Types(finished), (std::vector<int> { 9, 8 }));
    // The fingerprint has one result per drive, while the portal has one for the whole report.
    EXPECT_EQ(finished.destinations[0].results.size(), 2u);
    ASSERT_EQ(finished.destinations[1].results.size(), 1u);
    EXPECT_TRUE(finished.destinations[1].results[0].Success) << finished.destinations[1].results[0].Message;
    ASSERT_EQ(portal->Uploads().size(), 1);
    // An upload is a sequence of parts whose last one is the document itself, so its body is
    // compared with the generated XML byte for byte.
    EXPECT_EQ(portal->Uploads()[0].back().body.toStdString(), finished.files[0].content);
    EXPECT_EQ(Stored(controller, reporting.uuid).state, ErrorCode::Success);

    // Each drive holds the fingerprint at sector 100; the sector viewer reads the same bytes.
    for (int number : { 0, 1 }) {
        SCOPED_TRACE(number);
        const MediumReadBack::Medium medium = MediumReadBack::Read(number);
        ASSERT_TRUE(medium.Ok());
        const QByteArray raw = medium.bytes.mid(qsizetype(100 * medium.sectorSize), qsizetype(medium.sectorSize));
        EXPECT_TRUE(raw.startsWith(QByteArray::fromStdString("Asset: " + reporting.uuid)))
            << raw.left(80).toStdString();
        const std::size_t before = log.With([](const ReportLog& l) {
            return l.sectors.size();
        });
        // Reads the sector through the controller as well, with the drive's uuid and a sector
        // number rather than a byte offset. The answer comes as a signal, hence the count taken
        // before the request.
        controller.ReadDataRequest(QString::fromStdString(drives[number]), 100);
        ASSERT_TRUE(WaitUntil([&] {
            return log.With([](const ReportLog& l) {
                return l.sectors.size();
            }) == before + 1;
        }));
        EXPECT_EQ(log.With([](const ReportLog& l) {
            return l.sectors.back();
        }),
                  raw);
    }

    QStringList statistics;
    for (const auto& message : rig.worker.GetQueuedStatistics())
        statistics.append(message.action + "=" + message.label);
    EXPECT_TRUE(statistics.contains("report_to_cmc=true"));
    EXPECT_TRUE(statistics.contains("report_file_types=x"));
    EXPECT_TRUE(statistics.contains("reporting_success=true"));

    // The portal fails: a retry of it leaves the report failed with the portal's text and
    // the fingerprint's old results; a retry once it answers again gives 0.
    StandInPortal::Reply failure;
    // The reply is queued for one request only. The retry right after it gets status 500 and the
    // one after that is served normally. Of the three attempts in this test two are stored, so the
    // upload count ends at 2.
    failure.status = 500;
    portal->Queue(UploadPath, failure);
    controller.OnRetrySaveReport(reporting.uuid, finished.destinations[1].uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 2;
    }));
    finished = log.LastFinished();
    EXPECT_EQ(finished.state, ErrorCode::ReportingError);
    EXPECT_FALSE(finished.destinations[1].results.at(0).Success);
    // Still two results, as the fingerprint was not part of the retry. Its earlier outcome stays
    // in place and takes part in the overall state.
    EXPECT_EQ(finished.destinations[0].results.size(), 2u);
    controller.OnRetrySaveReport(reporting.uuid, finished.destinations[1].uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 3;
    }));
    EXPECT_EQ(log.LastFinished().state, ErrorCode::Success);
    EXPECT_EQ(portal->Uploads().size(), 2);
}

// A report goes to the portal only over a certificate that checks out, unless the option
// switches the check off, as on every other portal path.
TEST_F(ControllerPortalTest, UploadChecksThePortalsCertificateUnlessSwitchedOff)
{
    // Each row pairs a certificate with an option, and stored says whether the report may arrive.
    // The first two rows leave the option out and must be refused, which fixes checking as the
    // default; the last repeats the self-signed certificate with the check explicitly off and must
    // succeed.
    const struct {
        const char* name;
        StandInPortal::Tls tls;
        const char* option; // null: not given
        bool stored;
    } rows[] = {
        { "self-signed, option not given", StandInPortal::Tls::SelfSigned, nullptr, false },
        { "wrong host, option not given", StandInPortal::Tls::OtherHost, nullptr, false },
        { "self-signed, check switched off", StandInPortal::Tls::SelfSigned,
          "--corvane-validate-remote-certificate=false", true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        portal->SetTls(row.tls);
        std::vector<std::string> tokens = AccountTokens();
        tokens.insert(tokens.end(), { "--raid-skip", "--report-file-types=" });
        if (row.option)
            tokens.push_back(row.option);
        // The portal is shared by the rows and keeps its uploads, so the difference is checked
        // rather than the total.
        const qsizetype before = portal->Uploads().size();
        ControllerRig rig(tokens);
        Controller& controller = rig.Make();
        ReportLog log;
        ASSERT_NO_FATAL_FAILURE(StartReady(controller, log));
        // With nothing stored, this request makes the controller generate an inventory report and
        // save it. That gives every row a delivery to the portal without building a report by
        // hand; ConsoleAsksForReports checks the behaviour itself.
        controller.onReportsRequested();
        ASSERT_TRUE(WaitUntil([&] {
            return log.Finished() == 1;
        }));
        EXPECT_EQ(log.LastFinished().state == ErrorCode::Success, row.stored);
        EXPECT_EQ(portal->Uploads().size() - before, row.stored ? 1 : 0);
    }
}

// Sends the console's request twice. The first time there is nothing to send, so a report is made
// and announced as finished. The second time the stored report is uploaded again without an
// announcement and without a change to its state or destinations.
TEST_F(ControllerPortalTest, ConsoleAsksForReports)
{
    std::vector<std::string> tokens = PortalTokens();
    // No file types: the portal alone, which builds its own XML.
    tokens.insert(tokens.end(), { "--raid-skip", "--report-file-types=" });
    ControllerRig rig(tokens);
    Controller& controller = rig.Make();
    ReportLog log;
    ASSERT_NO_FATAL_FAILURE(StartReady(controller, log));

    // None stored: an inventory report is generated and saved once.
    controller.onReportsRequested();
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    // A second save of the new report would arrive late, so the test lingers before it checks that
    // the count is still one.
    Spin(std::chrono::milliseconds(500));
    EXPECT_EQ(log.Finished(), 1u);
    EXPECT_EQ(log.LastFinished().state, ErrorCode::Success);
    EXPECT_EQ(portal->Uploads().size(), 1);
    ASSERT_EQ(controller.GetReportingOperations().size(), 1u);

    // Stored ones go to the portal again, unchanged and unannounced.
    const auto before = controller.GetReportingOperations().begin()->second;
    controller.onReportsRequested();
    // The upload count is the condition because this path sends no finished signal; waiting on the
    // log would run into the timeout.
    ASSERT_TRUE(WaitUntil([&] {
        return portal->Uploads().size() == 2;
    }));
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Finished(), 1u);
    const auto after = controller.GetReportingOperations().begin()->second;
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(Types(after), Types(before));
}

// Sends an issue report to the portal and then tries to save one to a stick that does not exist.
// The archive counter shows when a bundle is built: once for the first, and not at all for the
// second, whose target is looked up first.
TEST_F(ControllerPortalTest, IssueReports)
{
    std::vector<std::string> tokens = PortalTokens();
    tokens.push_back("--raid-skip");
    ControllerRig rig(tokens);
    std::atomic<int> archives { 0 };
    QString archivePath = machine.Path(QStringLiteral("bundle.zip"));
    // Replaces the log bundle with a small file of known content and counts the calls. The counter
    // is atomic since the service may be called away from the test thread. Both returns are
    // spelled as std::string because the lambda's return type is deduced and has to agree; an
    // empty string reports that no archive was made.
    rig.services.createIssueArchive = [&] {
        ++archives;
        QFile file(archivePath);
        if (!file.open(QIODevice::WriteOnly))
            return std::string();
        file.write("PK bundle of logs");
        return archivePath.toStdString();
    };
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    const auto issues = [&] {
        return log.With([](const ReportLog& l) {
            return l.issues;
        });
    };

    // The signal carries success and a text, and the text stays empty when the report went out.
    // The description must appear readable in the uploaded document.
    controller.OnSendIssueReport(QStringLiteral("the fan is loud"));
    ASSERT_TRUE(WaitUntil([&] {
        return issues().size() == 1;
    }));
    EXPECT_TRUE(issues()[0].first) << issues()[0].second.toStdString();
    EXPECT_TRUE(issues()[0].second.isEmpty());
    ASSERT_EQ(portal->Uploads().size(), 1);
    const QByteArray upload = portal->Uploads()[0].back().body;
    EXPECT_TRUE(upload.contains("the fan is loud"));
    EXPECT_TRUE(upload.contains("corvane_issue_report"));
    // Sealed into the document, the bundle itself is gone.
    EXPECT_FALSE(QFile::exists(archivePath));

    // No stick with that uuid (none at all here).
    controller.OnSaveIssueReport(QStringLiteral("NO-SUCH-STICK"), {}, QStringLiteral("x"), false);
    ASSERT_TRUE(WaitUntil([&] {
        return issues().size() == 2;
    }));
    EXPECT_EQ(issues()[1], std::make_pair(false, QStringLiteral("Unable to find the target removable device.")));
    EXPECT_EQ(archives.load(), 1);
}

// Covers the refusals of an issue report. Without portal settings the answer comes before any
// bundle is requested, so the counter stays 0. After that the builder is called directly with
// bundles it must reject.
TEST(ControllerReportingTest, IssueReportWithoutPortalOrBundle)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    std::atomic<int> archives { 0 };
    // Captured by reference, so the loop below can change what the archive service returns
    // although the controller has long been made.
    std::string answer;
    rig.services.createIssueArchive = [&] {
        ++archives;
        return answer;
    };
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    const auto issues = [&] {
        return log.With([](const ReportLog& l) {
            return l.issues;
        });
    };
    controller.OnSendIssueReport(QStringLiteral("no portal"));
    ASSERT_TRUE(WaitUntil([&] {
        return issues().size() == 1;
    }));
    EXPECT_EQ(issues()[0],
              std::make_pair(false,
                             QStringLiteral("A connection to the Corvane Management Portal hasn't been "
                                            "configured, therefore an issue report cannot be sent!")));
    EXPECT_EQ(archives.load(), 0);

    // The bundle's checks, straight through the builder: none, missing, empty.
    const QString failure = QStringLiteral("An error has been encountered while attempting to create an issue report!");
    QFile empty(machine.Path(QStringLiteral("empty.zip")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // Opened and closed without a write, which leaves a file of zero bytes. It exists, so only a
    // check of its size can reject it.
    empty.close();
    for (const std::string& path :
         { std::string(), machine.Path(QStringLiteral("missing.zip")).toStdString(), empty.fileName().toStdString() }) {
        SCOPED_TRACE(path);
        answer = path;
        Reporting::ReportingOperation reporting(rig.options, false, 0, false);
        // The flag is set after result is written, and the atomic store and load order the two.
        // The test thread may therefore read result once it has seen done, and not before.
        std::atomic<bool> done { false };
        Common::DataStructs::StatusMessage result;
        QThreadPool::globalInstance()->start([&] {
            result = controller.CreateIssueReport(reporting, QStringLiteral("d"), {}, false);
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] {
            return done.load();
        }));
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(QString::fromStdString(result.Message), failure);
        // A rejected bundle must leave nothing behind: no file in the report here, and the empty
        // archive removed from disk, as the check after the loop shows.
        EXPECT_TRUE(reporting.files.isEmpty());
    }
    EXPECT_FALSE(empty.exists());
}

// Compares sectors read through the controller with the bytes of the medium, at the start, inside
// and at the last sector of drives with 512- and 4096-byte sectors, and then one step beyond the
// end.
TEST(ControllerReportingTest, SectorReads)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { SizedDrive(0, 512, 2048), SizedDrive(1, 4096, 256) }, 1000.0);
    QByteArray pattern;
    // A run of 251 bytes does not divide either sector size, so its repeats shift from one sector
    // to the next: 512 mod 251 is 10 and 4096 mod 251 is 80. With 256 bytes each sector would look
    // the same and a read of the wrong one would go unnoticed.
    for (int i = 0; i < 251; ++i)
        pattern.append(char(i));
    for (int number : { 0, 1 })
        ASSERT_TRUE(MediumReadBack::Fill(number, pattern));
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && !UuidOfNumber(controller, 0).empty() && !UuidOfNumber(controller, 1).empty();
    }));
    // Turns the asynchronous request into a call that returns the data: it notes the count, asks,
    // waits for one more answer and returns the last. It uses EXPECT because ASSERT cannot be used
    // where a value is returned, and it copes with an empty log if no answer came.
    const auto read = [&](const std::string& uuid, std::uint64_t sector) {
        const std::size_t before = log.With([](const ReportLog& l) {
            return l.sectors.size();
        });
        controller.ReadDataRequest(QString::fromStdString(uuid), sector);
        EXPECT_TRUE(WaitUntil([&] {
            return log.With([](const ReportLog& l) {
                return l.sectors.size();
            }) == before + 1;
        }));
        return log.With([](const ReportLog& l) {
            return l.sectors.empty() ? QByteArray() : l.sectors.back();
        });
    };
    struct Row {
        int number;
        std::uint64_t sector;
        std::uint64_t sectors;
    };
    // Each row also gives the drive's sector count, which is the first number past the end. For
    // drive 0 sector 2047 is the last, at byte 1048064 of 1048576, and 2048 must answer with
    // nothing; for drive 1 the same holds for 255 and 256.
    for (const Row& row : { Row { 0, 0, 2048 }, Row { 0, 2047, 2048 }, Row { 1, 7, 256 }, Row { 1, 255, 256 } }) {
        SCOPED_TRACE(std::to_string(row.number) + ":" + std::to_string(row.sector));
        const MediumReadBack::Medium medium = MediumReadBack::Read(row.number);
        ASSERT_TRUE(medium.Ok());
        const QByteArray raw
            = medium.bytes.mid(qsizetype(row.sector * medium.sectorSize), qsizetype(medium.sectorSize));
        const QByteArray data = read(UuidOfNumber(controller, row.number), row.sector);
        EXPECT_EQ(data.size(), qsizetype(medium.sectorSize));
        EXPECT_EQ(data, raw);
        // At the end and past it: nothing.
        EXPECT_TRUE(read(UuidOfNumber(controller, row.number), row.sectors).isEmpty());
    }
    // An unknown drive is answered at once, without a task.
    const std::size_t before = log.With([](const ReportLog& l) {
        return l.sectors.size();
    });
    // No wait follows because the answer is expected before the call returns. The log's slot runs
    // inside the emit, so the entry is already there.
    controller.ReadDataRequest(QStringLiteral("NO-SUCH-DRIVE"), 0);
    EXPECT_TRUE(log.With([&](const ReportLog& l) {
        return l.sectors.size() == before + 1 && l.sectors.back().isEmpty();
    }));
}

// Changes options at run time and checks what follows. A pending report is rebuilt with the new
// file type, a report that is already saved is left alone, and the options file is rewritten at
// the path it was loaded from.
TEST(ControllerReportingTest, SettingsUpdateRebuildsPendingReportsAndWritesTheOptions)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site/my.cfg"), "report-file-types=x\n"));
    ControllerRig rig({ "--raid-skip", "--report-file-types=x" });
    // The Windows path and the file written above are the same place: the test machine keeps drive
    // C under drives/C.
    rig.options.SetConfigFilePath("C:\\site\\my.cfg");
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);

    // One saved (state 0: its only destination is a skipped kind) and one pending.
    Reporting::ReportingOperation saved = FinishedReport(rig.options, { "DRIVE-S" });
    Reporting::DestinationInfo skipped;
    skipped.uuid = QStringLiteral("KIND-THREE");
    skipped.type = static_cast<DestinationType>(3);
    saved.destinations = { skipped };
    // Saved directly, without being added, so it has no generated files. Still having none after
    // the settings update proves that it was not rebuilt.
    controller.SaveReportingOperation(saved);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    ASSERT_EQ(Stored(controller, saved.uuid).state, ErrorCode::Success);
    Reporting::ReportingOperation pending = FinishedReport(rig.options, { "DRIVE-P" });
    controller.AddReportingOperation(pending);
    ASSERT_EQ(Stored(controller, pending.uuid).state, ErrorCode::Pending);

    rig.options.SetString("report-file-types", "j");
    // The value contains a line break. In a file with one option per line its second half would
    // turn into a line of its own, so the test expects the whole option to be left out while the
    // harmless change beside it is written.
    rig.options.SetString("report-directory", "C:\\two\nlines");
    const std::size_t before = log.With([](const ReportLog& l) {
        return l.generated.size();
    });
    controller.OnSettingsUpdated();
    const auto generated = log.With([](const ReportLog& l) {
        return l.generated;
    });
    // Exactly one more announcement means that one of the two stored reports was regenerated, and
    // the uuid shows it was the pending one. The log can be read straight away since rebuilding
    // happens within OnSettingsUpdated.
    ASSERT_EQ(generated.size(), before + 1);
    EXPECT_EQ(generated.back().uuid, pending.uuid);
    EXPECT_EQ(Extensions(Stored(controller, pending.uuid)), QStringList { "json" });
    EXPECT_TRUE(Stored(controller, saved.uuid).files.isEmpty());
    EXPECT_EQ(Types(Stored(controller, saved.uuid)), std::vector<int> { 3 });

    // The options file is written where it was loaded from, without the value that
    // would have added a line of its own.
    const QByteArray file = machine.ReadFile(QStringLiteral("drives/C/site/my.cfg"));
    EXPECT_TRUE(file.contains("report-file-types=j")) << file.constData();
    EXPECT_FALSE(file.contains("report-directory")) << file.constData();
    EXPECT_FALSE(file.contains("lines"));
}

namespace {

// A 16 MiB stick with one FAT32 partition from 1 MiB to 9 MiB. The volume guid and the drive
// letter have to differ between sticks on one machine, while the model carries the number so that
// a destination's target text tells which stick was used.
QJsonObject Stick(int number, const char* guid, const char* letter)
{
    const QJsonObject partition { { "offset", kMiB },
                                  { "length", 8 * kMiB },
                                  { "volumeGuid", guid },
                                  { "letters", QJsonArray { letter } },
                                  { "fileSystem", "FAT32" } };
    return QJsonObject { { "number", number },
                         { "personality", "usb-generic" },
                         { "bus", "usb" },
                         { "model", QStringLiteral("Report Stick %1").arg(number) },
                         { "serial", QStringLiteral("RS%1").arg(number) },
                         { "sizeBytes", 16 * kMiB },
                         { "removable", true },
                         { "partitions", QJsonArray { partition } } };
}

} // namespace

// Runs a save with only a removable destination where no stick can be chosen, and checks the
// message for each reason. Nothing is connected to the prompt signal, so two untagged sticks end
// without a selection, whereas two tagged ones are refused as ambiguous.
TEST(ControllerRemovableTest, CandidateRulesWithoutAQuestion)
{
    struct Row {
        const char* name;
        int sticks;
        bool tag;
        const char* message;
        bool tagFiles = false;
    };
    for (const Row& row : { Row { "no stick", 0, false, "No removable destination detected" },
                            Row { "no tagged stick", 2, true, "No removable found with tag file" },
                            Row { "two sticks and nobody to answer", 2, false, "No removable destination selected" },
                            Row { "two tagged sticks", 2, true, "Multiple tagged removable devices found", true } }) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        QJsonArray drives;
        for (int i = 0; i < row.sticks; ++i)
            drives.append(Stick(i,
                                i ? "{7e5a0000-0000-4000-8000-0000000000d1}" : "{7e5a0000-0000-4000-8000-0000000000d0}",
                                i ? "F" : "E"));
        StorageDrives::Set(machine, drives);
        // The tag is a file in the root of the stick's volume. Its name must match the option
        // given further down, or the stick does not count as tagged.
        if (row.tagFiles) {
            for (const char* letter : { "E", "F" })
                ASSERT_TRUE(
                    machine.WriteFile(QStringLiteral("drives/%1/qm-report-tag").arg(QLatin1String(letter)), "tag"));
        }
        std::vector<std::string> tokens { "--raid-skip", "--report-file-types=x" };
        if (row.tag)
            tokens.push_back("--removable-device-tag-name=qm-report-tag");
        ControllerRig rig(tokens);
        Controller& controller = rig.Make();
        ReportLog log;
        log.Connect(controller);
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        // The tag already filters the device list. Two sticks without the file give 0 when a tag
        // is required, while two untagged sticks without that requirement and two tagged ones both
        // give 2.
        EXPECT_EQ(controller.GetRemovableDevices().size(), row.tagFiles || !row.tag ? std::size_t(row.sticks) : 0u);
        Reporting::ReportingOperation reporting = FinishedReport(rig.options, {});
        // Emptied so that the save itself has to supply the default destination, independent of
        // what generating would have added.
        reporting.destinations.clear();
        controller.SaveReportingOperation(reporting);
        ASSERT_TRUE(WaitUntil([&] {
            return log.Finished() == 1;
        }));
        const auto finished = log.LastFinished();
        EXPECT_EQ(finished.state, ErrorCode::ReportingError);
        // No destinations and no portal: one removable destination was added.
        ASSERT_EQ(Types(finished), std::vector<int> { 6 });
        ASSERT_EQ(finished.destinations[0].results.size(), 1u);
        EXPECT_EQ(finished.destinations[0].results[0].Message, row.message);
    }
}

namespace {

// Before any thread starts: mounts of this process alone, for the small and read-only
// file systems of the retry tests.
const bool privateMounts = [] {
    // A namespace change applies to the calling thread and is inherited by threads it creates
    // later, which is why this runs as a static initialiser before main. Marking the tree private
    // keeps later mounts from spreading back to the host. The second call is made only if the
    // first succeeded, and false tells the tests that mounts are not possible.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Volume guids for the sticks, fixed so that several tests can describe the same two.
const char* const StickGuids[] = { "{7e5a0000-0000-4000-8000-0000000000c0}", "{7e5a0000-0000-4000-8000-0000000000c1}" };

// Returns an empty array both for an empty file and for one that cannot be opened. Tests that
// compare two reads therefore check first that one of them is not empty.
QByteArray ReadHostFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saves a stored report and waits for its end.
Reporting::ReportingOperation SaveAndWait(Controller& controller, const ReportLog& log, const std::string& uuid)
{
    // Read before the save starts, because the end may come from another thread before the next
    // line runs. If the wait times out, the function returns a default operation rather than the
    // result of an earlier save, which would make the caller judge the wrong report.
    const std::size_t before = log.Finished();
    controller.OnSaveReport(uuid);
    EXPECT_TRUE(WaitUntil([&] {
        return log.Finished() == before + 1;
    }));
    return log.Finished() > before ? log.LastFinished() : Reporting::ReportingOperation {};
}

// Works like SaveAndWait but for one destination, named by its uuid. The others keep their earlier
// results, so the returned state still reflects them.
Reporting::ReportingOperation RetryAndWait(Controller& controller, const ReportLog& log, const std::string& uuid,
                                           const QString& destination)
{
    const std::size_t before = log.Finished();
    controller.OnRetrySaveReport(uuid, destination);
    EXPECT_TRUE(WaitUntil([&] {
        return log.Finished() == before + 1;
    }));
    return log.Finished() > before ? log.LastFinished() : Reporting::ReportingOperation {};
}

// Text for failure messages, so it must not fail itself: an index past the last destination or a
// destination without results gives an empty string.
std::string FirstMessage(const Reporting::ReportingOperation& reporting, int destination = 0)
{
    if (reporting.destinations.size() <= destination || reporting.destinations[destination].results.empty())
        return {};
    return reporting.destinations[destination].results.front().Message;
}

} // namespace

// Follows the choice between two sticks through a series of saves. The counter asked is the main
// evidence: it goes to 1 with the first save, stays there while the stick is remembered, and
// reaches 2 and 3 when a choice is needed again. Reports take over the remembered stick when they
// are generated, so the time at which a report was added matters.
TEST(ControllerRemovableTest, TheChoiceIsAskedRememberedAndReset)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { Stick(0, StickGuids[0], "E"), Stick(1, StickGuids[1], "F") });
    ControllerRig rig({ "--raid-skip", "--report-file-types=x" });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    std::atomic<int> asked { 0 };
    std::mutex answerLock;
    QString answer;
    bool rememberAnswer = false;
    const auto setAnswer = [&](const std::string& uuid, bool remember) {
        std::lock_guard<std::mutex> guard(answerLock);
        answer = QString::fromStdString(uuid);
        rememberAnswer = remember;
    };
    // The slot answers through its reference parameters, so it has to run inside the emit; a
    // queued connection would come too late for the controller, which reads both values right
    // after emitting. It therefore runs in the thread that saves, which is why the answer is
    // guarded by a lock and the counter is atomic.
    auto prompt = QObject::connect(
        &controller, &Controller::PromptSelectRemovable, &controller,
        [&](QString& target, bool& remember) {
            std::lock_guard<std::mutex> guard(answerLock);
            ++asked;
            target = answer;
            remember = rememberAnswer;
        },
        Qt::DirectConnection);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && controller.GetRemovableDevices().size() == 2;
    }));
    const std::string stick0 = UuidOfNumber(controller, 0);
    const std::string stick1 = UuidOfNumber(controller, 1);
    // Returns the stored copy rather than the local object, since the destination with its
    // remembered stick is filled in by the controller.
    const auto add = [&] {
        Reporting::ReportingOperation reporting = FinishedReport(rig.options, {});
        controller.AddReportingOperation(reporting);
        return Stored(controller, reporting.uuid);
    };
    // Every report here has the same file name: each save starts with empty folders, so that a
    // second one is not written beside the first under another name.
    const auto save = [&](const std::string& uuid) {
        for (const char* letter : { "E", "F" })
            QDir(machine.Path(QStringLiteral("drives/%1/reports").arg(QLatin1String(letter)))).removeRecursively();
        return SaveAndWait(controller, log, uuid);
    };
    // Reads the report back from one stick. The path is built from the file name of the save's
    // result, so files[0] must exist, which holds here because the rig asks for XML alone.
    const auto onStick = [&](const char* letter, const Reporting::ReportingOperation& saved) {
        return machine.ReadFile(
            QStringLiteral("drives/%1/reports/%2.xml").arg(QLatin1String(letter), saved.files[0].fileName));
    };

    // Added now and saved much later. It carries no stick because none had been remembered yet,
    // and that forces a fresh question even after another report's choice was remembered.
    const Reporting::ReportingOperation early = add();
    const Reporting::ReportingOperation first = add();
    ASSERT_EQ(Types(first), std::vector<int> { 6 });
    EXPECT_TRUE(first.destinations[0].removableTarget.isEmpty());

    // Two sticks and no remembered one: asked, answered with remember.
    setAnswer(stick0, true);
    Reporting::ReportingOperation saved = save(first.uuid);
    EXPECT_EQ(saved.state, ErrorCode::Success) << FirstMessage(saved);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_TRUE(saved.destinations[0].target.endsWith(QLatin1String("Report Stick 0")))
        << saved.destinations[0].target.toStdString();
    EXPECT_EQ(onStick("E", saved).toStdString(), saved.files[0].content);

    // Generated after the answer: the remembered stick, no question.
    const Reporting::ReportingOperation later = add();
    EXPECT_EQ(later.destinations[0].removableTarget, QString::fromStdString(stick0));
    saved = save(later.uuid);
    EXPECT_EQ(saved.state, ErrorCode::Success) << FirstMessage(saved);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(onStick("E", saved).toStdString(), saved.files[0].content);

    // Generated before it: the choice is made anew (the remembered stick forgotten), now
    // without remember.
    setAnswer(stick1, false);
    saved = save(early.uuid);
    EXPECT_EQ(saved.state, ErrorCode::Success) << FirstMessage(saved);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(onStick("F", saved).toStdString(), saved.files[0].content);
    // A question answered without remember also drops the stick remembered before, so a report
    // added now carries none.
    EXPECT_TRUE(add().destinations[0].removableTarget.isEmpty());

    // Remembered again, then that stick is pulled: the choice falls to the only one left,
    // without a question, and the remembered stick is forgotten.
    setAnswer(stick0, true);
    saved = save(add().uuid);
    EXPECT_EQ(saved.state, ErrorCode::Success) << FirstMessage(saved);
    EXPECT_EQ(asked.load(), 3);
    // Added while the stick is still remembered, so its destination points at a device that is
    // about to disappear. The save has to deal with that target and not only with an empty one.
    const Reporting::ReportingOperation pulled = add();
    EXPECT_EQ(pulled.destinations[0].removableTarget, QString::fromStdString(stick0));
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    // The save must not start while the controller still lists the pulled stick, or it could try
    // to write there.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetRemovableDevices().size() == 1;
    }));
    saved = save(pulled.uuid);
    EXPECT_EQ(saved.state, ErrorCode::Success) << FirstMessage(saved);
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(onStick("F", saved).toStdString(), saved.files[0].content);
    EXPECT_TRUE(add().destinations[0].removableTarget.isEmpty());

    // Two sticks again and nobody to answer: nothing chosen, the report kept for a retry.
    ASSERT_TRUE(StorageDrives::SetPresent(0, true));
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetRemovableDevices().size() == 2;
    }));
    // Without a receiver the emit leaves the target as it was, which counts as no choice.
    QObject::disconnect(prompt);
    const Reporting::ReportingOperation unanswered = add();
    saved = save(unanswered.uuid);
    EXPECT_EQ(saved.state, ErrorCode::ReportingError);
    ASSERT_EQ(saved.destinations[0].results.size(), 1u);
    EXPECT_EQ(FirstMessage(saved), "No removable destination selected");
    EXPECT_EQ(Stored(controller, unanswered.uuid).state, ErrorCode::ReportingError);
    controller.Shutdown();
}

// Fills a tiny file system, lets the delivery to it fail and frees it again. The report must still
// be there with its content, so that the retry can write the same files.
TEST(ControllerDeliveryTest, AFullFolderKeepsTheReportForTheRetry)
{
    ASSERT_TRUE(privateMounts) << "no private mount namespace";
    TestMachine machine;
    const QString small = machine.Path(QStringLiteral("small"));
    QDir().mkpath(small);
    // 65536 bytes hold at most sixteen of the 4096-byte blocks written below, so the filling ends
    // quickly. The mount exists only in this process's namespace, hence the check at the top.
    ASSERT_EQ(::mount("tmpfs", small.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0);
    // Leave the file system almost full.
    {
        QFile filler(small + "/filler");
        // Unbuffered, so that a short write shows the moment the file system is full; with Qt's
        // buffer the loop would keep counting bytes that had not reached the disk. The braces
        // close the file before the report is saved.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {}
    }

    ControllerRig rig({ "--raid-skip", "--report-file-types=jx", "--report-directory=" + small.toStdString() });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    Reporting::ReportingOperation reporting = FinishedReport(rig.options, { "DRIVE-F" });
    controller.AddReportingOperation(reporting);
    Reporting::ReportingOperation finished = SaveAndWait(controller, log, reporting.uuid);
    EXPECT_EQ(finished.state, ErrorCode::ReportingError);
    ASSERT_EQ(Types(finished), std::vector<int> { 0 });
    // Two files are delivered and either may be the one that meets the full disk, so each result
    // is searched for the system's message.
    bool full = false;
    for (const auto& result : finished.destinations[0].results)
        full = full || (!result.Success && result.Message.find("No space left on device") != std::string::npos);
    EXPECT_TRUE(full) << FirstMessage(finished);
    EXPECT_EQ(Stored(controller, reporting.uuid).state, ErrorCode::ReportingError);

    // Once there is room the retry writes every file whole.
    ASSERT_TRUE(QFile::remove(small + "/filler"));
    finished = RetryAndWait(controller, log, reporting.uuid, finished.destinations[0].uuid);
    EXPECT_EQ(finished.state, ErrorCode::Success) << FirstMessage(finished);
    ASSERT_EQ(Extensions(finished), (QStringList { "json", "xml" }));
    for (const auto& file : finished.files) {
        SCOPED_TRACE(file.extension.toStdString());
        const QByteArray written = ReadHostFile(small + "/" + file.fileName + "." + file.extension);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(written.toStdString(), file.content);
    }
    // Comes before the unmount, because a file system with files still open cannot be unmounted.
    controller.Shutdown();
    ::umount(small.toLocal8Bit().constData());
}

// Shows that the save is routed to the bootable destination even when it has to refuse. The
// refusal is recorded as that destination's result, and the report ends as failed with the reason
// in it.
TEST(ControllerDeliveryTest, BootableSavesReachTheirDestination)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip", "--report-file-types=x", "--bootable-report" });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    // A self-test names no drive that may be repartitioned.
    Reporting::ReportingOperation reporting = FinishedReport(rig.options, { "DRIVE-B" });
    reporting.report.Jobs[0]->Operations[0]->Type = 4;
    controller.AddReportingOperation(reporting);
    ASSERT_EQ(Types(Stored(controller, reporting.uuid)), std::vector<int> { 2 });
    const Reporting::ReportingOperation finished = SaveAndWait(controller, log, reporting.uuid);
    EXPECT_EQ(finished.state, ErrorCode::ReportingError);
    EXPECT_EQ(FirstMessage(finished), "Cannot save bootable report for this operation");
}

// Runs against an actual smbd. Missing mount rights fail the test, whereas a missing server or
// missing FUSE support skips it, since those depend on what is installed on the host.
class ControllerShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(privateMounts) << "no private mount namespace";
        if (!server.Start())
            GTEST_SKIP() << "Samba server unavailable: " << server.Error().toStdString();
        // The helper returns the reason as text, and an empty one means that FUSE can be used.
        if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            GTEST_SKIP() << "FUSE unavailable: " << fuse.toStdString();
    }

    // The password is a parameter with the valid one as its default, and the share's name goes
    // into the directory option.
    static std::vector<std::string> ShareTokens(const char* password = SambaServer::Password)
    {
        return { std::string("--samba-server=") + SambaServer::Address,
                 std::string("--samba-user=") + SambaServer::User, std::string("--samba-password=") + password,
                 std::string("--samba-directory=") + SambaServer::Share };
    }

    // The share as smbclient reads it.
    QByteArray FromShare(const QString& name)
    {
        QTemporaryDir dir;
        QFile auth(dir.filePath(QStringLiteral("auth")));
        EXPECT_TRUE(auth.open(QIODevice::WriteOnly));
        auth.write(QStringLiteral("username = %1\npassword = %2\n")
                       .arg(QLatin1String(SambaServer::User), QLatin1String(SambaServer::Password))
                       .toUtf8());
        auth.close();
        const QString local = dir.filePath(QStringLiteral("copy"));
        QProcess client;
        client.start(
            QStringLiteral("smbclient"),
            { QStringLiteral("//%1/%2").arg(QLatin1String(SambaServer::Address), QLatin1String(SambaServer::Share)),
              QStringLiteral("-A"), auth.fileName(), QStringLiteral("-c"),
              QStringLiteral("get \"%1\" \"%2\"").arg(name, local) });
        client.waitForFinished(60000);
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        return ReadHostFile(local);
    }

    TestMachine machine;
    SambaServer server;
};

TEST_F(ControllerShareTest, TheShareTestSpeaksToSmbd)
{
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    const auto credentials = [](const char* password) {
        Reporting::ReportingCredentials share;
        share.type = 1;
        share.server = QString::fromLatin1(SambaServer::Address);
        share.user = QString::fromLatin1(SambaServer::User);
        share.password = QString::fromLatin1(password);
        share.directory = QString::fromLatin1(SambaServer::Share);
        return share;
    };
    // Listed before the two tests so that any file a connection test leaves on the share shows up
    // as a difference at the end.
    const QStringList before = QDir(server.SharePath()).entryList(QDir::Files);
    // The same share is tested with the right and with a wrong password. The second run shows that
    // success depends on the login and not merely on the server being reachable. Each must answer
    // with one result, and the wait is long because a refused connection can take its time.
    for (const auto& [password, works] : { std::pair<const char*, bool> { SambaServer::Password, true },
                                           std::pair<const char*, bool> { "not the password", false } }) {
        SCOPED_TRACE(password);
        const std::size_t count = log.With([](const ReportLog& l) {
            return l.tests.size();
        });
        controller.OnTestReportingDestination(credentials(password));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return log.With([](const ReportLog& l) {
                    return l.tests.size();
                }) == count + 1;
            },
            std::chrono::seconds(90)));
        const auto results = log.With([](const ReportLog& l) {
            return l.tests.back();
        });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].Success, works) << results[0].Message;
    }
    // A test writes nothing.
    EXPECT_EQ(QDir(server.SharePath()).entryList(QDir::Files), before);
}

// Makes the share read-only beneath the server, checks that the save fails without leaving a file,
// then lifts the restriction and retries. It proves that the report's content outlives a failed
// delivery to a share.
TEST_F(ControllerShareTest, AReadOnlyShareKeepsTheReportUntilItIsWritable)
{
    // Kept in a variable because the mount calls take raw pointers into it, which must stay valid
    // for each call.
    const QByteArray sharePath = server.SharePath().toLocal8Bit();
    ASSERT_EQ(::mount(sharePath.constData(), sharePath.constData(), nullptr, MS_BIND, nullptr), 0);
    // The read-only flag needs this second call, since the kernel ignores it while a bind mount is
    // being created. The folder was first bound onto itself so that the restriction covers just
    // the share and not the file system it lies on.
    ASSERT_EQ(::mount(nullptr, sharePath.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    std::vector<std::string> tokens = ShareTokens();
    tokens.insert(tokens.end(), { "--raid-skip", "--report-file-types=jx" });
    ControllerRig rig(tokens);
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    Reporting::ReportingOperation reporting = FinishedReport(rig.options, { "DRIVE-S" });
    controller.AddReportingOperation(reporting);
    ASSERT_EQ(Types(Stored(controller, reporting.uuid)), std::vector<int> { 1 });
    Reporting::ReportingOperation finished = SaveAndWait(controller, log, reporting.uuid);
    EXPECT_EQ(finished.state, ErrorCode::ReportingError);
    // One result per file, json and xml, so a failure on the first does not end the delivery
    // without a word on the second.
    ASSERT_EQ(finished.destinations[0].results.size(), 2u);
    EXPECT_FALSE(finished.destinations[0].results[0].Success);
    EXPECT_TRUE(QDir(server.SharePath()).entryList(QDir::Files).isEmpty());

    // The same remount without the read-only flag makes the share writable again while smbd keeps
    // running.
    ASSERT_EQ(::mount(nullptr, sharePath.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0);
    finished = RetryAndWait(controller, log, reporting.uuid, finished.destinations[0].uuid);
    EXPECT_EQ(finished.state, ErrorCode::Success) << FirstMessage(finished);
    for (const auto& file : finished.files) {
        SCOPED_TRACE(file.extension.toStdString());
        EXPECT_EQ(FromShare(file.fileName + "." + file.extension).toStdString(), file.content);
    }
    ::umount(sharePath.constData());
}

namespace {

// Joined from the build directory at compile time. It names the public half of the signing key,
// with which the tests verify the signature of a delivered XML report.
const QString ReportSigningKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/ReportSigningKey.pem");

// Every delivery peer at once: smbd first (it moves the process into a network of its
// own), then the stand-in portal over TLS on that loopback.
class ControllerDeliveryEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Start())
            GTEST_SKIP() << "Samba server unavailable: " << server.Error().toStdString();
        if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            GTEST_SKIP() << "FUSE unavailable: " << fuse.toStdString();
        QString error;
        // Starts after smbd because the portal listens on the loopback of the network the process
        // is in at that moment; started earlier, it would be left on the other side of the move. A
        // failure is returned as a null pointer with the reason in error.
        portal = StandInPortal::StartTrusted(certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
        portal->AddAccount(QString::fromLatin1(PortalUser), QString::fromLatin1(PortalPassword));
    }

    QByteArray FromShare(const QString& name)
    {
        QTemporaryDir dir;
        QFile auth(dir.filePath(QStringLiteral("auth")));
        EXPECT_TRUE(auth.open(QIODevice::WriteOnly));
        auth.write(QStringLiteral("username = %1\npassword = %2\n")
                       .arg(QLatin1String(SambaServer::User), QLatin1String(SambaServer::Password))
                       .toUtf8());
        auth.close();
        const QString local = dir.filePath(QStringLiteral("copy"));
        // Fetches a file through smbclient as the share fixture does, but runs it through ToolRun,
        // which returns the exit code and the error text together.
        const ToolRun run = ToolRun::Of(
            QStringLiteral("smbclient"),
            { QStringLiteral("//%1/%2").arg(QLatin1String(SambaServer::Address), QLatin1String(SambaServer::Share)),
              QStringLiteral("-A"), auth.fileName(), QStringLiteral("-c"),
              QStringLiteral("get \"%1\" \"%2\"").arg(name, local) });
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return ReadHostFile(local);
    }

    // Members are destroyed in reverse order, so the portal goes first, before the certificates it
    // was started with, the server and the machine whose folder holds its files.
    TestMachine machine;
    SambaServer server;
    TestCertificates certificates;
    std::unique_ptr<StandInPortal> portal;
};

} // namespace

// Erases two drives in one run and follows the single report to a folder, a share, the drives
// themselves, a chosen stick and the portal. Every copy is compared with the one in the folder,
// and outside tools read the files to confirm that they are well formed.
TEST_F(ControllerDeliveryEndToEndTest, TwoErasedDrivesReachEveryDestination)
{
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0),
                                    EraseTestDrives::Entry(EraseTestDrives::Kind::AtaHdd, 1),
                                    Stick(2, StickGuids[0], "E"), Stick(3, StickGuids[1], "F") },
                       EraseTestDrives::kSpeedFactor);
    const QString folder = machine.Path(QStringLiteral("reports"));
    std::vector<std::string> tokens {
        "--raid-skip",
        "--erasure-standard=hmg_lower",
        "--auto-save-reports",
        "--report-file-types=pjx",
        "--report-directory=" + folder.toStdString(),
        std::string("--samba-server=") + SambaServer::Address,
        std::string("--samba-user=") + SambaServer::User,
        std::string("--samba-password=") + SambaServer::Password,
        std::string("--samba-directory=") + SambaServer::Share,
        "--fingerprint-device",
        "--fingerprint-sector=100",
        "--report-to-removable",
        "--corvane-url=" + portal->HttpsUrl().toStdString(),
        std::string("--corvane-username=") + PortalUser,
        std::string("--corvane-password=") + PortalPassword,
        "--corvane-validate-remote-certificate",
    };
    ControllerRig rig(tokens);
    // The machine's own inventory, which every report's hardware section is taken from.
    rig.services.inventory = &Common::Hardware::HardwareInfo::Instance();
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    std::atomic<int> asked { 0 };
    // A plain string is enough although the slot reads it elsewhere: it is assigned once, before
    // the erasure starts, and the question can only come after that.
    std::string chosen;
    QObject::connect(
        &controller, &Controller::PromptSelectRemovable, &controller,
        [&](QString& target, bool& remember) {
            ++asked;
            target = QString::fromStdString(chosen);
            remember = true;
        },
        Qt::DirectConnection);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && controller.GetRemovableDevices().size() == 2
            && !UuidOfNumber(controller, 0).empty() && !UuidOfNumber(controller, 1).empty();
    }));
    chosen = UuidOfNumber(controller, 3);
    Common::DataStructs::StorageDevice first;
    first.UUID = UuidOfNumber(controller, 0);
    Common::DataStructs::StorageDevice second;
    second.UUID = UuidOfNumber(controller, 1);
    // Both drives go into one request, without options of their own, so the controller treats them
    // as one operation. That is why one report is expected below and not one per drive.
    controller.OnStartErasure({ { first, std::nullopt }, { second, std::nullopt } });
    ASSERT_TRUE(WaitUntil(
        [&] {
            return log.Finished() == 1;
        },
        std::chrono::seconds(280)));
    // Leaves time for a second report or a second save to appear before both counts are compared
    // with one.
    Spin(std::chrono::milliseconds(500));
    ASSERT_EQ(log.With([](const ReportLog& l) {
        return l.generated.size();
    }),
              1u);
    ASSERT_EQ(log.Finished(), 1u);
    const Reporting::ReportingOperation finished = log.LastFinished();
    for (const auto& destination : finished.destinations)
        for (const auto& result : destination.results)
            EXPECT_TRUE(result.Success) << int(destination.type) << ": " << result.Message;
    EXPECT_EQ(finished.state, ErrorCode::Success);
    // The order matches the fixed order from the generation table without the bootable kind. The
    // checks below depend on it: index 3 is the removable destination, and files[0], files[1] and
    // files[2] are the PDF, the JSON and the XML.
    ASSERT_EQ(Types(finished), (std::vector<int> { 1, 0, 9, 6, 8 }));
    EXPECT_EQ(asked.load(), 1);
    ASSERT_EQ(Extensions(finished), (QStringList { "pdf", "json", "xml" }));

    // The folder: a signed XML that xmllint reads, JSON that python reads, a PDF that
    // names both drives.
    const QString xmlPath = folder + "/" + finished.files[2].fileName + ".xml";
    const QByteArray xml = ReadHostFile(xmlPath);
    EXPECT_EQ(xml.toStdString(), finished.files[2].content);
    const ToolRun lint = ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--noout"), xmlPath });
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    EXPECT_TRUE(SignedXmlCheck::Verifies(xml, ReportSigningKey));
    const ToolRun json
        = ToolRun::Of(QStringLiteral("python3"),
                      { QStringLiteral("-c"), QStringLiteral("import json,sys; json.load(open(sys.argv[1]))"),
                        folder + "/" + finished.files[1].fileName + ".json" });
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const ToolRun pdf = ToolRun::Of(QStringLiteral("pdftotext"),
                                    { folder + "/" + finished.files[0].fileName + ".pdf", QStringLiteral("-") });
    EXPECT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.contains("E2EATASSD01")) << pdf.out.left(2000).toStdString();
    EXPECT_TRUE(pdf.out.contains("E2EATAHDD01"));

    // The share and the chosen stick hold the same bytes as the folder.
    for (const auto& file : finished.files) {
        SCOPED_TRACE(file.extension.toStdString());
        const QString name = file.fileName + "." + file.extension;
        const QByteArray inFolder = ReadHostFile(folder + "/" + name);
        ASSERT_FALSE(inFolder.isEmpty());
        EXPECT_EQ(FromShare(name), inFolder);
        EXPECT_EQ(machine.ReadFile("drives/F/reports/" + name), inFolder);
        // Both sticks were present, so an empty read from E proves that the report went to the
        // chosen one alone.
        EXPECT_TRUE(machine.ReadFile("drives/E/reports/" + name).isEmpty());
    }
    // The report was generated before the question was answered, so its destination holds no
    // remembered stick. What was chosen shows in the target text instead.
    EXPECT_EQ(finished.destinations[3].removableTarget, QString());
    EXPECT_TRUE(finished.destinations[3].target.endsWith(QLatin1String("Report Stick 3")));

    // The portal got the XML.
    ASSERT_EQ(portal->Uploads().size(), 1);
    EXPECT_EQ(portal->Uploads()[0].back().body.toStdString(), finished.files[2].content);

    // Each erased drive holds its fingerprint at sector 100.
    for (int number : { 0, 1 }) {
        SCOPED_TRACE(number);
        const MediumReadBack::Medium medium = MediumReadBack::Read(number);
        ASSERT_TRUE(medium.Ok());
        const QByteArray raw = medium.bytes.mid(qsizetype(100 * medium.sectorSize), qsizetype(medium.sectorSize));
        // The text must begin at the first byte of sector 100, and the drive's own name has to be
        // in its sector; a fingerprint written to the wrong one of the two drives would fail here.
        EXPECT_TRUE(raw.startsWith(QByteArray::fromStdString("Asset: " + finished.report.Uuid)))
            << raw.left(80).toStdString();
        EXPECT_TRUE(raw.contains(number == 0 ? "E2EATASSD01" : "E2EATAHDD01"));
    }

    // Counted instead of merely looked up: the reporting entries belong to one report and must
    // appear once, while the erasure result appears once per drive.
    QStringList statistics;
    for (const auto& message : rig.worker.GetQueuedStatistics())
        statistics.append(message.action + "=" + message.label);
    for (const char* expected : { "report_to_cmc=true", "report_to_network_share=true", "report_to_removable=true",
                                  "report_file_types=pjx", "reporting_success=true" })
        EXPECT_EQ(statistics.count(QLatin1String(expected)), 1) << expected;
    EXPECT_EQ(statistics.count(QStringLiteral("erasure_result=Success")), 2);
    controller.Shutdown();
}

// Decrypts the delivered files with the openssl command line, independently of the code that
// encrypted them, and checks that the clear text is the report itself.
TEST(ControllerDeliveryTest, EncryptedFilesInTheFolderDecryptWithOpenssl)
{
    TestMachine machine;
    const QString folder = machine.Path(QStringLiteral("sealed"));
    // Spaces, quotes and a dollar sign would be altered if the password ever passed through shell
    // expansion. The script gets it through the environment and prints it quoted, without a
    // newline, because one extra byte would give a different hash and so a different key.
    const std::string password = "sealed 'reports' $1";
    ControllerRig rig({ "--raid-skip", "--report-file-types=jx", "--report-directory=" + folder.toStdString(),
                        "--encrypt-reports=" + password });
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    Reporting::ReportingOperation reporting = FinishedReport(rig.options, { "DRIVE-E" });
    controller.AddReportingOperation(reporting);
    const Reporting::ReportingOperation finished = SaveAndWait(controller, log, reporting.uuid);
    EXPECT_EQ(finished.state, ErrorCode::Success) << FirstMessage(finished);
    ASSERT_EQ(Extensions(finished), (QStringList { "json.enc", "xml.enc" }));

    // Base64 of a 16-byte IV and AES-256-CBC under the SHA-256 of the password.
    const QString script = QStringLiteral(R"sh(set -e
cd "$WORK"
openssl base64 -d -A -in "$IN" -out raw
head -c 16 raw | od -An -tx1 | tr -d ' \n' > iv
tail -c +17 raw > body
key=$(printf %s "$PASSWORD" | openssl dgst -sha256 -r | cut -d' ' -f1)
openssl enc -d -aes-256-cbc -K "$key" -iv "$(cat iv)" -in body -out plain
cat plain
)sh");
    // The script splits the decoded bytes at 16: head takes the IV and tail starts at byte 17,
    // counting from one. It stops at the first failing command, so an exit code of 0 means that
    // every step worked and that the output is the whole clear text.
    QStringList plain;
    for (const auto& file : finished.files) {
        SCOPED_TRACE(file.extension.toStdString());
        const QString path = folder + "/" + file.fileName + "." + file.extension;
        ASSERT_TRUE(QFile::exists(path));
        QTemporaryDir work;
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WORK"), work.path());
        env.insert(QStringLiteral("IN"), path);
        env.insert(QStringLiteral("PASSWORD"), QString::fromStdString(password));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        plain.append(QString::fromUtf8(process.readAllStandardOutput()));
    }
    ASSERT_EQ(plain.size(), 2);
    // The clear texts are the generators' own: a JSON document and the signed XML.
    Reporting::Generators::JsonGenerator json;
    // Generated again from the finished report and compared in full, which also requires the
    // generator to give the same text for the same report.
    EXPECT_EQ(plain[0].toStdString(), json.Create(finished.report).content);
    const ToolRun loads
        = ToolRun::Of(QStringLiteral("python3"),
                      { QStringLiteral("-c"), QStringLiteral("import json,sys; json.loads(sys.argv[1])"), plain[0] });
    EXPECT_EQ(loads.exitCode, 0) << loads.err.toStdString();
    EXPECT_TRUE(SignedXmlCheck::Verifies(plain[1].toUtf8(), ReportSigningKey));
    controller.Shutdown();
}

namespace {

// Holds a drive busy until the test ends.
class HoldingOperation : public IDeviceOperation {
public:
    void Run() override
    {
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool Cancel(CancelSource) override
    {
        cancelled = true;
        return true;
    }
    bool IsCancelled() const override { return cancelled; }
    Common::DataStructs::WipeProgress GetProgress() override { return {}; }
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    std::atomic<bool> cancelled { false };
};

// A stick without a partition and so without a place to write to. The guid and letter passed on
// are dropped together with the partition entry, so they cannot clash with another stick's.
QJsonObject BareStick(int number)
{
    QJsonObject stick = Stick(number, StickGuids[0], "G");
    stick.remove("partitions");
    return stick;
}

// Opens a sealed issue report as its reader would; true when unzip finds the bundle sound.
bool BundleOpens(const QByteArray& xml, QString& why)
{
    // Lives until both checks are done, as the bundle is unpacked into it and then tested there.
    // Only the first check fills why, so an empty reason with a false result means that unzip
    // rejected the bundle.
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("bundle.zip"));
    return SealedIssueReport::OpenBundle(xml, QStringLiteral(QM_BINARY_DIR "/secrets"), zip, why)
        && UnzipReader::TestsClean(zip);
}

} // namespace

// Saves issue reports to one named stick, to every stick at once, and to a stick in use. The third
// stick has no partition and serves as the one that fails, and later as the one that is busy.
TEST(ControllerIssueReportTest, SavedToSticks)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { Stick(0, StickGuids[0], "E"), Stick(1, StickGuids[1], "F"), BareStick(2) });
    ControllerRig rig({ "--raid-skip" });
    const QString bundle = machine.Path(QStringLiteral("bundle.zip"));
    // Builds a real zip, unlike the other issue report tests, because here the sealed bundle is
    // opened again and checked. A failing python run is passed on as an empty path, which the
    // controller treats as no bundle.
    rig.services.createIssueArchive = [&] {
        const QString log = machine.Path(QStringLiteral("debug.txt"));
        QFile text(log);
        if (text.open(QIODevice::WriteOnly))
            text.write("a line of the log\n");
        text.close();
        const ToolRun zipped = ToolRun::Of(QStringLiteral("python3"),
                                           { QStringLiteral("-c"),
                                             QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                                            "z.write(sys.argv[2],'debug.txt'); z.close()"),
                                             bundle, log });
        return zipped.exitCode == 0 ? bundle.toStdString() : std::string();
    };
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && controller.GetRemovableDevices().size() == 3;
    }));
    const auto issues = [&] {
        return log.With([](const ReportLog& l) {
            return l.issues;
        });
    };

    // One stick, by name: the sealed bundle opens.
    controller.OnSaveIssueReport(QString::fromStdString(UuidOfNumber(controller, 0)), QStringLiteral("support case"),
                                 QStringLiteral("the fan is loud"), false);
    ASSERT_TRUE(WaitUntil([&] {
        return issues().size() == 1;
    }));
    EXPECT_TRUE(issues()[0].first) << issues()[0].second.toStdString();
    const QByteArray xml = machine.ReadFile(QStringLiteral("drives/E/reports/support case.xml"));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.contains("the fan is loud"));
    QString why;
    EXPECT_TRUE(BundleOpens(xml, why)) << why.toStdString();
    EXPECT_FALSE(QFile::exists(bundle));

    // "all": every stick is tried, the first failure is the answer.
    const auto toAll = [&] {
        Reporting::ReportingOperation reporting(rig.options, false, 0, false);
        Reporting::DestinationInfo all;
        all.uuid = QStringLiteral("ALL-STICKS");
        all.type = DestinationType::RemovableDevice;
        all.removableTarget = QStringLiteral("all");
        reporting.destinations.append(all);
        std::atomic<bool> done { false };
        Common::DataStructs::StatusMessage result;
        // A thread of its own that ends here: the crypto library frees its per-thread state
        // only when a thread ends, and pool threads may outlive the test.
        std::thread worker([&] {
            result
                = controller.CreateIssueReport(reporting, QStringLiteral("to all"), QStringLiteral("everywhere"), true);
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] {
            return done.load();
        }));
        // The flag is set shortly before the thread ends, so seeing it is not enough; the join
        // waits until the thread has really finished.
        worker.join();
        return std::make_pair(result, reporting);
    };
    auto [result, reporting] = toAll();
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, "No Partition on the target removable. Cannot mount or save reports to this device.");
    // Three results although the third stick failed: the two good sticks were still written, and
    // the overall answer carries the failure.
    EXPECT_EQ(reporting.destinations[0].results.size(), 3u);
    for (const char* letter : { "E", "F" })
        EXPECT_TRUE(machine.ReadFile(QStringLiteral("drives/%1/reports/everywhere.xml").arg(QLatin1String(letter)))
                        .contains("to all"))
            << letter;

    // The bare stick busy: no longer a candidate, so "all" succeeds on the other two, and
    // naming it finds nothing.
    const std::string bare = UuidOfNumber(controller, 2);
    // The manager takes ownership of the operation. The wait that follows is needed because the
    // list of removable devices has to drop the busy stick before the next attempt.
    ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(bare, std::make_unique<HoldingOperation>(), true));
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetRemovableDevices().size() == 2;
    }));
    std::tie(result, reporting) = toAll();
    EXPECT_TRUE(result.Success) << result.Message;
    EXPECT_EQ(reporting.destinations[0].results.size(), 2u);
    controller.OnSaveIssueReport(QString::fromStdString(bare), {}, QStringLiteral("busy"), false);
    ASSERT_TRUE(WaitUntil([&] {
        return issues().size() == 2;
    }));
    EXPECT_EQ(issues()[1], std::make_pair(false, QStringLiteral("Unable to find the target removable device.")));
    // Releases the stick before the shutdown, so the controller is not left with an operation that
    // ends only when cancelled.
    controller.GetDeviceOperationManager().RemoveOperation(bare);
    controller.Shutdown();
}

// On a machine running Windows PE a settings change is also written to live-boot sticks,
// recognised here by sources/boot.wim. The stick with a running operation must be left out, while
// the main options file is updated as usual.
TEST(ControllerSettingsTest, WindowsPeCopiesTheOptionsOntoIdleBootSticks)
{
    TestMachine machine(QJsonObject { { "winpe", true } });
    // Two live-boot sticks; one of them is about to be erased.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/sources/boot.wim"), "boot image"));
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/F/sources/boot.wim"), "boot image"));
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site/my.cfg"), "report-file-types=x\n"));
    StorageDrives::Set(machine, QJsonArray { Stick(0, StickGuids[0], "E"), Stick(1, StickGuids[1], "F") });
    ControllerRig rig({ "--raid-skip", "--report-file-types=x", "--samba-password=share-Secret-9" });
    rig.options.SetConfigFilePath("C:\\site\\my.cfg");
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && !UuidOfNumber(controller, 0).empty() && !UuidOfNumber(controller, 1).empty();
    }));
    // Stick 1 is drive F. Occupying it here explains the missing file on F in the checks below, as
    // both sticks are otherwise set up alike.
    const std::string busy = UuidOfNumber(controller, 1);
    ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(busy, std::make_unique<HoldingOperation>(), true));

    rig.options.SetString("report-file-types", "j");
    controller.OnSettingsUpdated();
    // The copy lies in the root of the stick under the name of the main options file. It can be
    // read without waiting because the settings update has written it by the time it returns.
    const QByteArray copy = machine.ReadFile(QStringLiteral("drives/E/my.cfg"));
    EXPECT_TRUE(copy.contains("report-file-types=j")) << copy.constData();
    // Secrets travel encrypted, as in the main file.
    EXPECT_TRUE(copy.contains("samba-password=<enc>")) << copy.constData();
    EXPECT_FALSE(copy.contains("share-Secret-9"));
    EXPECT_TRUE(machine.ReadFile(QStringLiteral("drives/C/site/my.cfg")).contains("report-file-types=j"));
    EXPECT_FALSE(QFile::exists(machine.Path(QStringLiteral("drives/F/my.cfg"))));
    controller.GetDeviceOperationManager().RemoveOperation(busy);
    controller.Shutdown();
}

// Saves settings before, during and after a workflow and counts the updates sent to it. The count
// goes 0, 1, 1, so only the save made while it runs reaches it.
TEST(ControllerSettingsTest, CustomFieldsAreUpdatedOnlyWhileTheWorkflowRuns)
{
    TestMachine machine;
    // A named options file, so the settings saves land beside it and never in the home folder.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site/my.cfg"), "raid-skip=1\n"));
    ControllerRig rig({ "--raid-skip" });
    rig.options.SetConfigFilePath("C:\\site\\my.cfg");
    Controller& controller = rig.Make();
    std::atomic<int> updates { 0 };
    QObject::connect(&controller, &Controller::UpdateCustomFields, [&](Options) {
        ++updates;
    });
    std::atomic<int> results { 0 };
    QObject::connect(&controller, &Controller::WorkflowResult, [&](QString, QString) {
        ++results;
    });
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    controller.OnSettingsUpdated();
    EXPECT_EQ(updates.load(), 0);

    Workflows::MainWorkflow& workflow = *controller.GetMainWorkflow();
    // The text is one JSON document split over several literals. The chain runs from Booted
    // through item 1, a sleep that keeps the workflow alive long enough for the settings save, to
    // item 9, which finalises; -1 names no following item.
    workflow.BuildFromText(
        R"({"name":"Waits","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Sleep","sleepDuration":1500,"itemAtOk":9},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        "waits");
    ASSERT_TRUE(workflow.IsValid());
    // RunWorkflow is called on a workflow that has been marked as pending, so the state is set by
    // hand here, after the built text has proved valid.
    workflow.SetState(Workflows::MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return workflow.IsRunning();
    }));
    controller.OnSettingsUpdated();
    EXPECT_EQ(updates.load(), 1);
    // The result signal marks the end of the workflow. Only after it can the last save show that a
    // finished workflow gets no further update.
    ASSERT_TRUE(WaitUntil([&] {
        return results.load() == 1;
    }));
    controller.OnSettingsUpdated();
    EXPECT_EQ(updates.load(), 1);
    controller.Shutdown();
}
