/*
 * Checks the console messages that SessionMessages builds and the answers it reads. The builder
 * tests share a fixture with two in-memory drives and a faked computer, build each document from
 * fixed input and compare it with a golden file on disk. The status test also parses its documents
 * again and checks single values, and a further test hands the golden folder to two external XML
 * readers. The reader tests go the other way: they feed literal XML, well-formed or not, to the
 * readers and check what is found, refused or logged.
 */
#include "Integrations/SessionMessages.h"

#include "Integrations/IntegrationsTestSupport.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/Network.h"
#include "support/LogCapture.h"
#include "support/MemoryDevice.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <set>

using Common::DataStructs::OperationException;
using Common::DataStructs::UserField;
using Common::DataStructs::WipeProgress;

namespace {

using IntegrationsTestSupport::console;
using IntegrationsTestSupport::ExpectGolden;
using IntegrationsTestSupport::goldenFolder;
// The time every status message tells.
const QDateTime now(QDate(2026, 12, 19), QTime(12, 0, 0), Qt::UTC);

// A refused or incomplete document gives a null element. Qt returns null children and empty text
// from it, so a later comparison with a non-empty value fails instead of crashing.
QDomElement Message(const QString& document)
{
    return SessionMessages::ReadMessageElement(document);
}

// GetStorageDevice() hands out the drive's own record, so a test can go on changing it after this
// call, as SetUp does with its flags.
std::shared_ptr<MemoryDevice> Drive(std::int32_t entityId, std::int32_t commandSet)
{
    auto drive = std::make_shared<MemoryDevice>(2048);
    drive->GetStorageDevice().EntityId = entityId;
    drive->GetStorageDevice().CommandSet = commandSet;
    return drive;
}

// The uuid has to equal a key of the fixture's device map for the message to find the drive.
// Fields not set here keep their defaults, and the tests fill in just those a case needs.
WipeProgress Progress(const std::string& uuid, std::int32_t state, double percent)
{
    WipeProgress progress;
    progress.StorageDeviceUUID = uuid;
    progress.State = state;
    progress.OverallPercent = percent;
    return progress;
}

// The snapshot carries a start time and items whatever the state is, so a document that leaves
// them out does so because of the state or the name, not for want of data. Entity 1 is the faked
// computer; entity 5 matches neither drive of the fixture, whose drives are 2 and 3.
WorkflowSnapshot Workflow(const QString& name, std::int32_t state)
{
    WorkflowSnapshot workflow;
    workflow.Valid = true;
    workflow.Name = name;
    workflow.Id = 77;
    workflow.State = state;
    workflow.StartTime = QDateTime(QDate(2026, 12, 19), QTime(11, 30, 5), Qt::UTC);
    workflow.ItemsByEntity[1] = { { 0, "Booted" }, { 4, "Erase" } };
    workflow.ItemsByEntity[5] = { { 2, "Server Message" } };
    return workflow;
}

class SessionMessagesTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test may change drives without affecting the next
    // one.
    void SetUp() override
    {
        // The gatherer replaces the real hardware scan, which would make the documents depend on
        // the machine. The computer's entity 1 is also the value that the custom field test
        // expects for a field without a drive.
        Common::Hardware::HardwareInfo::Instance().SetGatherer([] {
            Common::DataStructs::Hardware hardware;
            hardware.Computer.EntityId = 1;
            return hardware;
        });
        // Has to follow SetGatherer: the refresh is what makes the instance take up the faked
        // hardware.
        Common::Hardware::HardwareInfo::Instance().Refresh();
        ata = Drive(2, 1);
        // The two drives differ in command set and flags, so a golden document shows which drive
        // its values were taken from.
        ata->GetStorageDevice().SupportsEnhancedSecureErase = true;
        ata->GetStorageDevice().SecurityLocked = true;
        ata->GetStorageDevice().AmaxCurrently = true;
        scsi = Drive(3, 2);
        scsi->GetStorageDevice().DcoCurrently = true;
        // The keys are the ids that the progress entries name. An id missing here, such as "gone",
        // stands for a drive that has been removed.
        devices = { { "ata", ata }, { "scsi", scsi } };
    }
    // HardwareInfo is one instance for the whole process, so an installed gatherer would otherwise
    // reach tests outside this fixture.
    void TearDown() override { Common::Hardware::HardwareInfo::Instance().SetGatherer({}); }

