/*
 * Feeds hand-built reports to the visual report generator and checks which titles, sections,
 * labels, values and statuses reach the renderer. A recording subclass takes the renderer's place,
 * so Create runs its normal course and the tests compare plain strings and ItemStatus values.
 * Small builders supply one computer, one drive and one job, and lookups read an item by its first
 * label and first value. Operations are held by shared pointer, so a test can change one after the
 * report has been built and record again. The last test also writes one erasure as XML and JSON
 * and compares the figures with the visual form.
 */
#include "Reporting/Generators/Visual/VisualReport.h"
#include "Reporting/Generators/XmlGenerator.h"

#include "support/LogCapture.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

using namespace Common::DataStructs;
using namespace Reporting::Generators::Visual;

namespace {

// Keeps what it was given instead of drawing it.
class RecordingReport : public VisualReport {
public:
    std::string Extension() const override { return "rec"; }
    // Appending rather than overwriting lets a test see how often Create begins a document: the
    // size must be 1 even with several jobs.
    void Begin(const std::string& title) override { titles.push_back(title); }
    // Stores a copy, because the parameter is a reference to a section owned by the caller; the
    // tests read it after Create has returned.
    void RenderSection(Section& section) override { sections.push_back(section); }
    // A fixed, non-empty result: when Create returns "saved" it passed this value through, and
    // when it returns an empty string Save had no part in it.
    std::string Save() override { return "saved"; }

    std::vector<std::string> titles;
    std::vector<Section> sections;
};

// Flat view of an item, its first value and its status, so that a table row can state both in one
// pair of braces.
struct Shown {
    std::string value;
    ItemStatus status = ItemStatus::None;
};

// Items may carry no label at all, and front() on an empty vector is undefined, hence the check.
std::string Label(const Item& item)
{
    return item.labels.empty() ? std::string() : item.labels.front();
}

// Keeps order and duplicates, so the result serves for checking positions (front, back, index) as
// well as repeated labels such as two "Processor" items.
std::vector<std::string> Labels(const Section& section)
{
    std::vector<std::string> labels;
    for (const auto& item : section.items)
        labels.push_back(Label(item));
    return labels;
}

// The first item of that label; "<absent>" when there is none.
Shown Find(const Section& section, const std::string& label)
{
    for (const auto& item : section.items) {
        // An item without values yields an empty string, which differs from "<absent>": the tests
        // rely on this to tell an item shown blank from an item left out.
        if (Label(item) == label)
            return { item.values.empty() ? std::string() : item.values.front(), item.status };
    }
    return { "<absent>", ItemStatus::None };
}

// Builds an operation with the common fields only; the type-specific part, such as WipeOperation,
// stays null until the caller attaches it. Type 5 gives the UUID "OP-5".
std::shared_ptr<Operation> OperationOf(std::int32_t type)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = type;
    operation->UUID = "OP-" + std::to_string(type);
    operation->Result = 2;
    operation->StartTime = "2025-01-01T10:00:00Z";
    // Lies 26 hours and 5 seconds after the start, so that the duration has to pass one day.
    operation->EndTime = "2025-01-02T12:00:05Z";
    return operation;
}

// The drive that the erasure and verification operations point to through "DRIVE-1"; change the
// UUID here and in those operations together, or the target device comes out blank. The size reads
// "500.00 GB" because units are decimal, and media type 0 reads "Platter".
StorageDevice Drive()
{
    StorageDevice device;
    device.UUID = "DRIVE-1";
    device.Manufacturer = "Acme";
    device.Model = "Spinner";
    device.Serial = "S-1";
    device.Size = 500'000'000'000;
    device.MediaType = 0;
    return device;
}

// An erasure with just its drive and pattern set; passes, levels and lock flags keep their
// defaults, and each test sets those it looks at.
std::shared_ptr<Operation> Wipe()
{
    auto operation = OperationOf(1);
    operation->WipeOperation = std::make_shared<WipeOperation>();
    operation->WipeOperation->StorageDeviceUUID = "DRIVE-1";
    operation->WipeOperation->PatternName = "NIST 800-88";
    return operation;
}

