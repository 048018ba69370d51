/*
 * Renders reports to PDF and examines the files with command line tools: qpdf for validity,
 * pdffonts, pdfinfo and pdftotext for content, and pdftoppm for drawing the pages. Some tests go
 * through VisualGenerator with a whole report, others drive the renderer directly with Begin,
 * RenderSection and Save to place sections exactly. Layout is checked from word boxes, which are
 * converted to PDF baselines in points on a page 612 wide and 792 high. The generated files
 * outlive the generator, so the tests remove them when they are done.
 */
#include "Reporting/Generators/Visual/PdfReport.h"
#include "Reporting/Generators/Visual/VisualGenerator.h"

#include "Reporting/Generators/XmlReportFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

using namespace Common::DataStructs;
using namespace Reporting::Generators;
using namespace Reporting::Generators::Visual;

namespace {

struct Run {
    // Stays -1 unless a program reports a code of its own, so it cannot be taken for success.
    int exitCode = -1;
    QString out;
};

Run Execute(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    // A crashed program has no meaningful exit code and is reported as -1. Both output streams are
    // joined, so a tool's complaints show up in the failure message.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()) };
}

struct Word {
    QString text;
    // Y runs downward from the top of the page here, so yMax is the bottom of the box. Baseline
    // flips it and adds a share of the box height: yMin 100 and yMax 109.3 on a 792 pt page give
    // 792 - 109.3 + 0.2 * 9.3 / 0.93 = 684.7.
    double xMin, yMin, xMax, yMax;
    // PDF coordinates (origin lower left) of the word's baseline, from poppler's box.
    double Baseline(double pageHeight) const { return pageHeight - yMax + 0.2 * (yMax - yMin) / 0.93; }
};

// Every page's words with their boxes, as pdftotext -bbox gives them.
std::vector<std::vector<Word>> Words(const QString& pdf)
{
    // Removed with its contents on return; the words are copied out before that.
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("words.html"));
    EXPECT_EQ(Execute(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, html }).exitCode, 0);
    QFile file(html);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<std::vector<Word>> pages;
    // One pattern matches either a page's opening tag or a word, so walking the matches in order
    // puts each word on the right page. A page without words still gets an entry, which keeps
    // index n equal to page n + 1.
    static const QRegularExpression element(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (const auto& match : element.globalMatch(text)) {
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.emplace_back();
            continue;
        }
        QString word = match.captured(5);
        // The tool writes HTML, so the entities are turned back to let callers compare with plain
        // text.
        word.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        // back() relies on a page tag having come before the first word, which is the order
        // pdftotext writes them in.
        pages.back().push_back({ word, match.captured(1).toDouble(), match.captured(2).toDouble(),
                                 match.captured(3).toDouble(), match.captured(4).toDouble() });
    }
    return pages;
}

const Word* FindWord(const std::vector<Word>& page, const QString& text, int occurrence = 0)
{
    for (const auto& word : page) {
        // The count goes down only on a word whose text matches, so occurrence 1 skips the first
        // match and returns the second. The pointer refers into the page and is valid only as long
        // as that vector.
        if (word.text == text && occurrence-- == 0)
            return &word;
    }
    return nullptr;
}