    // Passing the fixed time instead of the clock keeps elapsed times the same on every run. The
    // table and the workflow are independent inputs; the default workflow is an empty snapshot.
    QString Status(const SessionMessages::ProgressTable& table, const WorkflowSnapshot& workflow = {})
    {
        return SessionMessages::CreateStatusMessage(console, { &devices, &lock }, table, workflow, now);
    }

    std::shared_ptr<MemoryDevice> ata;
    std::shared_ptr<MemoryDevice> scsi;
    std::map<std::string, device_ptr_t> devices;
    // Goes to the message builder together with the map. The tests do not hold it while they call
    // Status, so the builder can take it.
    QReadWriteLock lock;
};

TEST_F(SessionMessagesTest, FrameAndSmallAnswers)
{
    // An empty console URL gives the loopback recipient; false is the whole body.
    ExpectGolden(QStringLiteral("shutdown-false"), SessionMessages::CreateShutdownMessage(QString(), false));
    // Only the first address in a document is replaced before the comparison, and that is the
    // sender's. The recipient made from this URL therefore stays in the golden file and is really
    // compared.
    ExpectGolden(QStringLiteral("shutdown-true"), SessionMessages::CreateShutdownMessage(console, true));
    ExpectGolden(QStringLiteral("erasure-start"), SessionMessages::CreateErasureStartMessage(console, 2, 1));
    // Entities 7 and 3, only 7 found: ascending, and the action as the request wrote it.
    ExpectGolden(
        QStringLiteral("actions-pause"),
        SessionMessages::CreateActionsMessage(console, QStringLiteral("Pause"), { { 7, true }, { 3, false } }));

    // The name, with its ampersand and angle brackets, and the quoted error text make the golden
    // file prove that such characters are escaped.
    WorkflowSnapshot failed = Workflow(QStringLiteral("Wipe & <check>"), 4);
    failed.Error = true;
    failed.ErrorMessage = QStringLiteral("Drive \"A\" failed");
    failed.ErrorItem = QStringLiteral("Erase");
    WorkflowSnapshot notStarted = Workflow(QStringLiteral("Wipe"), 0);
    // Starts from an empty snapshot instead of Workflow(), because a workflow that was not found
    // has nothing but the requested id to tell.
    WorkflowSnapshot notFound;
    notFound.Id = 12;
    notFound.NotFound = true;
    WorkflowSnapshot running = Workflow(QStringLiteral("Wipe"), 2);
    ExpectGolden(QStringLiteral("execute-workflow-error"),
                 SessionMessages::CreateExecuteWorkflowMessage(console, failed));
    ExpectGolden(QStringLiteral("execute-workflow-not-started"),
                 SessionMessages::CreateExecuteWorkflowMessage(console, notStarted));
    ExpectGolden(QStringLiteral("execute-workflow-not-found"),
                 SessionMessages::CreateExecuteWorkflowMessage(console, notFound));
    ExpectGolden(QStringLiteral("execute-workflow-running"),
                 SessionMessages::CreateExecuteWorkflowMessage(console, running));
}

TEST_F(SessionMessagesTest, CustomFieldsPushedAndAnswered)
{
    // The first field is free text with both marks set. Its hint contains angle brackets, which
    // have to be escaped in the document.
    UserField text;
    text.Index = 4;
    text.Name = "Order";
    text.Value = "A-1";
    text.Required = true;
    text.Locked = true;
    text.ValidationPattern = "^[A-Z]-\\d+$";
    text.PatternHint = "A-<number>";
    UserField multi;
    multi.Index = 5;
    multi.Name = "Checks";
    multi.IsTextField = false;
    multi.IsMultiSelect = true;
    // Selected choices are joined by semicolons. The empty part between the two semicolons matches
    // none of the options, so a and c are chosen and b is not.
    multi.Value = "a;;c";
    multi.PromptOptions = { "a", "b", "c" };
    UserField perDrive;
    perDrive.Index = 6;
    perDrive.Name = "Bay";
    perDrive.IsTextField = false;
    perDrive.PerDevice = true;
    // Entity 3 is the fixture's scsi drive.
    perDrive.EntityId = 3;
    perDrive.Value = "left";
    perDrive.PromptOptions = { "left", "right" };
    // The same three fields go through both calls, so the flag alone accounts for the differences
    // between the two documents. It also goes with the service method: the external reader test
    // expects SET for the pushed one and CONTROL for the answer.
    const std::vector<UserField> fields { text, multi, perDrive };
    // Pushed: no drive ids, no marks on per-drive choices; answered: both.
    ExpectGolden(QStringLiteral("custom-fields-set"),
                 SessionMessages::CreateCustomFieldsMessage(console, fields, false));
    ExpectGolden(QStringLiteral("custom-fields-control"),
                 SessionMessages::CreateCustomFieldsMessage(console, fields, true));
    ExpectGolden(QStringLiteral("custom-fields-empty"), SessionMessages::CreateCustomFieldsMessage(console, {}, false));
}

