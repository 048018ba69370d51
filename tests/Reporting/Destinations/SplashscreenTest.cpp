/*
 * Draws result cards and splash screens from a made-up report and checks the pictures by their
 * pixels: bands of gray for the number of rows, green and red for the outcome, and the QR code by
 * having zbarimg read it back. Each picture is also saved, both for that reading and for a look by
 * eye. The expected positions belong to a picture of 1024 by 768, so a change of the layout means
 * changing them here too. The program has its own main, because a GUI application must exist
 * before text is painted.
 */
#include "Reporting/Destinations/Splashscreen.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Common::DataStructs;
using Reporting::Destinations::Splashscreen;

namespace {

// Compared exactly, so the blended pixels at the edges of letters don't count; at least one pixel
// must have the pure colour.
const QColor green(79, 119, 18);
const QColor red(231, 59, 31);

// Where the pictures of a run stay for a look (QM_SPLASH_DIR), else a temporary folder.
QString PictureFolder()
{
    // Static, so the folder lasts until the process ends and paths handed out earlier stay valid
    // between tests.
    static QTemporaryDir temporary;
    const QString chosen = qEnvironmentVariable("QM_SPLASH_DIR");
    if (!chosen.isEmpty()) {
        QDir().mkpath(chosen);
        return chosen;
    }
    return temporary.path();
}

// One successful erasure of one drive. The report holds the same job and operation objects as the
// two pointers here, so a change made through either pointer is also seen in the report.
struct Fixture {
    Report report;
    std::shared_ptr<Job> job = std::make_shared<Job>();
    std::shared_ptr<Operation> operation = std::make_shared<Operation>();

    Fixture()
    {
        report.ProductName = "Quillmere";
        report.ProductVersion = "5.1.0";
        report.KernelVersion = "6.1.0-test";
        report.Hardware.Computer.Serial = "PC-0042";
        StorageDevice drive;
        drive.UUID = "drive-1";
        drive.Manufacturer = "Acme";
        drive.Model = "Spinner 600";
        drive.Serial = "SN-600-1";
        // 600 MiB, that is 600 * 1048576 bytes.
        drive.Size = 629145600;
        report.Hardware.StorageDevices.push_back(drive);
        job->UUID = "job-uuid-1";
        job->Action = 1;
        operation->Type = 1;
        operation->UUID = "operation-uuid-1";
        operation->StartTime = "2026-12-01T10:00:00Z";
        // 25 hours, 30 minutes and 5 seconds after the start, so the duration runs past a full
        // day.
        operation->EndTime = "2026-12-02T11:30:05Z";
        operation->Result = 2;
        operation->WipeOperation = std::make_shared<WipeOperation>();
        // Must equal the drive's UUID above; it is the link from the operation to the device.
        operation->WipeOperation->StorageDeviceUUID = "drive-1";
        operation->WipeOperation->PatternName = "Zeroes, one pass";
        operation->WipeOperation->NistWipeLevel = 2;
        operation->WipeOperation->IeeeErasureLevel = 3;
        job->Operations.push_back(operation);
        report.Jobs.push_back(job);
    }
};

// The light-gray bands of the card: every second row has one, at x = 40.
int Bands(const QImage& image)
{
    int bands = 0;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool gray = image.pixelColor(41, y) == QColor(Qt::lightGray);
        if (gray && !inside)
            ++bands;
        inside = gray;
    }
    return bands;
}

bool HasColour(const QImage& image, const QColor& colour, QRect area)
{
    // Clipping keeps the reads inside the picture. An area wholly outside becomes empty, the loops
    // don't run and the answer is false.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// PNG loses nothing, so the file read by zbarimg has the same pixels as the picture tested.
QString Keep(const QImage& image, const QString& name)
{
    const QString path = PictureFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// If zbarimg is missing or fails, the text is empty and the caller's comparison fails. One newline
// is taken off, the one the tool adds after the text.
QString Decode(const QString& path)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), path });
    zbar.waitForFinished(30000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

TEST(SplashscreenTest, CardRowsFollowTheOutcome)
{
    // A success has 16 rows (8 bands): result, blank, method, UUID, start, duration, two
    // levels, blank, software, job UUID, blank, four device rows.
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain pointer.
        void (*change)(Fixture&);
        int successful;
        int other;
        int rows;
        bool green; // in the first two rows
        bool red;
    };
    const Case cases[] = {
        { "success", [](Fixture&) {}, 1, 0, 16, true, false },
        { "failed-erasure",
          [](Fixture& f) {
              f.operation->Result = 7;
              f.operation->WipeOperation->DirtySectors = 12;
              f.operation->WipeOperation->ReadErrors = 2;
              f.operation->WipeOperation->WriteErrors = 3;
              f.operation->WipeOperation->HPAFound = true;
          },
          0, 1, 16 + 1 + 5, false, true },
        { "cancelled",
          [](Fixture& f) {
              f.operation->Result = 3;
          },
          0, 1, 16 + 1 + 5, false, true },
        { "one-of-two-failed", [](Fixture&) {}, 1, 1, 17, true, true },
        { "dco-lock-warning",
          [](Fixture& f) {
              // The erasure itself succeeded, yet red is expected next to the green, because the
              // warning is shown in the first rows.
              f.operation->WipeOperation->DCOLockFound = true;
              f.operation->WipeOperation->DCOLockWarning = "Locked by the firmware";
          },
          1, 0, 17, true, true },
        { "pass-counters",
          [](Fixture& f) {
              f.operation->WipeOperation->EnhancedSecureErasePasses = 1;
              f.operation->WipeOperation->FormatUnitPasses = 2;
              // A counter of zero adds no row: only the other two count, which makes 16 + 2 = 18.
              f.operation->WipeOperation->TcgFirmwarePasses = 0;
          },
          1, 0, 18, true, false },
        { "verification",
          [](Fixture& f) {
              f.job->Action = 2;
              f.operation->Type = 2;
              // Without the wipe part, the drive has to be found through the verification's UUID.
              f.operation->WipeOperation.reset();
              f.operation->VerifyOperation = std::make_shared<VerifyOperation>();
              f.operation->VerifyOperation->StorageDeviceUUID = "drive-1";
              f.operation->VerifyOperation->DCOLockFound = true;
              f.operation->Result = 7;
          },
          0, 1, 16 - 2 + 1 + 1 + 5, false, true },
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so no change carries over to the next.
        Fixture fixture;
        c.change(fixture);
        const QImage card = Splashscreen::DrawResultCard({}, fixture.report, *fixture.job, *fixture.operation, 1024,
                                                         768, c.successful, c.other);
        ASSERT_EQ(card.size(), QSize(1024, 768)) << c.name;
        Keep(card, QStringLiteral("card-") + QLatin1String(c.name));
        // The division rounds down, since the bands lie on every second row: 22 rows give 11
        // bands, 21 give 10, and 17 give 8, just as 16 do.
        EXPECT_EQ(Bands(card), c.rows / 2) << c.name;
        // Without a header the first row starts at 100: nothing above it.
        EXPECT_FALSE(HasColour(card, Qt::black, QRect(0, 0, 1024, 99))) << c.name;
        // The action result sits in the first or (after "Job Result") second row.
        const QRect firstRows(240, 100, 734, 60);
        EXPECT_EQ(HasColour(card, green, firstRows), c.green) << c.name;
        EXPECT_EQ(HasColour(card, red, firstRows), c.red) << c.name;
    }
}