// Wraps the operations in a single job on a machine with one drive. The vector is taken by value
// and moved, but the pointers in it are shared, so the caller's operation and the report's are the
// same object. The default TPM action 1 yields no "TPM Action" item.
Report ReportOf(std::vector<std::shared_ptr<Operation>> operations, std::int32_t tpmAction = 1)
{
    Report report;
    report.ProductName = "Corvane Quillmere";
    report.ProductVersion = "1.0";
    report.KernelVersion = "6.1.0";
    report.Hardware.Computer.Manufacturer = "Brightfield";
    report.Hardware.Computer.Model = "Notebook 14";
    report.Hardware.Computer.Serial = "SN-1";
    report.Hardware.StorageDevices = { Drive() };
    auto job = std::make_shared<Job>();
    job->UUID = "JOB-1";
    job->TpmAction = tpmAction;
    job->Operations = std::move(operations);
    report.Jobs = { job };
    return report;
}

// Uses a new recorder for every call, so titles and sections from two recordings never add up. The
// path returned by Create is dropped; tests that need it call Create themselves.
RecordingReport Record(const Report& report, VisualReportOptions options = {})
{
    RecordingReport recorder;
    recorder.Create(report, options);
    return recorder;
}

// SMART data with a single attribute, number 5, the reallocated sector count; the count is text,
// as in the attribute itself.
Smart Reallocated(const std::string& count)
{
    Smart smart;
    smart.SmartAttributes = { SmartAttribute("5", "Reallocated_Sector_Ct", count) };
    return smart;
}

} // namespace

// Runs lists of operation types through Create and compares the resulting section titles in order,
// then checks the two edge cases of no operation and of two jobs.
TEST(VisualReportTest, SectionsFollowTheOperations)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> types;
        bool includeHardware;
        std::vector<std::string> titles;
        // Whether the log must hold the message about an unhandled type. It is compared both ways,
        // so a known type that logs the message fails too.
        bool unhandled;
    };
    // Types 0 and 7 add no section of their own, yet the document is still begun and saved: type 7
    // without hardware gives zero sections and the result "saved". Type 3 adds the hardware
    // section even when the option is off, and type 4 adds a second section for its results.
    const Case cases[] = {
        { "type 0", { 0 }, true, { "Hardware Information" }, true },
        { "type 7 without hardware", { 7 }, false, {}, true },
        { "inventory forces the hardware", { 3 }, false, { "Operation Info", "Hardware Information" }, false },
        { "diagnostics", { 4 }, false, { "Operation Info", "Hardware Diagnostics Overview" }, false },
        { "self test and re-imaging", { 5, 6 }, false, { "Operation Info", "Operation Info" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Operation>> operations;
        for (auto type : c.types)
            operations.push_back(OperationOf(type));
        VisualReportOptions options;
        options.includeHardware = c.includeHardware;
        // Has to exist before Create runs, since the message is logged during that call.
        LogCapture log;
        RecordingReport recorder;
        EXPECT_EQ(recorder.Create(ReportOf(operations), options), "saved");
        std::vector<std::string> titles;
        for (const auto& section : recorder.sections)
            titles.push_back(section.title);
        EXPECT_EQ(titles, c.titles);
        // One title per document, also for the row with two operations and for the one with no
        // sections.
        EXPECT_EQ(recorder.titles.size(), 1u);
        EXPECT_EQ(log.Contains(QStringLiteral("Unhandled OperationType! Unable to format the given operation")),
                  c.unhandled);
    }

    // No operation: no document and no path.
    RecordingReport none;
    // The job exists but holds no operations. The empty result comes from Create itself, because
    // the recorder's Save would have answered "saved", and the empty title list shows that Begin
    // was not reached.
    EXPECT_EQ(none.Create(ReportOf({}), {}), "");
    EXPECT_TRUE(none.titles.empty());

    // Two jobs: one header, two sections in job order.
    Report two = ReportOf({ OperationOf(5) });
    auto second = std::make_shared<Job>();
    second->UUID = "JOB-2";
    second->Operations = { OperationOf(3) };
    two.Jobs.push_back(second);
    // Both hardware options are off, so the third section expected below can come only from the
    // type 3 operation in the second job.
    VisualReportOptions noHardware;
    noHardware.includeHardware = false;
    noHardware.includeExtendedHardware = false;
    const auto recorded = Record(two, noHardware);
    ASSERT_EQ(recorded.sections.size(), 3u);
    EXPECT_EQ(Find(recorded.sections[0], "Job UUID").value, "JOB-1");
    EXPECT_EQ(Find(recorded.sections[1], "Job UUID").value, "JOB-2");
    ASSERT_EQ(recorded.titles.size(), 1u);
    // The inventory shows the hardware, but the extended devices stay off.
    EXPECT_EQ(Labels(recorded.sections[2]).back(), "USB Ports");
}

// Uses a type 5 operation without a part of its own, which leaves just the shared items in the
// section, and checks them together with the document title.
TEST(VisualReportTest, HeaderAndCommonItems)
{
    auto operation = OperationOf(5);
    operation->FailureReason = "Drive did not answer";
    // Replaces the builder's 2; result 5 reads "Failed" and carries the status Fail.
    operation->Result = 5;
    Report report = ReportOf({ operation });
    auto recorded = Record(report);
    ASSERT_EQ(recorded.titles.size(), 1u);
    const QString title = QString::fromStdString(recorded.titles.front());
    EXPECT_TRUE(title.endsWith(QStringLiteral(", Corvane Quillmere 1.0, Brightfield, Notebook 14, SN-1")))
        << title.toStdString();
    // The pattern leaves the time of day open and accepts 1 or 2 January, because 10:00 UTC is
    // already midnight of the 2nd in a zone 14 hours ahead.
    EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral("^2025-01-0[12] \\d\\d:\\d\\d:\\d\\d \\("))))
        << title.toStdString();
    const Section& info = recorded.sections.front();
    // Compares the complete list, so an added, dropped or moved item shows up here. "Failure
    // Reason" is present because the operation has one; the re-imaging test has the same list
    // without it.
    EXPECT_EQ(Labels(info),
              (std::vector<std::string> { "Result", "Failure Reason", "Software Used", "Kernel Version", "Job UUID",
                                          "Operation UUID", "Start Time", "Duration" }));
    EXPECT_EQ(Find(info, "Result").value, "Failed");
    EXPECT_EQ(Find(info, "Result").status, ItemStatus::Fail);
    EXPECT_EQ(Find(info, "Software Used").value, "Corvane Quillmere 1.0");
    // Hours go on past a day.
    EXPECT_EQ(Find(info, "Duration").value, "26:00:05");
    EXPECT_TRUE(QString::fromStdString(Find(info, "Start Time").value).contains(QStringLiteral(" 2025 at ")));

    // An empty first start time reads as now.
    operation->StartTime.clear();
    const QString now = QString::fromStdString(Record(report).titles.front());
    // Yesterday is accepted as well: midnight can pass between writing the title and asking for
    // the current date here.
    EXPECT_TRUE(now.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                || now.startsWith(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))))
        << now.toStdString();
}