QString Text(const QString& pdf)
{
    // The layout option keeps words of one row on one line, which lets callers search for phrases
    // such as "Serial: D-0". The dash sends the text to standard output.
    return Execute(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") }).out;
}

int Pages(const QString& pdf)
{
    const auto info = Execute(QStringLiteral("pdfinfo"), { pdf }).out;
    // The paper size is checked as a side effect of each count.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts \\(letter\\)"))))
        << info.toStdString();
    // Without a match the capture is empty and toInt gives 0, which CheckDocument rejects.
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

// Checks what every document must be and turns each page into a picture (kept in
// QM_PDF_SNAPSHOTS when it is set, for looking at).
void CheckDocument(const QString& pdf, const QString& name, const QString& font)
{
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(QFile::exists(pdf)) << name.toStdString();
    const auto check = Execute(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf });
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // A substring is enough, so a variant such as Helvetica-Bold satisfies a search for Helvetica.
    EXPECT_TRUE(Execute(QStringLiteral("pdffonts"), { pdf }).out.contains(font));
    const int pages = Pages(pdf);
    ASSERT_GT(pages, 0);
    const QString text = Text(pdf);
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1/%2").arg(n).arg(pages))) << name.toStdString() << n;
    // Has to live until the pictures are counted, because it holds them when the variable is not
    // set.
    QTemporaryDir dir;
    const QString folder
        = (qEnvironmentVariableIsSet("QM_PDF_SNAPSHOTS") ? qEnvironmentVariable("QM_PDF_SNAPSHOTS") : dir.path())
        + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    // At 60 dots per inch a letter page becomes 510 by 660 pixels, which is small but still shows
    // the layout.
    EXPECT_EQ(Execute(QStringLiteral("pdftoppm"),
                      { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                        folder + QStringLiteral("/page") })
                  .exitCode,
              0);
    // One picture per page proves that the whole document could be drawn. The wildcard also covers
    // numbers that pdftoppm pads with zeros in longer documents.
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("page-*.png") }).size(), pages);
}

std::shared_ptr<Operation> PdfOperationOf(std::int32_t type)
{
    // Only the common fields are filled in; callers attach the part that belongs to the type. The
    // UUID depends on the type alone, so operations of one type share it until a caller sets
    // another.
    auto operation = std::make_shared<Operation>();
    operation->Type = type;
    operation->UUID = "OP-" + std::to_string(type);
    operation->Result = 2;
    operation->StartTime = "2025-01-01T10:00:00Z";
    operation->EndTime = "2025-01-01T11:30:00Z";
    return operation;
}

std::shared_ptr<Operation> WipeOf(const StorageDevice& device)
{
    auto operation = PdfOperationOf(1);
    operation->WipeOperation = std::make_shared<WipeOperation>();
    // Links the operation to its drive, so the device's UUID has to be set before this call.
    operation->WipeOperation->StorageDeviceUUID = device.UUID;
    operation->WipeOperation->PatternName = "NIST 800-88";
    operation->WipeOperation->NistWipeLevel = 3;
    operation->WipeOperation->RequiredNistWipeLevel = 2;
    // At 512 bytes each, these sectors make 500107862016 bytes, the size PdfReportOf gives its
    // drives.
    operation->WipeOperation->SectorsOverwritten = 976773168;
    return operation;
}

Report PdfReportOf(std::vector<std::shared_ptr<Operation>> operations)
{
    Report report;
    report.ProductName = "Corvane Quillmere";
    report.ProductVersion = "1.0.0.0";
    report.KernelVersion = "6.1.0-test";
    report.Hardware = XmlReportFixtures::FullHardware();
    // Gives the fixture's drives fixed values while their UUIDs and serials stay, since the
    // samples refer to FULL-DISK-1, D-0 and D-1.
    for (auto& device : report.Hardware.StorageDevices) {
        device.Manufacturer = "Acme";
        device.Size = 500'107'862'016;
        device.PreWipeSmartData.OverallHealth = "PASSED";
    }
    auto job = std::make_shared<Job>();
    job->UUID = "JOB-1";
    UserField field;
    field.Name = "Technician";
    field.Value = "Müller";
    job->UserFields = { field };
    // An empty list still leaves one job with its user field, so a caller can add operations
    // afterwards.
    job->Operations = std::move(operations);
    report.Jobs = { job };
    return report;
}

QString Generate(const Report& report, VisualReportOptions options = {})
{
    // The options were passed by value, so forcing the format here does not alter the caller's
    // copy.
    options.format = Pdf;
    VisualGenerator generator(options);
    const auto file = generator.Create(report);
    EXPECT_EQ(file.extension, QStringLiteral("pdf"));
    // Empty when the report has no operation; otherwise the caller has to remove the file.
    return file.filePath;
}

