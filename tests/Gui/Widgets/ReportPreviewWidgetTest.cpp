/*
 * Builds reports in memory, hands them to the preview and checks the list of texts it gives back.
 * In that list the report heading comes first, the jobs follow and the hardware comes last. A
 * section's body stands one place after its heading, which is how the tests find it. Operations
 * name their drive by its id, which the preview looks up in the report's hardware.
 */
#include "Gui/Widgets/ReportPreviewWidget.h"

#include "datastructs/HardwareTestOperation.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/ReimagingOperation.h"
#include "datastructs/VerifyOperation.h"
#include "datastructs/WipeOperation.h"

#include "support/LogCapture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace Common::DataStructs;

namespace {

// A one-drive computer: the drive, its board and processor.
Report BaseReport()
{
    // Several tests depend on how these values are shown: the TPM value 3 reads as Found Version
    // 2.0, media type 1 as SSD, and 500000000000 bytes as 500.00 GB, counted in decimal units. The
    // angle brackets in the drive's model have to come out escaped.
    Report report;
    report.Uuid = "report-1";
    report.Hardware.Computer.Manufacturer = "Acme";
    report.Hardware.Computer.Model = "Tower 5";
    report.Hardware.Computer.Serial = "PC-1";
    report.Hardware.Computer.TPM = 3;
    report.Hardware.Motherboard.Manufacturer = "Acme";
    report.Hardware.Motherboard.Model = "B1";
    Processor cpu;
    cpu.Manufacturer = "Chips";
    cpu.Model = "X8";
    report.Hardware.Processors.push_back(cpu);
    StorageDevice drive;
    drive.UUID = "drive-1";
    drive.Manufacturer = "Disks";
    drive.Model = "D<1>";
    drive.Serial = "SN-77";
    drive.Size = 500000000000;
    drive.MediaType = 1;
    report.Hardware.StorageDevices.push_back(drive);
    return report;
}

// Result 2 is the outcome that shows no failure reason; the tests also pass 1 and 5, which do show
// one. The ampersand in the pattern name has to come out escaped, and level 2 reads as Clear.
std::shared_ptr<Operation> Wipe(const std::string& device, std::int32_t result)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 1;
    operation->Result = result;
    operation->StartTime = "2026-12-19T10:00:00Z";
    operation->EndTime = "2026-12-19T10:30:00Z";
    operation->WipeOperation = std::make_shared<WipeOperation>();
    operation->WipeOperation->StorageDeviceUUID = device;
    operation->WipeOperation->PatternName = "Zeros & Ones";
    operation->WipeOperation->NistWipeLevel = 2;
    return operation;
}

std::shared_ptr<Operation> Reimage(const std::string& image)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 6;
    operation->Result = 2;
    operation->StartTime = "2026-12-19T10:00:00Z";
    // From 10:00 on one day to 11:00 on the next is 24 + 1 = 25 hours, so the elapsed time has to
    // run past a day as 25:00:00 and not wrap to 01:00:00.
    operation->EndTime = "2026-12-20T11:00:00Z";
    operation->ReimagingOperation = std::make_shared<ReimagingOperation>();
    operation->ReimagingOperation->ImageName = image;
    return operation;
}

std::shared_ptr<Job> MakeJob(int number, std::vector<std::shared_ptr<Operation>> operations)
{
    auto job = std::make_shared<Job>();
    job->Number = number;
    job->UUID = "job-" + std::to_string(number);
    job->Operations = std::move(operations);
    return job;
}

// Counts substrings, so two hits in a single text add two. QStringList::count, used beside it for
// headings, counts entries that equal the whole text.
int CountOf(const QStringList& texts, const QString& text)
{
    int count = 0;
    for (const QString& t : texts) {
        count += t.count(text);
    }
    return count;
}

} // namespace

// With no jobs there are exactly three texts. Zero USB counts are still printed, while a group
// with no devices, such as the storage controllers, is left out.
TEST(ReportPreviewWidgetTest, NoJobsShowsTheHeadingAndTheHardwareOnly)
{
    ReportPreviewWidget preview;
    EXPECT_EQ(preview.GetUuid(), "");
    preview.SetReport(4, "report-1", BaseReport());
    EXPECT_EQ(preview.GetUuid(), "report-1");
    const QStringList texts = preview.Texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "Report 4");
    EXPECT_EQ(texts[1], "Hardware Information");
    EXPECT_TRUE(texts[2].startsWith("\n<p>&nbsp;&nbsp;<b>Computer</b></p>\n<p>&nbsp;&nbsp;- Acme Tower 5</p>\n"
                                    "<p>&nbsp;&nbsp;- Serial: PC-1</p>\n"
                                    "<p>&nbsp;&nbsp;- USB Ports: 0, USB2 Ports: 0, USB3 Ports: 0</p>\n"
                                    "<p>&nbsp;&nbsp;- Trusted Platform Module: Found Version 2.0</p>\n"));
    EXPECT_TRUE(texts[2].contains("<b>Processor</b>"));
    EXPECT_TRUE(texts[2].contains(
        "<b>Storage Device</b></p>\n<p>&nbsp;&nbsp;- Disks D&lt;1&gt;, Serial: SN-77, Size: 500.00 GB</p>\n"));
    EXPECT_FALSE(texts[2].contains("Storage Controller"));
}