TEST(VisualReportTest, UserFields)
{
    Report report = ReportOf({ OperationOf(5) });
    // With no user fields the item is left out altogether, not shown blank.
    EXPECT_EQ(Find(Record(report).sections.front(), "User Fields").value, "<absent>");
    UserField a;
    a.Name = "Technician";
    a.Value = "Müller";
    UserField b;
    b.Name = "Order";
    b.Value = "77";
    report.Jobs.front()->UserFields = { a, b };
    const Section info = Record(report).sections.front();
    EXPECT_EQ(Labels(info).back(), "User Fields");
    // All fields share one item, a "name: value" line for each in the order of the vector, with no
    // line break after the last. The umlaut checks that UTF-8 text comes through unchanged.
    EXPECT_EQ(Find(info, "User Fields").value, "Technician: Müller\nOrder: 77");
}

// Goes through the items special to an erasure in separate blocks: remapped sectors,
// classification levels, DCO lock, TPM action, pass counts and counters, and the target device.
TEST(VisualReportTest, ErasureItems)
{
    struct Case {
        const char* name;
        // Smallest count that is reported, with -1 turning the item off. A count equal to the
        // threshold is shown (0 at threshold 0), while 4 at threshold 5 is not.
        int threshold;
        std::string postCount;
        std::string preCount;
        // Just the beginning of the sentence, or "<absent>" when no item is expected.
        std::string expected;
    };
    const Case remapped[] = {
        { "off by default", -1, "9", "9", "<absent>" },
        { "zero shown at threshold 0", 0, "0", "", "This device contains 0 remapped sectors which were not" },
        { "falls back to the pre-erasure data", 2, "", "4", "This device contains 4 remapped sectors which" },
        { "below the threshold", 5, "4", "", "<absent>" },
    };
    for (const auto& c : remapped) {
        SCOPED_TRACE(c.name);
        Report report = ReportOf({ Wipe() });
        auto& device = report.Hardware.StorageDevices.front();
        // An empty count leaves the SMART data without any attribute, which is not the same as a
        // count of 0; that difference is what makes the third row fall back to the other snapshot.
        if (!c.postCount.empty())
            device.PostWipeSmartData = Reallocated(c.postCount);
        if (!c.preCount.empty())
            device.PreWipeSmartData = Reallocated(c.preCount);
        VisualReportOptions options;
        options.remappedSectorThreshold = c.threshold;
        const std::string value = Find(Record(report, options).sections.front(), "Remapped Sectors").value;
        // Cuts the value to the length of the expected text, so the end of the sentence is not
        // compared.
        EXPECT_EQ(value.substr(0, c.expected.size()), c.expected);
    }

    struct Level {
        std::int32_t level;
        std::int32_t required;
        const char* text;
        ItemStatus status;
        bool requiredShown;
    };
    // Achieved against required: 3 for a required 2 passes, 2 for a required 3 fails. Level 1
    // reads "Unknown", gets no status although 1 equals 1, and its required level is not listed.
    const Level levels[] = { { 3, 2, "Purge", ItemStatus::Pass, true },
                             { 2, 3, "Clear", ItemStatus::Fail, true },
                             { 1, 1, "Unknown", ItemStatus::None, false } };
    for (const auto& l : levels) {
        SCOPED_TRACE(l.text);
        auto wipe = Wipe();
        wipe->WipeOperation->NistWipeLevel = l.level;
        wipe->WipeOperation->RequiredNistWipeLevel = l.required;
        // The IEEE fields get the same numbers as the NIST ones, so the same row applies to both
        // sets of labels.
        wipe->WipeOperation->IeeeErasureLevel = l.level;
        wipe->WipeOperation->RequiredIeeeErasureLevel = l.required;
        const Section section = Record(ReportOf({ wipe })).sections.front();
        for (const char* label : { "NIST Classification Level", "IEEE Classification Level" }) {
            EXPECT_EQ(Find(section, label).value, l.text);
            EXPECT_EQ(Find(section, label).status, l.status);
        }
        EXPECT_EQ(Find(section, "Required NIST Classification Level").value != "<absent>", l.requiredShown);
        EXPECT_EQ(Find(section, "Required IEEE Classification Level").value != "<absent>", l.requiredShown);
    }

    struct Dco {
        const char* name;
        bool found;
        bool removed;
        std::string warning;
        std::string expected;
        ItemStatus status;
    };
    // The warning text decides both item and status: any text but a plain "Yes" fails here, "Yes"
    // stays neutral, and an empty warning or a lock that was removed yields no item.
    const Dco dcos[] = {
        { "locked", true, false, "Locked by the firmware", "Locked by the firmware", ItemStatus::Fail },
        { "plain yes", true, false, "Yes", "Yes", ItemStatus::None },
        { "removed", true, true, "Locked by the firmware", "<absent>", ItemStatus::None },
        { "no warning", true, false, "", "<absent>", ItemStatus::None },
    };
    for (const auto& d : dcos) {
        SCOPED_TRACE(d.name);
        auto wipe = Wipe();
        wipe->WipeOperation->DCOFound = true;
        wipe->WipeOperation->DCOLockFound = d.found;
        wipe->WipeOperation->DCOLockRemoved = d.removed;
        wipe->WipeOperation->DCOLockWarning = d.warning;
        const Section section = Record(ReportOf({ wipe })).sections.front();
        EXPECT_EQ(Find(section, "DCO Locked").value, d.expected);
        EXPECT_EQ(Find(section, "DCO Locked").status, d.status);
        // Holds in all four rows: the item follows DCOFound and the DCO's own removal, which stays
        // unset here, and is not affected by DCOLockRemoved in the third row.
        EXPECT_EQ(Find(section, "DCO Found / Removed").value, "Yes / No");
    }

    // By meaning of the Controller's TPM states.
    const std::pair<std::int32_t, const char*> tpm[]
        = { { 1, "<absent>" },       { 2, "None" }, { 3, "Error" }, { 4, "Unverified Clear" },
            { 5, "Verified Clear" }, { 0, "" },     { 7, "" } };
    for (const auto& [action, text] : tpm) {
        SCOPED_TRACE(action);
        EXPECT_EQ(Find(Record(ReportOf({ Wipe() }, action)).sections.front(), "TPM Action").value, text);
    }

    // Pass counts of 0 are left out, counters of 0 shown; the device and its health lines.
    auto wipe = Wipe();
    wipe->WipeOperation->SanitizeDeviceBlockErasePasses = 2;
    Report report = ReportOf({ wipe });
    // Only the earlier snapshot gets a health result, so the device text below ends with one
    // health line; the later snapshot is empty and adds none.
    report.Hardware.StorageDevices.front().PreWipeSmartData.OverallHealth = "PASSED";
    const Section section = Record(report).sections.front();
    EXPECT_EQ(Find(section, "Sanitize Device Block Erase Passes").value, "2");
    // Left at its default of 0, as is TRIM, and therefore missing, while the counters "Dirty
    // Sectors" and "Sectors Verified" are listed at 0.
    EXPECT_EQ(Find(section, "Enhanced SecureErase Passes").value, "<absent>");
    EXPECT_EQ(Find(section, "TRIM Passes").value, "<absent>");
    EXPECT_EQ(Find(section, "Dirty Sectors").value, "0");
    EXPECT_EQ(Find(section, "Sectors Verified").value, "0");
    EXPECT_EQ(Find(section, "Target Device").value,
              "Manufacturer: Acme\nModel: Spinner\nSerial: S-1\nSize: 500.00 GB\nPre-erasure SMART Health: PASSED");
    EXPECT_EQ(Labels(section).front(), "Erasure Method");
    EXPECT_EQ(Labels(section)[1], "Result");
    EXPECT_EQ(Labels(section)[2], "Target Device");

    // A device nobody knows still shows, empty.
    wipe->WipeOperation->StorageDeviceUUID = "UNKNOWN";
    // No drive in the report has this UUID, so the text is built from an empty device: blank
    // names, "0 B" for the size and no health line.
    EXPECT_EQ(Find(Record(ReportOf({ wipe })).sections.front(), "Target Device").value,
              "Manufacturer: \nModel: \nSerial: \nSize: 0 B");
}