// Gives the tests the renderer's options without a report.
class TestPdf : public PdfReport {
public:
    using VisualReport::options;
};

Section Lines(int count, const QString& prefix, int type = TwoColumn, const QString& title = QStringLiteral("Filler"))
{
    Section section;
    section.type = type;
    section.title = title.toStdString();
    // Counts from 1, so Lines(4, "Item") gives Item1 with v1 up to Item4 with v4. The values
    // repeat from section to section, while the prefix tells the labels apart.
    for (int i = 1; i <= count; ++i)
        section.items.emplace_back(QStringLiteral("%1%2").arg(prefix).arg(i), QStringLiteral("v%1").arg(i));
    return section;
}

} // namespace

TEST(PdfReportTest, SampleReports)
{
    // Each sample is a report, the options to render it with, phrases that must appear in its text
    // and the least number of pages.
    struct Sample {
        const char* name;
        Report report;
        VisualReportOptions options;
        QStringList shown;
        int minimumPages;
    };
    std::vector<Sample> samples;
    // Copied from a named value: a braced temporary's text member reads as unset to GCC 12.
    const VisualReportOptions defaults;

    samples.push_back({ "erasure", PdfReportOf({}), defaults, {}, 1 });
    // The operation needs the UUID of a drive in this very report, so it is added once the report
    // exists.
    samples.back().report.Jobs.front()->Operations = { WipeOf(samples.back().report.Hardware.StorageDevices[0]) };
    samples.back().shown = { "Erasure Method",
                             "NIST 800-88",
                             "Result",
                             "Success",
                             "Target Device",
                             "Serial: D-0",
                             "Pre-erasure SMART Health: PASSED",
                             "NIST Classification",
                             "Purge",
                             "Sectors Overwritten",
                             "976773168",
                             "User Fields",
                             "Technician: Müller",
                             "Hardware Information",
                             "Processor",
                             "CW 9000" };

    auto verify = PdfOperationOf(2);
    verify->VerifyOperation = std::make_shared<VerifyOperation>();
    // Names a drive of the fixture; the expected "Serial: D-1" shows that the lookup found it.
    verify->VerifyOperation->StorageDeviceUUID = "FULL-DISK-1";
    verify->VerifyOperation->Method = "Full Verification";
    verify->VerifyOperation->SectorsVerified = 1000;
    samples.push_back({ "verification",
                        PdfReportOf({ verify }),
                        defaults,
                        { "Verify Method", "Full Verification", "Sectors Verified", "1000", "Serial: D-1" },
                        1 });

    auto reimage = PdfOperationOf(6);
    // With a result other than success, both the word "Failed" and the reason given below are
    // expected in the text.
    reimage->Result = 5;
    reimage->FailureReason = "Image share not reachable";
    reimage->ReimagingOperation = std::make_shared<ReimagingOperation>();
    reimage->ReimagingOperation->UUID = "REIMAGE-1";
    reimage->ReimagingOperation->ImageName = "Office image";
    samples.push_back({ "reimaging",
                        PdfReportOf({ reimage }),
                        defaults,
                        { "Image Name", "Office image", "Failed", "Image share not reachable", "Reimage UUID" },
                        1 });

    samples.push_back({ "inventory", PdfReportOf({ PdfOperationOf(3) }), defaults, {}, 1 });
    // An inventory is expected to list the hardware even with the option off, because the hardware
    // is its actual content.
    samples.back().options.includeHardware = false;
    samples.back().shown = { "Hardware Information",
                             "Computer",
                             "Manufacturer: Brightfield",
                             "Motherboard",
                             "RAM",
                             "16384 MB, Memory banks filled 2/4, DDR4",
                             "TPM",
                             "Found Version 2.0",
                             "NIC",
                             "MAC Address: 00:11:22:33:44:55",
                             "Storage Device 3",
                             "Display Adapter",
                             "Battery",
                             "Trackpad",
                             "Keyboard (USB)",
                             "Mouse",
                             "Webcam",
                             "Microphone",
                             "Speaker",
                             "BIOS",
                             "Version: 1.2.3",
                             "Enrolled" };

    auto tests = PdfOperationOf(4);
    tests->HardwareTestOperation = std::make_shared<HardwareTestOperation>();
    for (int i = 0; i < 19; ++i) {
        TestResultInfo result;
        result.Id = 1000 + i;
        result.Name = "Test " + std::to_string(i + 1);
        // Cycles through the values 0 to 4, so all five outcomes listed below occur: 19 tests give
        // four of each, except three of value 4.
        result.Result = i % 5;
        tests->HardwareTestOperation->Results.push_back(result);
    }
    samples.push_back(
        { "diagnostics",
          PdfReportOf({ tests }),
          defaults,
          { "Hardware Diagnostics Overview", "Test 19", "Pass", "Fail", "Skipped", "Not Performed", "Not Supported" },
          1 });

    Report batch = PdfReportOf({});
    // Drops the fixture's drives and its job, leaving only the sixteen built here, each with a job
    // of its own.
    batch.Hardware.StorageDevices.clear();
    batch.Jobs.clear();
    for (int i = 0; i < 16; ++i) {
        StorageDevice device;
        device.UUID = "BATCH-" + std::to_string(i);
        device.Manufacturer = "Acme";
        device.Model = "Batch Disk";
        device.Serial = "B-" + std::to_string(i + 1);
        device.Size = 1'000'204'886'016;
        batch.Hardware.StorageDevices.push_back(device);
        auto job = std::make_shared<Job>();
        job->UUID = "JOB-B" + std::to_string(i + 1);
        job->Operations = { WipeOf(device) };
        batch.Jobs.push_back(job);
    }
    // At least four pages are required, so this sample also covers page breaks.
    samples.push_back({ "batch", batch, defaults, { "Serial: B-1", "Serial: B-16", "Storage Device 16" }, 4 });

    samples.push_back({ "signature", PdfReportOf({ PdfOperationOf(5) }), defaults, { "Signature:", "Date:" }, 1 });
    // Changed on the stored copy, since the defaults are shared by the samples.
    samples.back().options.signatureLine = true;

    for (auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        const QString pdf = Generate(sample.report, sample.options);
        CheckDocument(pdf, QString::fromLatin1(sample.name), QStringLiteral("Helvetica"));
        EXPECT_GE(Pages(pdf), sample.minimumPages);
        const QString text = Text(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Corvane Quillmere Report")));
        // Printing the whole text on failure shows what was drawn in place of the missing phrase.
        for (const QString& shown : sample.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
        QFile::remove(pdf);
    }
}

TEST(PdfReportTest, JapaneseReport)
{
    Report report = PdfReportOf({ PdfOperationOf(5) });
    // Name and value are both Japanese, so the label and the text beside it must each come out in
    // the other font and be readable again as text.
    report.Jobs.front()->UserFields.front().Name = "担当者";
    report.Jobs.front()->UserFields.front().Value = "山田太郎";
    VisualReportOptions options;
    options.language = 4;
    const QString pdf = Generate(report, options);
    CheckDocument(pdf, QStringLiteral("japanese"), QStringLiteral("MS-Mincho"));
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("担当者: 山田太郎"))) << text.toStdString();
    // Headings are still expected in English with this language setting.
    EXPECT_TRUE(text.contains(QStringLiteral("Operation Info")));
    QFile::remove(pdf);
}