TEST_F(SessionMessagesTest, StatusOfTheProgressTable)
{
    // The second member asks for the detailed form of an entry. It is off by default, so rows that
    // pass only a progress cover the short form.
    const auto entry = [](const WipeProgress& progress, bool details = false) {
        return SessionProgressEntry { progress, details };
    };
    WipeProgress detailed = Progress("ata", 2, 42.5);
    detailed.SecondsRemaining = 300;
    detailed.OperationStartTime = "2026-12-19T10:59:30Z";
    detailed.OperationErasureStandardId = "dod";
    detailed.DeviceErrorCount = 3;
    detailed.CurrentTemperature = 313.15;
    detailed.TemperatureClass = "normal";
    detailed.CurrentExceptions = { OperationException::WithType1(1, "one"), OperationException::WithType2(2, "two") };
    // Copies the second exception and gives the copy type 3. The list then holds three entries,
    // while the document read back below counts 2, so one of them must stay out of the count.
    detailed.CurrentExceptions.push_back(detailed.CurrentExceptions.back());
    detailed.CurrentExceptions.back().Type = 3;
    // Step and overall percent differ here and in the self-test entry, so the golden files show
    // which of the two is written. The third decimal of 55.555 also brings rounding into play.
    WipeProgress firmware = Progress("scsi", 36, 10);
    firmware.StepPercent = 55.555;
    WipeProgress selfTest = Progress("scsi", 29, 10);
    selfTest.StepPercent = 20;
    // Starts 25 hours before the fixed time, to show that the hours do not wrap at a day.
    WipeProgress day = Progress("ata", 2, 50);
    day.OperationStartTime = "2026-12-18T11:00:00Z";
    WipeProgress gone = Progress("gone", 2, 5);

    // The checks after the loop pick rows by position, for example rows[9] for the missing drive.
    // Add new rows at the end, or adjust those numbers.
    const struct {
        const char* golden;
        SessionMessages::ProgressTable table;
        WorkflowSnapshot workflow;
    } rows[] = {
        { "status-empty", {}, {} },
        { "status-running-details", { { "ata", entry(detailed, true) } }, Workflow(QStringLiteral("Wipe"), 2) },
        { "status-completed", { { "ata", entry(Progress("ata", 14, 100)) } }, {} },
        { "status-failed-and-canceled",
          { { "ata", entry(Progress("ata", 15, 40)) }, { "scsi", entry(Progress("scsi", 16, 60)) } },
          {} },
        { "status-canceled-and-completed",
          { { "ata", entry(Progress("ata", 16, 40)) }, { "scsi", entry(Progress("scsi", 13, 100)) } },
          {} },
        { "status-idle-states",
          { { "ata", entry(Progress("ata", 9, 1)) }, { "scsi", entry(Progress("scsi", 17, 2)) } },
          {} },
        { "status-firmware-details", { { "scsi", entry(firmware, true) } }, {} },
        { "status-self-test-details", { { "scsi", entry(selfTest, true) } }, {} },
        { "status-cold-drive-details", { { "scsi", entry(Progress("scsi", 2, 0), true) } }, {} },
        // A drive the registry no longer holds is written with neutral values.
        { "status-drive-gone", { { "gone", entry(gone, true) } }, {} },
        { "status-25-hours", { { "ata", entry(day, true) } }, {} },
        { "status-unnamed-workflow", {}, Workflow(QString(), 2) },
        { "status-idle-workflow", {}, Workflow(QStringLiteral("Wipe"), 0) },
    };
    for (const auto& row : rows)
        ExpectGolden(QString::fromLatin1(row.golden), Status(row.table, row.workflow));

    // The same rows read back.
    const auto value = [](const QDomElement& parent, const char* name) {
        // A missing child and an empty one both give an empty string here. Checks that an element
        // is absent therefore use isNull() instead.
        return parent.firstChildElement(QLatin1String(name)).text();
    };
    QDomElement erasures = Message(Status(rows[1].table, rows[1].workflow)).firstChildElement("erasures");
    QDomElement erasure = erasures.firstChildElement("erasure");
    EXPECT_EQ(value(erasure, "state"), "RUNNING");
    EXPECT_EQ(value(erasure, "render_state"), "Overwriting");
    EXPECT_EQ(value(erasure, "progress"), "42.50");
    // From 10:59:30 to the fixed time of 12:00:00.
    EXPECT_EQ(value(erasure, "elapsed_time"), "01:00:30");
    EXPECT_EQ(value(erasure, "start_time"), "2026-12-19 10:59:30");
    // The progress holds kelvin: 313.15 - 273.15 = 40 degrees Celsius, and 40 * 9 / 5 + 32 = 104
    // degrees Fahrenheit.
    EXPECT_EQ(erasure.firstChildElement("temperature").attribute("celsius"), "40.00");
    EXPECT_EQ(erasure.firstChildElement("temperature").attribute("fahrenheit"), "104.00");
    EXPECT_EQ(erasure.firstChildElement("exceptions").attribute("count"), "2");
    EXPECT_EQ(erasure.firstChildElement("remapped_sectors").attribute("erasable"), "true");
    EXPECT_EQ(value(erasure, "hpa"), "true");
    // With a single drive in the table the total equals that drive's own progress.
    EXPECT_EQ(value(erasures, "total_progress"), "42.50");
    EXPECT_EQ(value(erasures, "show_progress_bar"), "true");
    EXPECT_EQ(value(erasures, "render_state"), "Operation is running");
    erasures = Message(Status(rows[2].table)).firstChildElement("erasures");
    EXPECT_EQ(value(erasures.firstChildElement("erasure"), "state"), "COMPLETED");
    EXPECT_EQ(value(erasures, "total_progress"), "100.00");
    EXPECT_EQ(value(erasures, "show_progress_bar"), "false");
    EXPECT_EQ(value(erasures, "render_state"), "Operation completed");
    // Pins the precedence for mixed results: a failed drive outweighs a canceled one, and in the
    // next check a canceled drive outweighs a completed one.
    EXPECT_EQ(value(Message(Status(rows[3].table)).firstChildElement("erasures"), "render_state"), "Operation failed");
    EXPECT_EQ(value(Message(Status(rows[4].table)).firstChildElement("erasures"), "render_state"),
              "Operation canceled");
    // These values belong to the drive, not to its progress entry, so without the drive they fall
    // back to -1, 0 and false.
    erasure = Message(Status(rows[9].table)).firstChildElement("erasures").firstChildElement("erasure");
    EXPECT_EQ(value(erasure, "device_id"), "-1");
    EXPECT_EQ(value(erasure, "remapped_sectors"), "0");
    EXPECT_EQ(value(erasure, "locked_with_password"), "false");
    erasure = Message(Status(rows[10].table)).firstChildElement("erasures").firstChildElement("erasure");
    EXPECT_EQ(value(erasure, "elapsed_time"), "25:00:00");
    // The snapshot has id 77 and a start time, yet without a name neither is written at workflow
    // level. The action still carries the id.
    const QDomElement unnamed = Message(Status({}, rows[11].workflow)).firstChildElement("workflow");
    EXPECT_TRUE(unnamed.firstChildElement("id").isNull());
    EXPECT_TRUE(unnamed.firstChildElement("start_time").isNull());
    EXPECT_EQ(value(unnamed.firstChildElement("actions").firstChildElement("action"), "workflow_id"), "77");
    // State 0 reads as idle, and the start time is left out although the snapshot has one.
    const QDomElement idle = Message(Status({}, rows[12].workflow)).firstChildElement("workflow");
    EXPECT_EQ(value(idle, "overall_status"), "Idle");
    EXPECT_TRUE(idle.firstChildElement("start_time").isNull());
}