// Checks the item order of a verification, then a re-imaging operation first without and then with
// its own part.
TEST(VisualReportTest, VerificationAndReimagingItems)
{
    auto verify = OperationOf(2);
    verify->VerifyOperation = std::make_shared<VerifyOperation>();
    verify->VerifyOperation->StorageDeviceUUID = "DRIVE-1";
    verify->VerifyOperation->Method = "Full";
    verify->VerifyOperation->SecurityFrozen = true;
    verify->VerifyOperation->SectorsSkippedAtEnd = 8;
    Report report = ReportOf({ verify });
    report.Hardware.StorageDevices.front().PostWipeSmartData.OverallHealth = "FAILED";
    const Section section = Record(report).sections.front();
    // The method comes first and the device goes in directly after the result; the shared items
    // follow, and the verification's own flag and counters close the list, zeros included.
    EXPECT_EQ(Labels(section),
              (std::vector<std::string> { "Verify Method", "Result", "Target Device", "Software Used", "Kernel Version",
                                          "Job UUID", "Operation UUID", "Start Time", "Duration", "Security Frozen",
                                          "Dirty Sectors", "Read Errors", "Sectors Verified",
                                          "Sectors Skipped At Beginning", "Sectors Skipped At End" }));
    // The same snapshot field is labelled by the kind of operation: after a verification it reads
    // "Post-verify", whereas the erasure test finds "Pre-erasure" for the earlier snapshot.
    EXPECT_TRUE(QString::fromStdString(Find(section, "Target Device").value)
                    .endsWith(QStringLiteral("\nPost-verify SMART Health: FAILED")));
    EXPECT_EQ(Find(section, "Sectors Skipped At End").value, "8");

    auto reimage = OperationOf(6);
    // With the pointer still null, the section falls back to the shared items, so Create has to
    // cope with a type 6 operation that lacks its own part.
    const auto without = Record(ReportOf({ reimage })).sections.front();
    EXPECT_EQ(Labels(without),
              (std::vector<std::string> { "Result", "Software Used", "Kernel Version", "Job UUID", "Operation UUID",
                                          "Start Time", "Duration" }));
    reimage->ReimagingOperation = std::make_shared<ReimagingOperation>();
    reimage->ReimagingOperation->UUID = "REIMAGE-1";
    reimage->ReimagingOperation->ImageName = "Office";
    const auto with = Record(ReportOf({ reimage })).sections.front();
    EXPECT_EQ(Find(with, "Image Name").value, "Office");
    EXPECT_EQ(Find(with, "Report UUID").value, "<absent>");
    // The re-imaging identifier names no drive: no device item.
    EXPECT_EQ(Find(with, "Target Device").value, "<absent>");
}

