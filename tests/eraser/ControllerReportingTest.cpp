#include "eraser/Controller.h"

#include "ControllerTestSupport.h"
#include "support/MediumReadBack.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using Common::DataStructs::ErrorCode;
using Reporting::DestinationType;

namespace {

constexpr const char* PortalUser = "reports";
constexpr const char* PortalPassword = "rep-Secret-4";
const QString UploadPath = QStringLiteral("/rest-service/report/upload");

QJsonObject Drive(int number, qint64 sectorSize, qint64 sectors, bool removable = false)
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

Options Parsed(const std::vector<std::string>& tokens)
{
    Options parsed;
    OptionsLoader::Parse(parsed, tokens, true);
    return parsed;
}

// A finished report: one successful erasure job per drive uuid (an inventory job when
// there is none).
Reporting::ReportingOperation FinishedReport(const Options& given, const std::vector<std::string>& drives)
{
    Reporting::ReportingOperation reporting(given, drives.empty(), 4, drives.empty());
    for (const auto& uuid : drives) {
        auto job = std::make_shared<Common::DataStructs::Job>();
        job->Action = 1;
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

std::vector<int> Types(const Reporting::ReportingOperation& reporting)
{
    std::vector<int> types;
    for (const auto& destination : reporting.destinations)
        types.push_back(static_cast<int>(destination.type));
    return types;
}

QStringList Extensions(const Reporting::ReportingOperation& reporting)
{
    QStringList extensions;
    for (const auto& file : reporting.files)
        extensions.append(file.extension);
    return extensions;
}

// What the reporting signals carried, from any thread.
struct ReportLog {
    mutable std::mutex lock;
    std::vector<Reporting::ReportingOperation> generated;
    std::vector<Reporting::ReportingOperation> finished;
    std::vector<Common::DataStructs::StatusMessageList> tests;
    std::vector<std::pair<bool, QString>> issues;
    std::vector<QByteArray> sectors;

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
    Reporting::ReportingOperation LastFinished() const
    {
        return With([](const ReportLog& l) {
            return l.finished.back();
        });
    }
};

std::string UuidOfNumber(Controller& controller, int number)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    for (const auto& [uuid, device] : controller.GetDevices())
        if (device->GetPath() == path)
            return uuid;
    return {};
}

Reporting::ReportingOperation Stored(Controller& controller, const std::string& uuid)
{
    const auto stored = controller.GetReportingOperations();
    const auto found = stored.find(uuid);
    return found == stored.end() ? Reporting::ReportingOperation {} : found->second;
}

} // namespace

TEST(ControllerReportingTest, GenerationFollowsTheReportsOwnOptions)
{
    const std::vector<std::string> portal { "--corvane-url=https://portal.invalid", "--corvane-username=u",
                                            "--corvane-password=p" };
    struct Row {
        const char* name;
        std::vector<std::string> tokens;
        bool erasure;
        QStringList extensions;
        std::vector<int> types;
    };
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
            Parsed(row.tokens),
            row.erasure ? std::vector<std::string> { "DRIVE-1", "DRIVE-2" } : std::vector<std::string> {});
        reporting.state = ErrorCode::Success;
        controller.GenerateReportFiles(reporting, true);
        EXPECT_EQ(reporting.state, ErrorCode::Pending);
        EXPECT_EQ(Extensions(reporting), row.extensions);
        EXPECT_EQ(Types(reporting), row.types);
        QStringList uuids;
        for (const auto& destination : reporting.destinations) {
            EXPECT_TRUE(destination.results.empty());
            EXPECT_EQ(destination.uuid, destination.uuid.toUpper());
            uuids.append(destination.uuid);
            if (destination.type == DestinationType::Directory)
                EXPECT_EQ(destination.target, "/reports");
            if (destination.type == DestinationType::NetworkShare)
                EXPECT_EQ(destination.target, "//files/share");
            if (destination.type == DestinationType::ManagementConsole)
                EXPECT_EQ(destination.target, "https://portal.invalid");
        }
        uuids.removeDuplicates();
        EXPECT_EQ(uuids.size(), reporting.destinations.size());
        for (const auto& file : reporting.files) {
            if (file.extension == "pdf")
                EXPECT_TRUE(QFile::exists(file.filePath)) << file.filePath.toStdString();
            else
                EXPECT_FALSE(file.content.empty());
        }
    }

    // A regeneration that keeps the destinations keeps their last results too.
    Reporting::ReportingOperation reporting
        = FinishedReport(Parsed({ "--report-file-types=x", "--report-directory=/reports" }), { "DRIVE-1" });
    controller.GenerateReportFiles(reporting, true);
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
    reporting = FinishedReport(Parsed({ "--report-file-types=p" }), { "DRIVE-1" });
    controller.GenerateReportFiles(reporting, true);
    ASSERT_EQ(Extensions(reporting), QStringList { "pdf" });
    const QString pdf = reporting.files[0].filePath;
    EXPECT_TRUE(QFile::exists(pdf));
    controller.Shutdown();
    EXPECT_FALSE(QFile::exists(pdf));
}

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
        const int firstNumber = controller.GetNextJobNumber();

        // A workflow's report: stored, generated, announced; saved only in "auto".
        Reporting::ReportingOperation added = FinishedReport(rig.options, { "DRIVE-A" });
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
        Spin(std::chrono::milliseconds(300));
        EXPECT_EQ(log.Finished(), row.addSaves ? 1u : 0u);

        // A finished report through the Controller's own signal: saved unless zkp.
        const std::size_t before = log.Finished();
        Reporting::ReportingOperation started = FinishedReport(rig.options, { "DRIVE-B" });
        controller.SaveReportingOperation(started);
        ASSERT_TRUE(WaitUntil([&] {
            return log.Finished() == before + 1;
        }));
        emit controller.StartReportingOperation(started.uuid);
        Spin(std::chrono::milliseconds(300));
        EXPECT_EQ(log.Finished(), before + (row.startSaves ? 2u : 1u));
        controller.Shutdown();
    }
}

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
    controller.OnRetrySaveReport(reporting.uuid, QStringLiteral("NOT-A-DESTINATION"));
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 3;
    }));
    EXPECT_EQ(log.LastFinished().state, saved);
    EXPECT_EQ(Stored(controller, reporting.uuid).state, saved);

    // Only a share has a test.
    Reporting::ReportingCredentials portal;
    portal.type = 8;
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

class ControllerPortalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
        portal->AddAccount(QString::fromLatin1(PortalUser), QString::fromLatin1(PortalPassword));
    }

    std::vector<std::string> PortalTokens() const
    {
        return { "--corvane-url=" + portal->HttpsUrl().toStdString(), std::string("--corvane-username=") + PortalUser,
                 std::string("--corvane-password=") + PortalPassword, "--corvane-validate-remote-certificate" };
    }

    static TestCertificates* certificates;
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
};

TestCertificates* ControllerPortalTest::certificates = nullptr;

TEST_F(ControllerPortalTest, FingerprintAndPortalSaveThenRetries)
{
    StorageDrives::Set(machine, QJsonArray { Drive(0, 512, 4096), Drive(1, 4096, 512) }, 1000.0);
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
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && !UuidOfNumber(controller, 0).empty() && !UuidOfNumber(controller, 1).empty();
    }));
    const std::vector<std::string> drives { UuidOfNumber(controller, 0), UuidOfNumber(controller, 1) };

    Reporting::ReportingOperation reporting = FinishedReport(rig.options, drives);
    controller.AddReportingOperation(reporting);
    emit controller.StartReportingOperation(reporting.uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    Reporting::ReportingOperation finished = log.LastFinished();
    EXPECT_EQ(finished.state, ErrorCode::Success);
    ASSERT_EQ(Types(finished), (std::vector<int> { 9, 8 }));
    EXPECT_EQ(finished.destinations[0].results.size(), 2u);
    ASSERT_EQ(finished.destinations[1].results.size(), 1u);
    EXPECT_TRUE(finished.destinations[1].results[0].Success) << finished.destinations[1].results[0].Message;
    ASSERT_EQ(portal->Uploads().size(), 1);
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
    failure.status = 500;
    portal->Queue(UploadPath, failure);
    controller.OnRetrySaveReport(reporting.uuid, finished.destinations[1].uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 2;
    }));
    finished = log.LastFinished();
    EXPECT_EQ(finished.state, ErrorCode::ReportingError);
    EXPECT_FALSE(finished.destinations[1].results.at(0).Success);
    EXPECT_EQ(finished.destinations[0].results.size(), 2u);
    controller.OnRetrySaveReport(reporting.uuid, finished.destinations[1].uuid);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 3;
    }));
    EXPECT_EQ(log.LastFinished().state, ErrorCode::Success);
    EXPECT_EQ(portal->Uploads().size(), 2);
}