TEST(PdfReportTest, HeaderAndListPositions)
{
    TestPdf pdf;
    // Begin comes first, then the sections in the order they should appear, then Save, which
    // returns the path of the finished file.
    pdf.Begin("Header title");
    Section four = Lines(4, QStringLiteral("Item"), TwoColumn, QStringLiteral("Four"));
    pdf.RenderSection(four);
    // RenderSection writes its measurements into the section it is given. Four one-line items at
    // 14 pt take 56, and half of that, 28, is two rows per column.
    EXPECT_EQ(four.totalHeight, 56);
    EXPECT_EQ(four.halfHeight, 28);
    Section grid = Lines(5, QStringLiteral("Cell"), Grid, QStringLiteral("Cells"));
    pdf.RenderSection(grid);
    // Leaves the cursor low on the page, then a short item followed by one that does not
    // fit below it, and one that fits in neither column.
    Section filler = Lines(48, QStringLiteral("Fill"));
    // The filler's length decides where the next section breaks: 48 rows in two columns take 24 *
    // 14 = 336 pt. Changing it, or anything rendered before it, moves the items checked below.
    pdf.RenderSection(filler);
    Section late;
    late.title = "Late";
    late.items.emplace_back(QStringLiteral("Short"), QStringLiteral("one"));
    late.items.emplace_back(QStringLiteral("Tall"), QStringLiteral("a\nb"));
    // Ten lines of one letter each, so the first and the last can be looked up as words of their
    // own.
    late.items.emplace_back(QStringLiteral("Taller"), QStringLiteral("c\nd\ne\nf\ng\nh\ni\nj\nk\nl"));
    pdf.RenderSection(late);
    Section more = Lines(2, QStringLiteral("More"));
    pdf.RenderSection(more);
    const QString path = QString::fromStdString(pdf.Save());
    CheckDocument(path, QStringLiteral("positions"), QStringLiteral("Helvetica"));
    // Like the log, the report is its user's alone while it waits in the temporary folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the special bits as well as the permissions, so the mode must be exactly read
    // and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const auto pages = Words(path);
    // The second page is read further down, so a shorter document has to stop the test here.
    ASSERT_GE(pages.size(), 2u);
    const auto& first = pages[0];

    const Word* title = FindWord(first, QStringLiteral("Header"));
    const Word* heading = FindWord(first, QStringLiteral("Corvane"));
    const Word* section = FindWord(first, QStringLiteral("Four"));
    ASSERT_TRUE(title && heading && section);
    // Baselines are measured from the foot of the page: 779 is 13 pt below the top edge of 792.
    EXPECT_NEAR(title->Baseline(792), 779, 1.0);
    EXPECT_NEAR(title->xMin, 18, 0.5);
    EXPECT_NEAR(heading->Baseline(792), 724, 1.5);
    EXPECT_NEAR(section->Baseline(792), 673, 1.5);

    // Four items: two and two, item 3 level with item 1.
    const Word* item1 = FindWord(first, QStringLiteral("Item1"));
    const Word* item2 = FindWord(first, QStringLiteral("Item2"));
    const Word* item3 = FindWord(first, QStringLiteral("Item3"));
    const Word* item4 = FindWord(first, QStringLiteral("Item4"));
    ASSERT_TRUE(item1 && item2 && item3 && item4);
    EXPECT_NEAR(item1->xMin, 20, 0.5);
    EXPECT_NEAR(item2->xMin, 20, 0.5);
    // The right column starts 6 pt past the middle of the page, 612 / 2 + 6 = 312.
    EXPECT_NEAR(item3->xMin, 312, 0.5);
    EXPECT_NEAR(item3->yMax, item1->yMax, 0.01);
    EXPECT_NEAR(item4->yMax, item2->yMax, 0.01);
    EXPECT_NEAR(item2->yMax - item1->yMax, 14, 0.01);
    // Values stand 97 pt to the right of their labels in both columns: 20 + 97 = 117 and 312 + 97
    // = 409.
    EXPECT_NEAR(FindWord(first, QStringLiteral("v1"))->xMin, 117, 0.5);
    EXPECT_NEAR(FindWord(first, QStringLiteral("v3"))->xMin, 409, 0.5);

    // The grid's fifth cell is under the first.
    const Word* cell1 = FindWord(first, QStringLiteral("Cell1"));
    const Word* cell4 = FindWord(first, QStringLiteral("Cell4"));
    const Word* cell5 = FindWord(first, QStringLiteral("Cell5"));
    ASSERT_TRUE(cell1 && cell4 && cell5);
    EXPECT_NEAR(cell1->xMin, 20, 0.5);
    EXPECT_NEAR(cell5->xMin, cell1->xMin, 0.01);
    // Four cells share a row at steps of 146 pt, so the fourth starts at 20 + 3 * 146 = 458.
    EXPECT_NEAR(cell4->xMin, 458, 0.5);
    EXPECT_NEAR(cell5->yMax - cell1->yMax, 14, 0.01);

    // The item that does not fit below "Short" starts the right column at once, level with it.
    const Word* shortItem = FindWord(first, QStringLiteral("Short"));
    const Word* tall = FindWord(first, QStringLiteral("Tall"));
    ASSERT_TRUE(shortItem && tall);
    EXPECT_NEAR(shortItem->xMin, 20, 0.5);
    EXPECT_NEAR(tall->xMin, 312, 0.5);
    EXPECT_NEAR(tall->yMax, shortItem->yMax, 0.01);
    // The one too tall for the right column as well opens the next page, whole, in the left
    // column: no line of it is drawn below the page's foot.
    EXPECT_EQ(FindWord(first, QStringLiteral("Taller")), nullptr);
    const Word* taller = FindWord(pages[1], QStringLiteral("Taller"));
    ASSERT_TRUE(taller);
    EXPECT_NEAR(taller->xMin, 20, 0.5);
    // A continued page starts 36 pt below the top edge, 792 - 36 = 756.
    EXPECT_NEAR(taller->Baseline(792), 756, 1.0);
    for (const char* line : { "c", "l" })
        EXPECT_TRUE(FindWord(pages[1], QString::fromLatin1(line))) << line;

    // Footers: right-aligned 36 pt from the edge, 30 pt above the bottom, on every page.
    for (std::size_t n = 0; n < pages.size(); ++n) {
        // pdftotext splits at spaces, so "Page 1/2" arrives as two words and the number can be
        // found alone.
        const Word* footer = FindWord(pages[n], QStringLiteral("%1/%2").arg(n + 1).arg(pages.size()));
        ASSERT_TRUE(footer) << n;
        EXPECT_NEAR(footer->xMax, 612 - 36, 0.5);
        EXPECT_NEAR(footer->Baseline(792), 30, 1.0);
    }
    QFile::remove(path);
}