// Field values are plain text, so markup typed into one is shown literally. The fields keep their
// order, and the closing break appears for the job that has fields, while Job 1 ends after its
// identifier.
TEST(ReportPreviewWidgetTest, UserFieldsEndWithTheBreakAndShowLiterally)
{
    ReportPreviewWidget preview;
    Report report = BaseReport();
    report.Jobs.push_back(MakeJob(1, {}));
    auto second = MakeJob(2, {});
    UserField first;
    first.Name = "Ticket";
    first.Value = "<b>x</b> & y";
    UserField other;
    other.Name = "Bin";
    other.Value = "7";
    second->UserFields = { first, other };
    report.Jobs.push_back(second);
    preview.SetReport(1, report.Uuid, report);
    const QStringList texts = preview.Texts();
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[1], "Job 1");
    EXPECT_EQ(texts[2], "<p>&nbsp;&nbsp;<b>UUID:</b> job-1</p>\n");
    EXPECT_EQ(texts[3], "Job 2");
    EXPECT_EQ(texts[4],
              "<p>&nbsp;&nbsp;<b>UUID:</b> job-2</p>\n"
              "&nbsp;&nbsp;&nbsp;&nbsp;- <b>Ticket:</b> &lt;b&gt;x&lt;/b&gt; &amp; y\n"
              "&nbsp;&nbsp;&nbsp;&nbsp;- <b>Bin:</b> 7\n</br>");
}

// A wipe without its details object is skipped silently, while the capture operation is skipped
// with one log line. The total of one and the count naming Capture together prove that.
TEST(ReportPreviewWidgetTest, SectionsPerJobAndSkippedOperations)
{
    ReportPreviewWidget preview;
    Report report = BaseReport();
    auto bare = std::make_shared<Operation>();
    bare->Type = 1;
    auto capture = std::make_shared<Operation>();
    capture->Type = 7;
    report.Jobs.push_back(MakeJob(1, { Reimage("first.wim"), bare }));
    report.Jobs.push_back(MakeJob(2, { capture, Reimage("second.wim") }));
    LogCapture log;
    preview.SetReport(1, report.Uuid, report);
    const QStringList texts = preview.Texts();
    EXPECT_EQ(texts.count("Device Reimaging"), 2);
    EXPECT_EQ(CountOf(texts, "first.wim"), 1);
    EXPECT_EQ(CountOf(texts, "second.wim"), 1);
    EXPECT_LT(texts.indexOf("Job 2"), texts.indexOf("<p>&nbsp;&nbsp;<b>Image Name:</b> second.wim</p>\n"));
    EXPECT_GT(texts.indexOf("Job 2"), texts.indexOf("<p>&nbsp;&nbsp;<b>Image Name:</b> first.wim</p>\n"));
    EXPECT_EQ(texts.count("Erasure Operation"), 0);
    EXPECT_EQ(log.Count("does not match any valid categories"), 1);
    EXPECT_EQ(log.Count("Operation type [Capture] does not match any valid categories"), 1);
    // 25 hours are shown as they are.
    EXPECT_TRUE(texts.contains("<p>&nbsp;&nbsp;<b>Elapsed Time:</b> 25:00:00</p>\n"));
}