// Checks how test results turn into a grid of named items with a text and a status.
TEST(VisualReportTest, DiagnosticsOverview)
{
    auto tests = OperationOf(4);
    tests->HardwareTestOperation = std::make_shared<HardwareTestOperation>();
    // Codes 3 and 9 look the same in the report. Code 9 is there as an unknown number, which falls
    // back to "Not Performed" and leaves a message in the log.
    const std::pair<std::int32_t, Shown> results[] = {
        { 0, { "Pass", ItemStatus::Pass } },          { 1, { "Fail", ItemStatus::Fail } },
        { 2, { "Skipped", ItemStatus::Skipped } },    { 3, { "Not Performed", ItemStatus::None } },
        { 4, { "Not Supported", ItemStatus::None } }, { 9, { "Not Performed", ItemStatus::None } },
    };
    for (const auto& [code, shown] : results) {
        TestResultInfo result;
        // The code becomes part of the name, for instance "Test 4", so each result can be found
        // again in the grid.
        result.Name = "Test " + std::to_string(code);
        result.Result = code;
        tests->HardwareTestOperation->Results.push_back(result);
    }
    LogCapture log;
    VisualReportOptions options;
    // Without hardware exactly two sections remain, the operation's information and then the grid,
    // which makes index 1 dependable below.
    options.includeHardware = false;
    const auto recorded = Record(ReportOf({ tests }), options);
    ASSERT_EQ(recorded.sections.size(), 2u);
    const Section& grid = recorded.sections[1];
    EXPECT_EQ(grid.type, Grid);
    ASSERT_EQ(grid.items.size(), std::size(results));
    for (const auto& [code, shown] : results) {
        const Shown got = Find(grid, "Test " + std::to_string(code));
        EXPECT_EQ(got.value, shown.value) << code;
        EXPECT_EQ(got.status, shown.status) << code;
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("Unhandled TestResult! Unable to format the given operation")));

    // The operation is shared with any report made from it; once its own part is gone the grid
    // section is still written, but without items.
    tests->HardwareTestOperation.reset();
    EXPECT_TRUE(Record(ReportOf({ tests }), options).sections[1].items.empty());
}