TEST(PdfReportTest, ListContinuesOnANewPage)
{
    TestPdf pdf;
    pdf.Begin("Long list");
    // Even split evenly, 100 rows of 14 pt need 700 pt a column, more than the first page has
    // below its header, so the list has to break.
    Section list = Lines(100, QStringLiteral("Row"));
    pdf.RenderSection(list);
    const QString path = QString::fromStdString(pdf.Save());
    CheckDocument(path, QStringLiteral("continued"), QStringLiteral("Helvetica"));
    const auto pages = Words(path);
    ASSERT_EQ(pages.size(), 2u);
    // The first row that did not fit in the right column opens the new page at 756, in the
    // left column, without the title.
    const Word* top = nullptr;
    for (const auto& word : pages[1]) {
        // Picks the topmost row by position, so the check does not depend on the order in which
        // the words were extracted.
        if (word.text.startsWith(QStringLiteral("Row")) && (!top || word.yMin < top->yMin))
            top = &word;
    }
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->xMin, 20, 0.5);
    EXPECT_NEAR(top->Baseline(792), 756, 1.0);
    EXPECT_EQ(FindWord(pages[1], QStringLiteral("Filler")), nullptr);
    // Every row is drawn once.
    int rows = 0;
    for (const auto& page : pages) {
        for (const auto& word : page)
            rows += word.text.startsWith(QStringLiteral("Row")) ? 1 : 0;
    }
    // Only labels start with "Row", as the values start with "v". A lost row would lower the total
    // and a repeated one would raise it.
    EXPECT_EQ(rows, 100);
    QFile::remove(path);
}