// Every golden document is well-formed for xmllint, and python3's xml.etree finds its
// service triple.
TEST_F(SessionMessagesTest, GoldenDocumentsReadByOtherReaders)
{
    // The listing is sorted and used for both programs. The script prints one line per path in the
    // order given, so line i of its output belongs to files[i].
    const QStringList files = QDir(goldenFolder).entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
    // With an empty or wrong folder the checks below would have nothing to compare. A lower bound
    // instead of an exact count lets new golden files be added freely.
    ASSERT_GE(files.size(), 20);
    QStringList paths;
    for (const QString& file : files)
        paths << goldenFolder + QLatin1Char('/') + file;
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), QStringList { QStringLiteral("--noout") } + paths);
    // Also false when the program cannot be started, so a machine without xmllint fails here
    // instead of skipping the check.
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();

    QProcess python;
    // ElementTree writes a qualified name as the namespace in braces before the tag, and %1 puts
    // the builder's namespace there. A document without the service, or with another namespace,
    // makes find return None; the script then ends with an error and a non-zero exit code.
    python.start(QStringLiteral("python3"),
                 QStringList { QStringLiteral("-c"),
                               QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                              "ns = '{%1}'\n"
                                              "for path in sys.argv[1:]:\n"
                                              "    service = ET.parse(path).getroot().find(\n"
                                              "        ns + 'corvane_message/' + ns + 'recipient/' + ns + 'service')\n"
                                              "    print('/'.join(service.find(ns + n).text for n in "
                                              "('domain', 'method', 'action')))\n")
                                   .arg(QString::fromLatin1(SessionMessages::kNamespace)) }
                     + paths);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The output ends with a line break; without skipping empty parts there would be one entry
    // more than there are files.
    const QStringList triples = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(triples.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        // The first matching prefix wins, so custom-fields-control must be tested before the
        // shorter custom-fields. A file with an unknown prefix expects "?", which no triple
        // equals, so a new kind of golden file needs its own branch.
        const QString expected = file.startsWith("status") ? "ERASURE/GET/status"
            : file.startsWith("shutdown")                  ? "ERASURE/CONTROL/shutdown"
            : file.startsWith("execute")                   ? "ERASURE/CONTROL/execute_workflow"
            : file.startsWith("actions")                   ? "ERASURE/CONTROL/Pause"
            : file.startsWith("erasure-start")             ? "ERASURE/CONTROL/start"
            : file.startsWith("custom-fields-control")     ? "PROCESS/CONTROL/custom_fields"
            : file.startsWith("custom-fields")             ? "PROCESS/SET/custom_fields"
            : file.startsWith("session-start")             ? "IDENTITY/CONTROL/session-start"
                                                           : "?";
        EXPECT_EQ(triples[i], expected) << file.toStdString();
    }
}