// The health taken after the wipe wins over the one before it: PASSED then FAILED shows FAILED,
// once. With both empty there is no line, which the null smartLine stands for. The verification of
// the same drive does not show the health.
TEST(ReportPreviewWidgetTest, ErasureSectionSmartAndFailureLines)
{
    struct Case {
        const char* name;
        const char* pre;
        const char* post;
        std::int32_t result;
        const char* smartLine;
    };
    const Case cases[] = {
        { "post wins", "PASSED", "FAILED", 2, "Overall SMART Health: FAILED" },
        { "pre only", "PASSED", "", 1, "Overall SMART Health: PASSED" },
        { "neither", "", "", 5, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report = BaseReport();
        report.Hardware.StorageDevices[0].PreWipeSmartData.OverallHealth = c.pre;
        report.Hardware.StorageDevices[0].PostWipeSmartData.OverallHealth = c.post;
        auto verify = std::make_shared<Operation>();
        verify->Type = 2;
        verify->Result = 2;
        verify->VerifyOperation = std::make_shared<VerifyOperation>();
        verify->VerifyOperation->StorageDeviceUUID = "drive-1";
        report.Jobs.push_back(MakeJob(1, { verify, Wipe("drive-1", c.result) }));
        ReportPreviewWidget preview;
        preview.SetReport(1, report.Uuid, report);
        const QStringList texts = preview.Texts();
        // Erasure before verification, whatever the job's order.
        const int erasure = texts.indexOf("Erasure Operation");
        const int verification = texts.indexOf("Verification Operation");
        // indexOf gives -1 for a missing heading. These two checks rule that out for both, since
        // the second index must exceed a first of at least 0.
        ASSERT_GE(erasure, 0);
        ASSERT_GT(verification, erasure);
        const QString& body = texts[erasure + 1];
        EXPECT_TRUE(body.startsWith("\n<p>&nbsp;&nbsp;<b>Target Device</b></p>\n<p>&nbsp;&nbsp;- Disks D&lt;1&gt;</p>\n"
                                    "<p>&nbsp;&nbsp;- Serial: SN-77</p>\n<p>&nbsp;&nbsp;- Size: 500.00 GB</p>\n"
                                    "<p>&nbsp;&nbsp;- Media Type: SSD</p>\n"));
        EXPECT_EQ(body.count("Overall SMART Health"), c.smartLine ? 1 : 0);
        if (c.smartLine) {
            EXPECT_TRUE(body.contains(c.smartLine));
        }
        EXPECT_EQ(body.contains("<b>Failure Reason:</b>"), c.result != 2);
        EXPECT_TRUE(body.contains("<b>Overwrite Method:</b> Zeros &amp; Ones</p>"));
        EXPECT_TRUE(body.contains("<b>NIST Method Level:</b> Clear</p>"));
        EXPECT_FALSE(body.contains("NIST Method Level Reason"));
        EXPECT_TRUE(body.contains("<b>HPA Found / Removed:</b> No / No</p>"));
        EXPECT_FALSE(texts[verification + 1].contains("SMART"));
    }
}

// A wipe whose drive is not in the report still gets its section, with size 0 B and media type
// Unknown. Two processors turn the heading plural; the singular check includes the closing tag, so
// the plural heading cannot match it.
TEST(ReportPreviewWidgetTest, UnknownDeviceAndPluralHeadings)
{
    Report report = BaseReport();
    Processor second;
    second.Manufacturer = "Chips";
    second.Model = "X9";
    report.Hardware.Processors.push_back(second);
    report.Jobs.push_back(MakeJob(1, { Wipe("no-such-drive", 2) }));
    ReportPreviewWidget preview;
    preview.SetReport(1, report.Uuid, report);
    const QStringList texts = preview.Texts();
    const QString& erasure = texts[texts.indexOf("Erasure Operation") + 1];
    EXPECT_TRUE(erasure.contains("<p>&nbsp;&nbsp;- Size: 0 B</p>\n<p>&nbsp;&nbsp;- Media Type: Unknown</p>\n"));
    EXPECT_TRUE(texts.last().contains("<b>Processors</b>"));
    EXPECT_FALSE(texts.last().contains("<b>Processor</b>"));
}

// Rendering again must replace the contents, not add to them. RenderReport takes no report number,
// so the one in the heading has to be remembered from SetReport.
TEST(ReportPreviewWidgetTest, SecondRenderGivesTheSameTextsAndDropsTheOldLabels)
{
    Report report = BaseReport();
    report.Jobs.push_back(MakeJob(1, { Wipe("drive-1", 2) }));
    ReportPreviewWidget preview;
    preview.SetReport(3, report.Uuid, report);
    const QStringList first = preview.Texts();
    // QPointer turns null when its object is destroyed, so the loop at the end can check the
    // labels without touching freed memory.
    QList<QPointer<QLabel>> old;
    for (QLabel* label : preview.findChildren<QLabel*>()) {
        old.append(label);
    }
    preview.RenderReport(report);
    EXPECT_EQ(preview.Texts(), first);
    // Labels dropped through deleteLater go away only when a deferred-delete event is delivered.
    // No event loop runs here, so those events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& label : old) {
        EXPECT_TRUE(label.isNull());
    }
}

// The panel stands narrower than a job's identifier and a level's reason: the lines wrap
// within it, so the preview never scrolls sideways.
TEST(ReportPreviewWidgetTest, LongLinesWrapWithinANarrowPanel)
{
    Report report = BaseReport();
    report.Jobs.push_back(MakeJob(1, { Wipe("drive-1", 2) }));
    report.Jobs.back()->UUID = "A28448C3-1D2E-4F50-9A6B-7C8D9E0F1BDD";
    ReportPreviewWidget preview;
    preview.SetReport(1, "report-1", report);
    preview.resize(300, 600);
    preview.show();
    // The layout and scroll range settle while events are processed after show. A maximum of 0
    // then means the content is no wider than the view.
    QApplication::processEvents();
    auto* area = preview.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(CountOf(preview.Texts(), "A28448C3-1D2E-4F50-9A6B-7C8D9E0F1BDD") == 1);
}