TEST(PdfReportTest, SignatureLineMovesToANewPage)
{
    // 84 rows fill 42 * 14 = 588 pt per column and leave no room for the signature; 4 rows take
    // only 28 pt and leave plenty.
    for (const int rows : { 84, 4 }) {
        SCOPED_TRACE(rows);
        TestPdf pdf;
        pdf.options.signatureLine = true;
        pdf.Begin("Signed");
        Section list = Lines(rows, QStringLiteral("Row"), TwoColumnNoDivider);
        pdf.RenderSection(list);
        const QString path = QString::fromStdString(pdf.Save());
        CheckDocument(path, QStringLiteral("signature-%1").arg(rows), QStringLiteral("Helvetica"));
        const auto pages = Words(path);
        // Looked up on the last page, as the signature has to close the document in both cases.
        const Word* signature = FindWord(pages.back(), QStringLiteral("Date:"));
        ASSERT_TRUE(signature);
        if (rows == 84) {
            ASSERT_EQ(pages.size(), 2u);
            // On a page of its own the line sits 28 pt below the top edge.
            EXPECT_NEAR(signature->Baseline(792), 764, 1.0);
        } else {
            ASSERT_EQ(pages.size(), 1u);
            // With few rows it stays on the first page, below the content.
            EXPECT_LT(signature->Baseline(792), 600);
        }
        QFile::remove(path);
    }
}