// The readers match element names regardless of the namespace declared on the root.
// ReadRecipientElement returns the service element inside a recipient, not the recipient itself,
// which is why domain is looked up directly below it.
TEST(SessionMessageReaders, FindTheirElementsExactly)
{
    const QString good = QStringLiteral("<root xmlns=\"x\"><corvane_message><sender><address>a</address></sender>"
                                        "<recipient><address>r</address></recipient>"
                                        "<recipient><service><domain>ERASURE</domain></service></recipient>"
                                        "<message><status>1</status></message></corvane_message></root>");
    EXPECT_EQ(SessionMessages::ReadMessageElement(good).firstChildElement("status").text(), "1");
    EXPECT_EQ(SessionMessages::ReadSenderElement(good).firstChildElement("address").text(), "a");
    // The first recipient has no service: the second one's is found.
    EXPECT_EQ(SessionMessages::ReadRecipientElement(good).firstChildElement("domain").text(), "ERASURE");

    // Each text lacks what all three readers look for. A comment before corvane_message is enough
    // to hide it, so it has to be the first node below the root, and names are compared with their
    // case.
    const struct {
        const char* name;
        QString text;
    } rows[] = {
        { "empty", QString() },
        { "not XML", QStringLiteral("status=1") },
        { "comment first",
          QStringLiteral("<root><!-- c --><corvane_message><sender/><recipient><service/></recipient>"
                         "<message/></corvane_message></root>") },
        { "other case",
          QStringLiteral("<root><corvane_message><SENDER/><recipient><Service/></recipient>"
                         "<Message/></corvane_message></root>") },
    };
    for (const auto& row : rows) {
        LogCapture log;
        EXPECT_TRUE(SessionMessages::ReadMessageElement(row.text).isNull()) << row.name;
        EXPECT_TRUE(SessionMessages::ReadSenderElement(row.text).isNull()) << row.name;
        EXPECT_TRUE(SessionMessages::ReadRecipientElement(row.text).isNull()) << row.name;
        // Finding nothing is not a refusal: these texts give null elements without the log line
        // that the next test expects.
        EXPECT_EQ(log.Count("Console document refused"), 0) << row.name;
    }
}

