/*
 * Tests the plain-text preview of a report, first as lines and then as a dialog. The helpers build
 * a report with two known drives and numbered jobs, whose operations refer to a drive by its UUID.
 * Most checks call the static Lines function and compare its text, so they need no screen. The
 * last test runs the dialog on a memory screen and reads the drawn characters while execView
 * blocks.
 */
#include "Tui/ReportPreviewDialog.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::Job;
using Common::DataStructs::Operation;
using Reporting::ReportingOperation;

namespace {

// The size and media type are raw values that the preview turns into text: 500107862016 bytes read
// as 500.11 GB, and media type 1 as SSD.
Common::DataStructs::StorageDevice PreviewDrive(const std::string& uuid, const std::string& serial)
{
    Common::DataStructs::StorageDevice d;
    d.UUID = uuid;
    d.Manufacturer = "Acme";
    d.Model = "Model " + serial;
    d.Serial = serial;
    d.Size = 500107862016;
    d.MediaType = 1;
    return d;
}

// A filled-in erasure. Result 2 prints as Success and 5 as Failed, and level 2 prints as Clear for
// both methods. The UUID needn't belong to a drive in the report; one case uses that to get empty
// drive texts.
std::shared_ptr<Operation> Erasure(const std::string& uuid, int result)
{
    auto op = std::make_shared<Operation>();
    op->Type = 1;
    op->Result = result;
    op->StartTime = "2026-12-19 10:00:00";
    op->EndTime = "2026-12-19 10:05:00";
    op->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
    op->WipeOperation->StorageDeviceUUID = uuid;
    op->WipeOperation->PatternName = "One pass of zeros";
    op->WipeOperation->SectorsOverwritten = 976773168;
    op->WipeOperation->SectorsVerified = 97677317;
    op->WipeOperation->NistWipeLevel = 2;
    op->WipeOperation->IeeeErasureLevel = 2;
    op->WipeOperation->HPAFound = true;
    op->WipeOperation->HPARemoved = true;
    return op;
}

// A verification with non-zero counters, so that each printed number can be traced to its field.
// The reason is empty unless a test gives one.
std::shared_ptr<Operation> Verification(const std::string& uuid, int result, const std::string& reason = {})
{
    auto op = std::make_shared<Operation>();
    op->Type = 2;
    op->Result = result;
    op->FailureReason = reason;
    op->StartTime = "S";
    op->EndTime = "E";
    op->VerifyOperation = std::make_shared<Common::DataStructs::VerifyOperation>();
    op->VerifyOperation->StorageDeviceUUID = uuid;
    op->VerifyOperation->DirtySectors = 12;
    op->VerifyOperation->ReadErrors = 3;
    op->VerifyOperation->SectorsVerified = 4000;
    return op;
}

// Each inner list becomes one job, numbered from 1 in the order given. The hardware record is the
// same for every report: D1 and D2, with serials SER-1 and SER-2.
ReportingOperation Report(std::vector<std::vector<std::shared_ptr<Operation>>> jobs)
{
    ReportingOperation r;
    r.report.Hardware.StorageDevices = { PreviewDrive("D1", "SER-1"), PreviewDrive("D2", "SER-2") };
    int number = 1;
    for (auto& ops : jobs) {
        auto job = std::make_shared<Job>();
        job->Number = number++;
        job->Operations = std::move(ops);
        r.report.Jobs.push_back(job);
    }
    return r;
}

TEST(ReportPreviewDialog, ASuccessfulErasureIsTwentyFourLinesAndABlank)
{
    // One job line, 24 lines for the erasure and a closing line of one space make 26. That single
    // space is part of the text, so an empty line would not match.
    const QStringList lines = ReportPreviewDialog::Lines(Report({ { Erasure("D1", 2) } }));
    const QStringList expected {
        "Job #1",
        "Erasure Operation",
        "Target Device",
        "    - Acme Model SER-1",
        "    - Serial: SER-1",
        "    - Size: 500.11 GB",
        "    - Media Type: SSD",
        "Overwrite Method: One pass of zeros",
        "Erasure Result: Success",
        "NIST Method Type: Clear",
        "IEEE Method Type: Clear",
        "Start Time: 2026-12-19 10:00:00",
        "End Time: 2026-12-19 10:05:00",
        "Dirty Sectors: 0",
        "Read Errors: 0",
        "Write Errors: 0",
        "Sectors Overwritten: 976773168",
        "Sectors Not Overwritten: 0",
        "Sectors Verified: 97677317",
        "DCO Locked Found / Removed: No / No",
        "DCO Found / Removed: No / No",
        "HPA Found / Removed: Yes / Yes",
        "AMAX Found / Removed: No / No",
        "Security Locked: No",
        "Security Frozen Found / Removed: No / No",
        " ",
    };
    // Compared as joined strings, so that a failure prints the two texts in full.
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST(ReportPreviewDialog, LinesByCase)
{
    auto failed = Erasure("D2", 5);
    failed->FailureReason = "Write fault";
    failed->WipeOperation->NistWipeLevelReason = "Not all sectors written";
    failed->WipeOperation->IeeeErasureLevelReason = "Write errors";
    // 7 is a level the preview has no name for, so its line ends after the colon. The IEEE level
    // keeps its 2 and still prints Clear. With three reason lines added, the count is 26 + 3 = 29.
    failed->WipeOperation->NistWipeLevel = 7;
    // One operation holding both records, whose own type is that of an erasure. It shows that the
    // preview goes by the records present: it prints 25 lines as an erasure and 13 as a
    // verification, after the job's line.
    auto both = Erasure("D1", 2);
    both->VerifyOperation = Verification("D1", 2)->VerifyOperation;
    auto selfTest = std::make_shared<Operation>();
    selfTest->Type = 4;

    struct Case {
        const char* what;
        ReportingOperation report;
        // Lines that follow each other in the preview, and lines it must not hold.
        QStringList run;
        QStringList absent;
        // The total number of lines. It catches extra or missing lines outside the compared run.
        // An erasure without reasons counts 25 with its blank, a verification 13, and each job
        // adds 1 for its number.
        int count;
    };
    const Case cases[] = {
        { "a failed verification gives its reason after its result",
          Report({ { Verification("D2", 5, "3 read errors") } }),
          { "Job #1", "Verification Operation", "Target Device", "    - Acme Model SER-2", "    - Serial: SER-2",
            "    - Size: 500.11 GB", "    - Media Type: SSD", "Verification Result: Failed",
            "Failure Reason: 3 read errors", "Start Time: S", "End Time: E", "Dirty Sectors: 12", "Read Errors: 3",
            "Sectors Verified: 4000", " " },
          {},
          15 },
        { "a failed erasure: its reason, both method reasons, an unknown level is empty",
          Report({ { failed } }),
          { "Erasure Result: Failed", "Failure Reason: Write fault",
            "NIST Method Type: ", "NIST Method Type Reason: Not all sectors written", "IEEE Method Type: Clear",
            "IEEE Method Type Reason: Write errors", "Start Time: 2026-12-19 10:00:00" },
          {},
          29 },
        { "a drive missing from the hardware record has empty texts",
          Report({ { Erasure("GONE", 2) } }),
          { "Target Device", "    -  ", "    - Serial: ", "    - Size: 0 B", "    - Media Type: Unknown" },
          {},
          26 },
        { "two jobs, each with its own operations only",
          Report({ { Erasure("D1", 2) }, { Verification("D2", 2) } }),
          { "Sectors Verified: 97677317", "DCO Locked Found / Removed: No / No" },
          { "Failure Reason: " },
          1 + 25 + 1 + 13 },
        { "an operation with both records is in both lists, erasures first; a self-test adds nothing",
          Report({ { both, selfTest } }),
          { " ", "Verification Operation", "Target Device", "    - Acme Model SER-1" },
          {},
          1 + 25 + 13 },
        { "a job without erasures or verifications is its number alone",
          Report({ { selfTest } }),
          { "Job #1" },
          {},
          1 },
        { "no jobs: nothing", Report({}), {}, {}, 0 },
    };
    for (const Case& c : cases) {
        const QStringList lines = ReportPreviewDialog::Lines(c.report);
        EXPECT_EQ(lines.size(), c.count) << c.what << "\n" << lines.join('\n').toStdString();
        // The case without jobs has no run, and first() must not be called on an empty list.
        if (!c.run.isEmpty()) {
            // The search stops at the first match, so a run has to begin at the first place its
            // opening line occurs. In the case with both records that is the blank closing the
            // erasure, which proves that the verification follows directly.
            const auto at = lines.indexOf(c.run.first());
            ASSERT_GE(at, 0) << c.what;
            EXPECT_EQ(lines.mid(at, c.run.size()).join('\n').toStdString(), c.run.join('\n').toStdString()) << c.what;
        }
        // Whole lines are compared, so "Failure Reason: " finds only a line with an empty reason,
        // not one that has text after the colon.
        for (const QString& a : c.absent)
            EXPECT_FALSE(lines.contains(a)) << c.what << ": " << a.toStdString();
    }
    // The second job's block comes after its own number.
    const QStringList two = ReportPreviewDialog::Lines(Report({ { Erasure("D1", 2) }, { Verification("D2", 2) } }));
    // The first job fills indexes 0 to 25: its number and the 25 lines of its erasure.
    EXPECT_EQ(two.indexOf("Job #2"), 26);
    EXPECT_EQ(two.indexOf("Verification Operation"), 27);
    EXPECT_EQ(two.indexOf("Erasure Operation"), 1);
}

TEST(ReportPreviewDialog, ShowsTheLinesCutAtTheListAndOnlyOkEndsIt)
{
    MemoryScreen screen(132, 43);
    TuiTest::RecordingProgram program(screen);
    auto report = Report({ { Erasure("D1", 2) } });
    // Far longer than the list is wide, so the drive's line has to be cut.
    report.report.Hardware.StorageDevices[0].Model = std::string(200, 'M');
    ReportPreviewDialog dialog(report, 7);
    EXPECT_EQ(dialog.title, "Report #7");
    EXPECT_EQ(dialog.size, (Point { 102, 21 }));
    // None of these three may end the dialog. If one did, the run would return something other
    // than cmOK.
    screen.PushKey(kbEsc);
    screen.PushKey(kbEnter);
    screen.PushEvent(Event::Message(evCommand, cmCancel));
    bool looked = false;
    screen.onStarved = [&] {
        // The hook may be called more than once, while the checks and the closing cmOK are wanted
        // just once.
        if (looked)
            return;
        looked = true;
        // Centred on the desktop: the list's first row holds the job's number.
        const Point origin = dialog.makeGlobal({ 0, 0 });
        // (the list draws each line one column in).
        EXPECT_EQ(screen.Text(origin.x + 2, origin.y + 1, 6), "Job #1");
        EXPECT_EQ(screen.Text(origin.x + 2, origin.y + 2, 17), "Erasure Operation");
        // The 200-column model stops at the list's right edge, before the scroll bar.
        EXPECT_EQ(screen.Text(origin.x + 1, origin.y + 4, 99), "     - Acme " + std::string(87, 'M'));
        EXPECT_NE(screen.Text(origin.x + 100, origin.y + 4, 1), "M");
        screen.PushEvent(Event::Message(evCommand, cmOK));
    };
    EXPECT_EQ(program.deskTop->execView(&dialog), cmOK);
    // Proves that the checks inside the hook ran, since a dialog that closed earlier would have
    // skipped them.
    EXPECT_TRUE(looked);
}

} // namespace