TEST(PdfReportTest, NoOperationGivesNoFile)
{
    Report report = PdfReportOf({});
    // A job without operations yields an empty path, while Generate still expects the extension to
    // be pdf.
    EXPECT_EQ(Generate(report), QString());
    VisualReportOptions options;
    // Calls the generator directly, because Generate would set the format back to Pdf. Here the
    // extension is expected to be empty too.
    options.format = 0;
    const auto file = VisualGenerator(options).Create(PdfReportOf({ PdfOperationOf(5) }));
    EXPECT_TRUE(file.filePath.isEmpty());
    EXPECT_TRUE(file.extension.isEmpty());
}

namespace {

// Where each occurrence of a label (its words in a row) starts, page by page; only those
// that start a column, so "NIST Classification Level" is not counted inside "Required NIST
// Classification Level".
std::vector<std::pair<std::size_t, const Word*>> LabelsAt(const std::vector<std::vector<Word>>& pages,
                                                          const QString& label)
{
    const QStringList words = label.split(QLatin1Char(' '));
    // The pointers refer into the given pages, so those must outlive the result.
    std::vector<std::pair<std::size_t, const Word*>> found;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const auto& page = pages[n];
        // Written as a sum because page.size() minus the label's length would wrap around on a
        // page with fewer words than the label.
        for (std::size_t i = 0; i + static_cast<std::size_t>(words.size()) <= page.size(); ++i) {
            bool match = true;
            for (qsizetype k = 0; k < words.size() && match; ++k)
                match = page[i + static_cast<std::size_t>(k)].text == words[k];
            // The position of the first word decides: near 18 for headings, 20 and 312 for the
            // labels of the left and right columns. The "NIST" inside "Required NIST" stands
            // further right and is passed over.
            const double x = page[i].xMin;
            if (match && (std::abs(x - 18) < 3 || std::abs(x - 20) < 1 || std::abs(x - 312) < 1))
                found.emplace_back(n, &page[i]);
        }
    }
    return found;
}

} // namespace