// Covers the checks made on the raw text. Each row must be turned down for its own reason, so the
// log text is compared as well as the null result.
TEST(SessionMessageReaders, HostileDocumentsAreRefusedBeforeParsing)
{
    const QString envelope = QStringLiteral("<corvane_message><sender/><message>&lol9;</message></corvane_message>");
    QString laughs = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY lol \"lol\">");
    laughs += QStringLiteral("<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">");
    // Each entity repeats the one before it ten times: lol2 is ten times lol1, which is itself ten
    // times "lol". Expanded, lol9 would be 10^9 copies, or three billion characters, from a text
    // of a few hundred bytes.
    for (int i = 2; i <= 9; ++i)
        laughs
            += QStringLiteral("<!ENTITY lol%1 \"%2\">").arg(i).arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]><root>") + envelope + QStringLiteral("</root>");
    // The keyword is in lower case here, so the search for it must ignore case.
    const QString external
        = QStringLiteral("<?xml version=\"1.0\"?><!doctype root [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                         "<root><corvane_message><sender>&secret;</sender><message>&secret;</message>"
                         "</corvane_message></root>");
    const QString large = QStringLiteral("<root><corvane_message><sender/><message>")
        + QString(2 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("</message></corvane_message></root>");
    // The 10,000 pairs take 7 bytes each, about 70,000 in all. That is far below the size limit,
    // so the depth is what gets this text refused.
    QString deep = QStringLiteral("<root><corvane_message><sender/><message>");
    deep += QStringLiteral("<a>").repeated(10000) + QStringLiteral("</a>").repeated(10000);
    deep += QStringLiteral("</message></corvane_message></root>");
    const struct {
        const char* name;
        QString text;
        const char* reason;
    } rows[] = {
        { "billion laughs", laughs, "it holds a DOCTYPE" },
        { "external entity", external, "it holds a DOCTYPE" },
        { "2 MiB", large, "larger than 1 MiB" },
        { "10,000 levels", deep, "nested deeper than 64 levels" },
    };
    for (const auto& row : rows) {
        LogCapture log;
        EXPECT_TRUE(SessionMessages::ReadMessageElement(row.text).isNull()) << row.name;
        // Counted after the first read only; the two readers called further down may log refusals
        // of their own.
        EXPECT_EQ(log.Count("Console document refused"), 1) << row.name;
        EXPECT_EQ(log.Count(QString::fromLatin1(row.reason)), 1) << row.name;
        EXPECT_TRUE(SessionMessages::ReadSenderElement(row.text).isNull()) << row.name;
        EXPECT_TRUE(SessionMessages::ReadRecipientElement(row.text).isNull()) << row.name;
    }
    // 64 levels in all are still read.
    QString allowed = QStringLiteral("<root><corvane_message><sender/><message>");
    // root, corvane_message and message make three levels, and 61 more give exactly 64. The sender
    // is a sibling of message and adds no depth.
    allowed += QStringLiteral("<a>").repeated(61) + QStringLiteral("</a>").repeated(61);
    allowed += QStringLiteral("</message></corvane_message></root>");
    EXPECT_FALSE(SessionMessages::ReadMessageElement(allowed).isNull());
}