// Fills one machine with the variants that change the wording or number of hardware items, reads
// the section, then alters the same machine for a second reading without extended devices.
TEST(VisualReportTest, HardwareSection)
{
    Report report = ReportOf({ OperationOf(5) });
    Hardware& h = report.Hardware;
    h.Processors.resize(2);
    h.Processors[0].Model = "CPU A";
    h.Processors[1].Model = "CPU B";
    // TPM 0 keeps its item with an empty value, whereas MDM 2 yields no item; the second half sets
    // 3 and 1 to see both with content.
    h.Computer.TPM = 0;
    h.Computer.MDM = 2;
    h.Computer.USB3Ports = 2;
    StorageDevice raid;
    raid.UUID = "RAID-1";
    raid.Model = "Logical Volume";
    raid.Size = 2000;
    StorageDevice member = Drive();
    // Enclosure 1 and slot 4 become the line "Location: [ 1:4 ]"; drives without them have no such
    // line.
    member.EnclosureNumber = "1";
    member.Slot = "4";
    raid.RaidDrives = { member, member };
    StorageDevice nvme = Drive();
    nvme.MediaType = 3;
    nvme.EUI64 = "0025385b71b0a1b2";
    // Above the top of the scale, so the text is "More than 1,000 days" and not the number itself.
    nvme.EstimatedLifeRemaining = 1500;
    nvme.Firmware = "FW2";
    StorageDevice sata = Drive();
    // Set on a drive whose media type is 0; the expected text has no EUI64 line, unlike that of
    // the NVMe drive with media type 3.
    sata.EUI64 = "ignored";
    // Two negative values with different results: -2 prints "Unavailable", and -1 on the next
    // drive drops the line.
    sata.EstimatedLifeRemaining = -2;
    StorageDevice plain = Drive();
    plain.EstimatedLifeRemaining = -1;
    // The RAID drive takes number 1 and the others go on from 2, as all entries share one count;
    // members are numbered within their RAID drive instead.
    h.StorageDevices = { raid, nvme, sata, plain };
    Peripheral builtIn;
    builtIn.BuiltIn = true;
    builtIn.Description = "Pad 1";
    Peripheral second = builtIn;
    second.Description = "Pad 2";
    Peripheral mouse;
    mouse.Description = "Mouse 1";
    // Three of the four entries are built in, one of them repeated. They shrink to a single
    // "Trackpad" item that keeps the first description, "Pad 1", and the fourth becomes "Mouse".
    h.PointingDevices = { builtIn, second, mouse, second };
    h.BIOS.Manufacturer = "Firmware Works";
    h.BIOS.Version = "1.2";
    h.BIOS.FirmwareRevision = "5.1";

    VisualReportOptions options;
    // The hardware section follows those of the operations, so it is the last one.
    const Section section = Record(report, options).sections.back();
    EXPECT_EQ(section.title, "Hardware Information");
    EXPECT_EQ(section.type, TwoColumnNoDivider);
    const auto labels = Labels(section);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 12),
              (std::vector<std::string> { "Computer", "Motherboard", "Processor", "Processor", "RAM", "TPM",
                                          "RAID Drive 1", "    + Disk 1", "    + Disk 2", "Storage Device 2",
                                          "Storage Device 3", "Storage Device 4" }));
    EXPECT_EQ(Find(section, "TPM").value, "");
    EXPECT_EQ(Find(section, "MDM").value, "<absent>");
    EXPECT_EQ(Find(section, "RAM").value, "");
    EXPECT_EQ(Find(section, "    + Disk 2").value,
              "Manufacturer: Acme\nModel: Spinner\nSerial: S-1\nSize: 500.00 GB\nLocation: [ 1:4 ]");
    EXPECT_EQ(Find(section, "Storage Device 2").value,
              "Manufacturer: Acme\nModel: Spinner\nSerial: S-1\nSize: 500.00 GB\nDevice Media Type: NVMe\nFirmware "
              "Version: FW2\nEUI64: 0025385b71b0a1b2\nEstimated Life Remaining: More than 1,000 days");
    EXPECT_EQ(Find(section, "Storage Device 3").value,
              "Manufacturer: Acme\nModel: Spinner\nSerial: S-1\nSize: 500.00 GB\nDevice Media Type: Platter\n"
              "Estimated Life Remaining: Unavailable");
    EXPECT_EQ(Find(section, "Storage Device 4").value,
              "Manufacturer: Acme\nModel: Spinner\nSerial: S-1\nSize: 500.00 GB\nDevice Media Type: Platter");
    EXPECT_EQ(Find(section, "Thunderbolt Ports").value, "<absent>");
    // The USB item lists its zero counts too. The Thunderbolt item checked above is missing while
    // all its counts are 0, and lists the zeros once one count is set, as the end of this test
    // shows.
    EXPECT_EQ(Find(section, "USB Ports").value, "USB Ports: 0\nUSB2 Ports: 0\nUSB3 Ports: 2");
    std::map<std::string, int> counts;
    for (const auto& label : labels)
        ++counts[label];
    EXPECT_EQ(counts["Trackpad"], 1);
    EXPECT_EQ(counts["Mouse"], 1);
    EXPECT_EQ(Find(section, "Trackpad").value, "Pad 1");
    EXPECT_EQ(labels.back(), "BIOS");
    EXPECT_EQ(Find(section, "BIOS").value, "Manufacturer: Firmware Works\nVersion: 1.2\nFirmware Revision: 5.1");

    // Memory banks, status items, Thunderbolt; without the extended devices the list ends with the ports.
    h.RamSticks.resize(2);
    h.RamSticks[0].Capacity = "8192 MB";
    h.RamSticks[0].Type = "DDR4";
    h.RamSticks[0].FormFactor = "SODIMM";
    h.RamSticks[1].Capacity = "8192 MB";
    h.Motherboard.TotalRamSlots = 4;
    h.Computer.MDM = 1;
    h.Computer.ActivationLock = 1;
    h.Computer.TPM = 3;
    h.Computer.Thunderbolt4Ports = 1;
    options.includeExtendedHardware = false;
    const Section plainSection = Record(report, options).sections.back();
    EXPECT_EQ(Find(plainSection, "RAM").value, "16384 MB, Memory banks filled 2/4, DDR4 SODIMM");
    EXPECT_EQ(Find(plainSection, "TPM").value, "Found Version 2.0");
    EXPECT_EQ(Find(plainSection, "MDM").status, ItemStatus::Fail);
    EXPECT_EQ(Find(plainSection, "Activation Lock").value, "Locked");
    EXPECT_EQ(Labels(plainSection).back(), "Thunderbolt Ports");
    EXPECT_EQ(Find(plainSection, "Thunderbolt Ports").value,
              "Thunderbolt Ports: 0\nThunderbolt2 Ports: 0\nThunderbolt3 Ports: 0\nThunderbolt4 Ports: 1");
}