// Erasure reports long enough to break across pages, as a batch of drives gives them: every
// section's heading stands on the page of its first row, nothing but the page number is
// drawn in the footer band, and each row is there once for every drive.
TEST(PdfReportTest, SectionsKeepTheirHeadingWithTheirRows)
{
    // Two lengths put the page breaks at different places within the sections.
    for (const int drives : { 7, 40 }) {
        SCOPED_TRACE(drives);
        Report report = PdfReportOf({});
        report.Hardware.StorageDevices.clear();
        for (int i = 0; i < drives; ++i) {
            StorageDevice device;
            device.UUID = "DRIVE-" + std::to_string(i);
            device.Manufacturer = "Acme";
            device.Model = "Batch Disk";
            device.Serial = "S-" + std::to_string(i + 1);
            device.Size = 1'000'204'886'016;
            report.Hardware.StorageDevices.push_back(device);
            auto wipe = WipeOf(device);
            // WipeOf gives each wipe the same UUID, so each drive's operation gets its own here.
            wipe->UUID = "WIPE-" + std::to_string(i);
            // All wipes go into the one job, unlike the batch sample with a job for each drive.
            report.Jobs.front()->Operations.push_back(wipe);
        }
        const QString pdf = Generate(report);
        CheckDocument(pdf, QStringLiteral("batch-%1").arg(drives), QStringLiteral("Helvetica"));
        const auto pages = Words(pdf);
        // Without a page break the checks below would prove nothing.
        ASSERT_GT(pages.size(), 1u);

        const auto headings = LabelsAt(pages, QStringLiteral("Operation Info"));
        const auto firstRows = LabelsAt(pages, QStringLiteral("Erasure Method"));
        // Both lists follow the page order, so entry i of one belongs to entry i of the other,
        // provided that neither has gaps. The two size checks secure that before the loop indexes
        // them.
        ASSERT_EQ(headings.size(), static_cast<std::size_t>(drives));
        ASSERT_EQ(firstRows.size(), static_cast<std::size_t>(drives));
        for (std::size_t i = 0; i < headings.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(firstRows[i].first, headings[i].first) << "the heading is on another page than its first row";
            EXPECT_GT(firstRows[i].second->yMin, headings[i].second->yMax);
            // Together with the check above, this places the row under its own heading, with a gap
            // of less than 40 pt.
            EXPECT_LT(firstRows[i].second->yMin - headings[i].second->yMax, 40);
        }

        // Labels too long for their column are cut after their first words.
        for (const QString& label :
             { QStringLiteral("Result"), QStringLiteral("Target Device"), QStringLiteral("Dirty Sectors"),
               QStringLiteral("Read Errors"), QStringLiteral("Write Errors"), QStringLiteral("Sectors Overwritten"),
               QStringLiteral("Sectors Not"), QStringLiteral("Sectors Verified"), QStringLiteral("NIST Classification"),
               QStringLiteral("Required NIST"), QStringLiteral("IEEE Classification"), QStringLiteral("User Fields") })
            EXPECT_EQ(LabelsAt(pages, label).size(), static_cast<std::size_t>(drives)) << label.toStdString();

        // The footer band (below 36 pt from the foot) holds the page number only.
        for (std::size_t n = 0; n < pages.size(); ++n) {
            for (const auto& word : pages[n]) {
                // Half a point of slack keeps a last row at about 36 from being counted as part of
                // the footer, whose own baseline is near 30.
                if (word.Baseline(792) >= 35.5)
                    continue;
                EXPECT_TRUE(word.text == QStringLiteral("Page")
                            || word.text == QStringLiteral("%1/%2").arg(n + 1).arg(pages.size()))
                    << "page " << n + 1 << ": " << word.text.toStdString() << " at " << word.Baseline(792);
            }
        }
        QFile::remove(pdf);
    }
}