// The processor time of this thread, which a loaded machine does not stretch.
std::chrono::nanoseconds ThreadCpuTime()
{
    // Hides the file's fixed time of the same name inside this function.
    timespec now {};
    // The value is meaningful only as a difference between two calls made on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(SessionStartAnswerReader, SenderAddressIsTheFirstDottedHostWithPort)
{
    const struct {
        const char* address;
        const char* host;
    } rows[] = {
        { "https://10.1.2.3:8443/console/x", "10.1.2.3:8443" },
        { "http://192.168.0.5:80/", "192.168.0.5:80" },
        { "see http://1.2.3.4:65535/a", "1.2.3.4:65535" },
        { "http://1.2:80/", "" },         // fewer than four digits and dots
        { "http://1.2.3.4:123456/", "" }, // port of six digits
        { "http://1.2.3.4:80", "" },      // no path
        { "http://1.2.3.4/", "" },        // no port
        { "https://console.example:8443/", "" },
        { "httpss://1.2.3.4:80/", "" },
        { "ftp://1.2.3.4:80/", "" },
        { "http://1.2.3.4x:80/ https://5.6.7.8:9/", "5.6.7.8:9" },
        { "", "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(SessionMessages::SenderHostAddress(QString::fromLatin1(row.address)).toStdString(), row.host)
            << row.address;
}

// A sender address the size of a whole allowed answer, in the shapes that make a
// backtracking pattern try every split of the digits, is read in one pass.
TEST(SessionStartAnswerReader, MegabyteSenderAddressIsReadInOnePass)
{
    // The 512 bytes leave room for the elements put around the address below, so the whole answer
    // stays within the limit and is not refused for its size.
    const qsizetype size = SessionMessages::kMaxDocumentBytes - 512;
    // None of these may match: the first has no port, the second a port of six digits, and in the
    // third no port is followed by a slash. The repeated piece is 16 characters long, hence the
    // division by 16.
    const QString rows[] = {
        QStringLiteral("http://") + QString(size, QLatin1Char('1')),
        QStringLiteral("http://") + QString(size, QLatin1Char('.')) + QStringLiteral(":123456"),
        QStringLiteral("http://1.2.3.4:1").repeated(size / 16),
    };
    for (const QString& address : rows) {
        const auto start = ThreadCpuTime();
        EXPECT_EQ(SessionMessages::SenderHostAddress(address), QString());
        // Taken before the answer is built and parsed, so the 50 ms apply to the address search
        // alone.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(ThreadCpuTime() - start);
        EXPECT_LT(spent.count(), 50) << address.left(32).toStdString();
        const QString answer = QStringLiteral("<root><corvane_message><sender><address>") + address
            + QStringLiteral("</address></sender><message><session-id>S-1</session-id><identifier>7</identifier>"
                             "</message></corvane_message></root>");
        ASSERT_LE(answer.toUtf8().size(), SessionMessages::kMaxDocumentBytes);
        const SessionMessages::SessionStartAnswer read = SessionMessages::ReadSessionStartAnswer(answer);
        // An address without a usable host does not prevent the session; it only leaves
        // hostAddress empty.
        EXPECT_TRUE(read.Established());
        EXPECT_TRUE(read.hostAddress.isEmpty());
    }
}

// The form is checked twice: directly, and through a whole answer, where a refused id must also
// keep the session from being established.
TEST(SessionStartAnswerReader, SessionIdMustHaveThePortalsForm)
{
    const struct {
        const char* id;
        bool accepted;
    } rows[] = {
        { "S-42", true },
        { "3f2a9c1e-0b7d-4e5f-9a8b-123456789abc", true },
        { "../../rest-service/report/upload", false },
        { "S-1/end", false },
        { "S 1", false },
        { "S-1?x=1", false },
        { "S%2F1", false },
        { "", false },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SessionMessages::IsSessionId(QString::fromLatin1(row.id)), row.accepted) << row.id;
        // Escaping keeps an id from breaking the markup around it. The id is inserted by a single
        // arg() call, so the %2 inside "S%2F1" is not taken for another placeholder.
        const QString answer = QStringLiteral("<root><corvane_message><sender/><message><session-id>%1</session-id>"
                                              "<identifier>7</identifier></message></corvane_message></root>")
                                   .arg(QString::fromLatin1(row.id).toHtmlEscaped());
        EXPECT_EQ(SessionMessages::ReadSessionStartAnswer(answer).Established(), row.accepted) << row.id;
    }
    // Letters outside ASCII are refused too. The table decodes its ids as Latin-1, which would
    // turn these two UTF-8 bytes into two characters, so this id is checked on its own.
    EXPECT_FALSE(SessionMessages::IsSessionId(QString::fromUtf8("S-\xc3\xa4")));
}

TEST_F(SessionMessagesTest, ReadingTheConsolesCustomFields)
{
    // The parse is checked here because a mistyped row would give a null element, which could pass
    // for a properly rejected field.
    const auto read = [](const QString& xml) {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(xml)) << xml.toStdString();
        return SessionMessages::ReadCustomFields(document.documentElement());
    };
    // The index is the number after the last underscore, and the title, not the name element,
    // becomes the field's name. Marks are read without regard to case, as "TRUE" shows.
    const UserField text
        = read(QStringLiteral("<f hint=\"h\" mandatory=\"TRUE\" locked=\"true\" pattern=\"^x$\" type=\"input\">"
                              "<name>custom_field_12</name><title>Order</title><value>A-1</value></f>"));
    EXPECT_EQ(text.Index, 12);
    EXPECT_EQ(text.Name, "Order");
    EXPECT_EQ(text.Value, "A-1");
    EXPECT_TRUE(text.Required && text.Locked && text.IsTextField);
    EXPECT_EQ(text.PatternHint, "h");
    EXPECT_EQ(text.ValidationPattern, "^x$");
    EXPECT_EQ(text.EntityId, 1); // a global field belongs to the computer

    // The value element comes first and the selected options are appended: z, then a and c, giving
    // "z;a;c". The option in the v element counts as well, so the tag name of an option does not
    // matter.
    const UserField multi = read(QStringLiteral(
        "<f type=\"MultiDropDown\"><name>field_3</name><title>Checks</title><value>z</value>"
        "<values><value selected=\"TRUE\">a</value><value>b</value><v selected=\"true\">c</v></values></f>"));
    EXPECT_EQ(multi.Index, 3);
    EXPECT_FALSE(multi.IsTextField);
    EXPECT_TRUE(multi.IsMultiSelect);
    EXPECT_EQ(multi.PromptOptions, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(multi.Value, "z;a;c");
    // With a single choice the selected option replaces the value: "left" instead of "z".
    const UserField single = read(QStringLiteral(
        "<f type=\"dropdown\" per_device=\"true\" device_id=\"9\"><name>custom_field_2</name><title>Bay</title>"
        "<value>z</value><values><value selected=\"true\">left</value><value>right</value></values></f>"));
    EXPECT_EQ(single.Value, "left");
    EXPECT_EQ(single.EntityId, 9);
    EXPECT_TRUE(single.PerDevice);

    const QString longValue = QString(4097, QLatin1Char('v'));
    const QString manyOptions = QStringLiteral("<value>o</value>").repeated(257);
    const struct {
        const char* name;
        QString xml;
    } rejected[] = {
        { "type text", QStringLiteral("<f type=\"text\"><name>custom_field_1</name><title>T</title></f>") },
        { "no suffix", QStringLiteral("<f><name>custom_field_</name><title>T</title></f>") },
        { "suffix no number", QStringLiteral("<f><name>custom_field_x</name><title>T</title></f>") },
        { "no underscore", QStringLiteral("<f><name>field12</name><title>T</title></f>") },
        { "underscore first", QStringLiteral("<f><name>_12</name><title>T</title></f>") },
        { "no title", QStringLiteral("<f><name>custom_field_1</name></f>") },
        { "choice without options",
          QStringLiteral("<f type=\"dropdown\"><name>custom_field_1</name><title>T</title></f>") },
        { "per device without id",
          QStringLiteral("<f per_device=\"true\"><name>custom_field_1</name><title>T</title></f>") },
        { "per device id not a number",
          QStringLiteral("<f per_device=\"true\" device_id=\"x\"><name>custom_field_1</name><title>T</title></f>") },
        { "value of 4097",
          QStringLiteral("<f><name>custom_field_1</name><title>T</title><value>%1</value></f>").arg(longValue) },
        { "257 options",
          QStringLiteral("<f type=\"dropdown\"><name>custom_field_1</name><title>T</title><values>%1</values></f>")
              .arg(manyOptions) },
        { "index 1000", QStringLiteral("<f><name>custom_field_1000</name><title>T</title></f>") },
    };
    // A rejected field comes back with index 0, no name and entity -1. Checking the three together
    // catches a reader that gives up halfway and returns a partly filled field.
    for (const auto& row : rejected) {
        const UserField field = read(row.xml);
        EXPECT_EQ(field.Index, 0) << row.name;
        EXPECT_TRUE(field.Name.empty()) << row.name;
        EXPECT_EQ(field.EntityId, -1) << row.name;
    }
    // The highest index still accepted, next to the refused 1000.
    EXPECT_EQ(read(QStringLiteral("<f><name>custom_field_999</name><title>T</title></f>")).Index, 999);
}

} // namespace