TEST(SplashscreenTest, SplashCarriesTheResultAndAReadableCode)
{
    Fixture fixture;
    const QString header = QStringLiteral(":Images/splashscreen-header.png");
    const QString footer = QStringLiteral(":Images/splashscreen-footer.png");
    const QString text = QStringLiteral("https://reports.example/r/operation-uuid-1?serial=SN-600-1");
    for (const auto& [result, colour] : { std::pair { 2, green }, std::pair { 3, red }, std::pair { 7, red } }) {
        fixture.operation->Result = result;
        const QImage splash = Splashscreen::DrawSplashScreen(header, footer, fixture.report, *fixture.job,
                                                             *fixture.operation, 1024, 768, text);
        ASSERT_EQ(splash.size(), QSize(1024, 768));
        const QString path = Keep(splash, QStringLiteral("splash-%1").arg(result));
        // Reads the code from the finished picture, so its size, contrast and margin are tested
        // along with the text.
        EXPECT_EQ(Decode(path), text) << result;
        // The area ends at x = 646, left of the code that starts at 687, so the colour has to come
        // from the rows of text.
        EXPECT_TRUE(HasColour(splash, colour, QRect(250, 238, 397, 40))) << result;
        // Header and footer artwork: no white at their edges.
        EXPECT_NE(splash.pixelColor(5, 5), QColor(Qt::white));
        EXPECT_NE(splash.pixelColor(5, 700), QColor(Qt::white));
        // Nothing of a watermark: the band above the bottom edge stays white.
        EXPECT_EQ(splash.pixelColor(5, 760), QColor(Qt::white));
    }

    // An empty text is still a version 1 code (21 modules): its finder ring shows.
    const QImage empty
        = Splashscreen::DrawSplashScreen({}, {}, fixture.report, *fixture.job, *fixture.operation, 1024, 768, {});
    Keep(empty, QStringLiteral("splash-empty-code"));
    // The code is 300 pixels wide with its corner at (687, 258), so a module is about 14.3 pixels.
    // Adding a half aims at a module's middle: 1.5 gives (708, 279) in the white ring, 3.5 gives
    // (737, 308) in the black centre, and 7.5 gives (794, 365) in the white gap beyond the seven
    // modules of the finder.
    const double module = 300.0 / 21;
    EXPECT_EQ(empty.pixelColor(687 + 2, 258 + 2), QColor(Qt::black));
    EXPECT_EQ(empty.pixelColor(int(687 + module * 1.5), int(258 + module * 1.5)), QColor(Qt::white));
    EXPECT_EQ(empty.pixelColor(int(687 + module * 3.5), int(258 + module * 3.5)), QColor(Qt::black));
    EXPECT_EQ(empty.pixelColor(int(687 + module * 7.5), int(258 + module * 7.5)), QColor(Qt::white));
    // Without a header the rows start at the top.
    EXPECT_EQ(empty.pixelColor(5, 5), QColor(Qt::white));

    // Lower-case letters need byte mode, where the largest QR code holds 2953 bytes. A text of
    // 3000 can't fit and must throw instead of being cut.
    EXPECT_THROW(Splashscreen::DrawSplashScreen(header, footer, fixture.report, *fixture.job, *fixture.operation, 1024,
                                                768, QString(3000, QLatin1Char('x'))),
                 std::length_error);
}

} // namespace

// Painting text needs the platform's fonts, which only a GUI application has.
int main(int argc, char** argv)
{
    // Must come before the application is made, since its constructor picks the platform. A value
    // already set is kept, so the tests can still run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until main returns and so outlasts the tests that paint. Qt takes its own arguments
    // out of argv first, then GoogleTest does the same.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