// One erasure in the three formats: where they carry the same figure they agree on it (the
// computer's serial, the firmware passes); the TRIM step is the JSON's and the PDF's alone,
// as the README says, and the PDF's first line keeps a place for an unknown computer field.
TEST(VisualReportTest, OneErasureInTheThreeFormats)
{
    auto wipe = Wipe();
    wipe->WipeOperation->OverwritePasses = 2;
    wipe->WipeOperation->SanitizeDeviceBlockErasePasses = 1;
    wipe->WipeOperation->TrimPasses = 1;
    // The same work is given twice, as counters above and as steps here: one block erase pass
    // beside one FirmwareErase step, and one TRIM pass beside one Trim step. Keep both in line, or
    // the formats cannot be compared.
    ActionDetails erase;
    erase.ActionType = static_cast<std::uint32_t>(ActionType::FirmwareErase);
    erase.State = 4;
    ActionDetails trim;
    trim.ActionType = static_cast<std::uint32_t>(ActionType::Trim);
    trim.State = 2;
    wipe->Steps = { erase, trim };
    const Report report = ReportOf({ wipe });

    const QString xml
        = QString::fromStdString(Reporting::Generators::XmlGenerator(false, QTimeZone::utc()).ToXml(report));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(report.ToJson())).object();
    const RecordingReport pdf = Record(report);
    // Both checks stop the test, because front() is called on these vectors further down.
    ASSERT_FALSE(pdf.sections.empty());
    ASSERT_EQ(pdf.titles.size(), 1u);

    // The computer's serial.
    EXPECT_TRUE(xml.contains("<entry name=\"serial\" type=\"string\">SN-1</entry>")) << xml.toStdString();
    EXPECT_EQ(json["Hardware"].toObject()["Computer"].toObject()["Serial"].toString(), "SN-1");
    EXPECT_TRUE(QString::fromStdString(pdf.titles.front()).endsWith(", Brightfield, Notebook 14, SN-1"))
        << pdf.titles.front();

    // The firmware pass: one firmware round in the XML, one block erase pass in the JSON and the PDF.
    EXPECT_TRUE(xml.contains("<entry name=\"firmware_rounds\" type=\"uint\">1</entry>")) << xml.toStdString();
    const QJsonObject erasure
        = json["Jobs"].toArray()[0].toObject()["Operations"].toArray()[0].toObject()["WipeOperation"].toObject();
    EXPECT_EQ(erasure["SanitizeDeviceBlockErasePasses"].toInt(), 1);
    const Section& erasureSection = pdf.sections.front();
    EXPECT_EQ(Find(erasureSection, "Sanitize Device Block Erase Passes").value, "1");

    // TRIM: counted by the JSON and the PDF; the XML lists the firmware step alone.
    EXPECT_EQ(erasure["TrimPasses"].toInt(), 1);
    EXPECT_EQ(Find(erasureSection, "TRIM Passes").value, "1");
    // The operation has two steps but the document has one "step" element, the firmware erase.
    EXPECT_EQ(xml.count("<entries name=\"step\">"), 1) << xml.toStdString();

    // Unknown computer fields keep their places in the PDF's first line.
    Report unknown = report;
    unknown.Hardware.Computer.Manufacturer.clear();
    unknown.Hardware.Computer.Model.clear();
    unknown.Hardware.Computer.Serial.clear();
    const RecordingReport blank = Record(unknown);
    ASSERT_EQ(blank.titles.size(), 1u);
    // Three empty fields leave their separators behind, so the places of manufacturer, model and
    // serial can still be counted.
    EXPECT_TRUE(QString::fromStdString(blank.titles.front()).endsWith("1.0, , , ")) << blank.titles.front();
}