TEST_F(ControllerPortalTest, ConsoleAsksForReports)
{
    std::vector<std::string> tokens = PortalTokens();
    // No file types: the portal alone, which builds its own XML.
    tokens.insert(tokens.end(), { "--raid-skip", "--report-file-types=" });
    ControllerRig rig(tokens);
    Controller& controller = rig.Make();
    ReportLog log;
    log.Connect(controller);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));

    // None stored: an inventory report is generated and saved once.
    controller.onReportsRequested();
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    Spin(std::chrono::milliseconds(500));
    EXPECT_EQ(log.Finished(), 1u);
    EXPECT_EQ(log.LastFinished().state, ErrorCode::Success);
    EXPECT_EQ(portal->Uploads().size(), 1);
    ASSERT_EQ(controller.GetReportingOperations().size(), 1u);

    // Stored ones go to the portal again, unchanged and unannounced.
    const auto before = controller.GetReportingOperations().begin()->second;
    controller.onReportsRequested();
    ASSERT_TRUE(WaitUntil([&] {
        return portal->Uploads().size() == 2;
    }));
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Finished(), 1u);
    const auto after = controller.GetReportingOperations().begin()->second;
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(Types(after), Types(before));
}

TEST_F(ControllerPortalTest, IssueReports)
{
    std::vector<std::string> tokens = PortalTokens();
    tokens.push_back("--raid-skip");
    ControllerRig rig(tokens);
    std::atomic<int> archives { 0 };
    QString archivePath = machine.Path(QStringLiteral("bundle.zip"));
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

TEST(ControllerReportingTest, IssueReportWithoutPortalOrBundle)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    std::atomic<int> archives { 0 };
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
    empty.close();
    for (const std::string& path :
         { std::string(), machine.Path(QStringLiteral("missing.zip")).toStdString(), empty.fileName().toStdString() }) {
        SCOPED_TRACE(path);
        answer = path;
        Reporting::ReportingOperation reporting(rig.options, false, 0, false);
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
        EXPECT_TRUE(reporting.files.isEmpty());
    }
    EXPECT_FALSE(empty.exists());
}

TEST(ControllerReportingTest, SectorReads)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { Drive(0, 512, 2048), Drive(1, 4096, 256) }, 1000.0);
    QByteArray pattern;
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
    controller.ReadDataRequest(QStringLiteral("NO-SUCH-DRIVE"), 0);
    EXPECT_TRUE(log.With([&](const ReportLog& l) {
        return l.sectors.size() == before + 1 && l.sectors.back().isEmpty();
    }));
}

TEST(ControllerReportingTest, SettingsUpdateRebuildsPendingReportsAndWritesTheOptions)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site/my.cfg"), "report-file-types=x\n"));
    ControllerRig rig({ "--raid-skip", "--report-file-types=x" });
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
    controller.SaveReportingOperation(saved);
    ASSERT_TRUE(WaitUntil([&] {
        return log.Finished() == 1;
    }));
    ASSERT_EQ(Stored(controller, saved.uuid).state, ErrorCode::Success);
    Reporting::ReportingOperation pending = FinishedReport(rig.options, { "DRIVE-P" });
    controller.AddReportingOperation(pending);
    ASSERT_EQ(Stored(controller, pending.uuid).state, ErrorCode::Pending);

    rig.options.SetString("report-file-types", "j");
    rig.options.SetString("report-directory", "C:\\two\nlines");
    const std::size_t before = log.With([](const ReportLog& l) {
        return l.generated.size();
    });
    controller.OnSettingsUpdated();
    const auto generated = log.With([](const ReportLog& l) {
        return l.generated;
    });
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

constexpr qint64 kMiB = 1024 * 1024;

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
        EXPECT_EQ(controller.GetRemovableDevices().size(), row.tagFiles || !row.tag ? std::size_t(row.sticks) : 0u);
        Reporting::ReportingOperation reporting = FinishedReport(rig.options, {});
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
