/*
 * Feeds the screensaver board with hand-made progress packets and finished operations, then checks
 * its state, counters, texts and single pixels of its rendered picture. A run starts with a
 * progress update and ends once the last running device has reported its finished operation, so
 * most tests call the two in that order. The last two tests reach the board through a
 * CentralWidget and a Controller: one erases two emulated drives, the other plays idle ticks and
 * user input. The session type in the global options is shared by the whole process and read when
 * a board is made, so the fixture clears it around each test.
 */
#include "Gui/Widgets/Screensaver.h"

#include "Gui/CentralWidget.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "eraser/Controller.h"
#include "support/controller/ControllerRig.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <BuildSettings.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using Common::DataStructs::Operation;
using Common::DataStructs::OperationException;
using Common::DataStructs::WipeProgress;

namespace {

namespace Names = Common::OptionNames;

// The defaults describe a device with no known work, no time left and a normal temperature, so a
// test names only the values it is about.
WipeProgress Packet(const std::string& uuid, double percent, std::uint64_t work = 0, int secondsLeft = 0,
                    const std::string& temperature = "normal")
{
    WipeProgress packet;
    packet.StorageDeviceUUID = uuid;
    packet.OverallPercent = percent;
    packet.EstimatedTotalWork = work;
    packet.SecondsRemaining = secondsLeft;
    packet.TemperatureClass = temperature;
    return packet;
}

// Builds the record of a device that is done. In these tests result 2 counts as successful, 5 as
// failed, and both 3 and 4 as cancelled. The device is identified through the nested
// WipeOperation, which is why one is allocated here.
Operation Finished(const std::string& uuid, int result, std::vector<int> exceptionIds = {})
{
    Operation operation;
    operation.Type = 1;
    operation.Result = result;
    operation.WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
    operation.WipeOperation->StorageDeviceUUID = uuid;
    for (int id : exceptionIds) {
        OperationException exception;
        exception.Id = id;
        operation.Exceptions.push_back(exception);
    }
    return operation;
}

// The board at full-HD size, the way the idle overlay covers such a screen.
QImage Picture(Screensaver& board, const QString& name)
{
    // The fixed coordinates in the tests depend on this size, which puts the centre at (960, 540),
    // and on a device pixel ratio of 1. grab() renders the board even when it is not shown.
    board.resize(1920, 1080);
    const QImage image = board.grab().toImage();
    const QString folder = QStringLiteral(QM_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    // The saved file is for looking at; the checks use the returned image. A repeated name
    // overwrites the earlier picture.
    image.save(folder + "/screensaver-" + name + ".png");
    return image;
}

// A point of the ring (between radius 240 and 270) at an angle counted from the top,
// clockwise, in degrees.
QColor RingAt(const QImage& image, double degrees)
{
    // Radius 255 is the middle of the ring, away from its smoothed edges. Sine gives x and
    // negative cosine gives y because image rows count downwards: 90 degrees lands on (1215, 540),
    // to the right of the centre.
    const double radians = degrees * M_PI / 180;
    const int x = int(std::lround(image.width() / 2.0 + 255 * std::sin(radians)));
    const int y = int(std::lround(image.height() / 2.0 - 255 * std::cos(radians)));
    return image.pixelColor(x, y);
}

// Compares channel by channel and ignores alpha. The default tolerance still separates the grey of
// the ring from white, since 240 and 255 differ by 15.
bool Near(const QColor& color, const QColor& expected, int tolerance = 12)
{
    return std::abs(color.red() - expected.red()) <= tolerance
        && std::abs(color.green() - expected.green()) <= tolerance
        && std::abs(color.blue() - expected.blue()) <= tolerance;
}

// Whether the area holds a nearly black pixel (text drawn in black).
bool HasDarkPixels(const QImage& image, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive loops. The limit of 60 leaves out the coloured parts: the ring's red has a grey
    // value of about 101.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 60) {
                return true;
            }
        }
    }
    return false;
}

// The red is expected for the filled part of the ring and for the failure and cancellation mark,
// the grey for the unfilled part.
const QColor kRed(219, 40, 40);
const QColor kGrey(240, 240, 240);

// Clearing before and after keeps a session type set by one test from turning the boards of
// another into remote ones, even when a test stops early at a failed assertion.
class ScreensaverTest : public ::testing::Test {
protected:
    void SetUp() override { Options::Global().Remove(Names::CorvaneSessionType); }
    void TearDown() override { Options::Global().Remove(Names::CorvaneSessionType); }
};

} // namespace

TEST_F(ScreensaverTest, OverallPercentIsWeightedByTheEstimatedWork)
{
    struct Row {
        const char* what;
        std::vector<WipeProgress> packets;
        double percent;
        QString text;
    };
    // Weighted: (50 * 100 + 10 * 300) / 400 = 20. Without any work the devices count equally: (50
    // + 10) / 2 = 30. The third row would average 135, but the value stops at 100.01 and the text
    // at 100%. A half rounds up, so 12.5 is shown as 13%.
    const Row rows[] = {
        { "weighted", { Packet("A", 50, 100), Packet("B", 10, 300) }, 20, "20%" },
        { "no work known: plain average", { Packet("A", 50), Packet("B", 10) }, 30, "30%" },
        { "above 100", { Packet("A", 150, 100), Packet("B", 120, 100) }, 100.01, "100%" },
        { "rounded", { Packet("A", 12.5, 100) }, 12.5, "13%" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Screensaver board(Options::Global());
        board.OnUpdateProgress(row.packets);
        EXPECT_EQ(board.State(), Screensaver::Running);
        EXPECT_DOUBLE_EQ(board.OverallPercent(), row.percent);
        EXPECT_EQ(board.PercentText(), row.text);
    }
    // Nothing to average over: 0.
    Screensaver board(Options::Global());
    // An update without packets does not start a run, so the board stays idle.
    board.OnUpdateProgress({});
    EXPECT_EQ(board.State(), Screensaver::Idle);
    EXPECT_DOUBLE_EQ(board.OverallPercent(), 0);
}

TEST_F(ScreensaverTest, RemainingTimeIsTheLargestOfTheRunningDevices)
{
    // The hour part appears only from 3600 seconds on, while minutes and seconds are shown even
    // when zero. Hours do not turn into days: 90061 = 25 * 3600 + 1 * 60 + 1.
    const std::pair<int, const char*> rows[] = { { 59, "0 m 59 s remaining" },
                                                 { 3599, "59 m 59 s remaining" },
                                                 { 3600, "1 h 0 m 0 s remaining" },
                                                 { 90061, "25 h 1 m 1 s remaining" } };
    for (const auto& [seconds, text] : rows) {
        SCOPED_TRACE(seconds);
        Screensaver board(Options::Global());
        board.OnUpdateProgress({ Packet("A", 5, 0, 10), Packet("B", 5, 0, seconds) });
        EXPECT_EQ(board.SecondsRemaining(), seconds);
        EXPECT_EQ(board.RemainingText(), text);
    }
}

TEST_F(ScreensaverTest, OverheatingLastsUntilEveryDeviceIsNormalAgain)
{
    Screensaver board(Options::Global());
    // The class is compared without regard to case, so neither spelling counts as hot.
    board.OnUpdateProgress({ Packet("A", 5, 0, 0, "Normal"), Packet("B", 5, 0, 0, "NORMAL") });
    EXPECT_FALSE(board.IsOverheating());
    // One device that is not normal is enough, although the other one is.
    board.OnUpdateProgress({ Packet("A", 6, 0, 0, "normal"), Packet("B", 6, 0, 0, "hot") });
    EXPECT_TRUE(board.IsOverheating());
    // The picture has to be taken before the next update, which ends the overheating.
    const QImage hot = Picture(board, "overheating");
    board.OnUpdateProgress({ Packet("A", 7, 0, 0, "normal"), Packet("B", 7, 0, 0, "normal") });
    EXPECT_FALSE(board.IsOverheating());
    const QImage cool = Picture(board, "running");
    // The warning triangle's amber sits above the percentage only while hot.
    const QRect triangle(1920 / 2 - 23, (1080 - 360) / 2 + 80, 46, 46);
    // Searches the whole area instead of one point, so the test does not depend on where exactly
    // the amber lies inside the triangle.
    const auto amber = [](const QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (Near(image.pixelColor(x, y), QColor(0xFA, 0xC8, 0x10), 20)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(amber(hot, triangle));
    EXPECT_FALSE(amber(cool, triangle));
}

TEST_F(ScreensaverTest, TheLastFinishedDeviceDecidesTheSummary)
{
    struct Row {
        const char* what;
        std::vector<Operation> finished;
        Screensaver::ScreensaverState state;
        bool warning;
        int successful, failed, cancelled;
        QColor centre;
    };
    const QColor green(0x00, 0xA5, 0x25);
    const QColor amber(0xFA, 0xC8, 0x10);
    // The summary comes from the counts of the whole run, not from the result of the device that
    // ends it: in the third row the last one was cancelled, yet the failure before it decides.
    // Exceptions 501, 503 and 506 leave a success green, while the pair 502 and 599 turns it into
    // a warning with an amber mark.
    const Row rows[] = {
        { "success with a finding",
          { Finished("A", 2, { 502, 599 }), Finished("B", 2) },
          Screensaver::FinishedSuccessfully,
          true,
          2,
          0,
          0,
          amber },
        { "success with notes only",
          { Finished("A", 2, { 501, 506 }), Finished("B", 2, { 503 }) },
          Screensaver::FinishedSuccessfully,
          false,
          2,
          0,
          0,
          green },
        { "one failed, one cancelled",
          { Finished("A", 5), Finished("B", 3) },
          Screensaver::FinishedWithFailures,
          false,
          0,
          1,
          1,
          kRed },
        { "cancelled both ways",
          { Finished("A", 4), Finished("B", 3) },
          Screensaver::FinishedWithCancellations,
          false,
          0,
          0,
          2,
          kRed },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Screensaver board(Options::Global());
        // Both devices must be known as running first; otherwise the first finished record would
        // leave nothing running and end the run too early.
        board.OnUpdateProgress({ Packet("A", 40, 100), Packet("B", 60, 100) });
        board.OnDeviceOperationFinished(row.finished[0]);
        // One still runs: the run goes on.
        EXPECT_EQ(board.State(), Screensaver::Running);
        EXPECT_EQ(board.RunningCount(), 1);
        board.OnDeviceOperationFinished(row.finished[1]);
        EXPECT_EQ(board.State(), row.state);
        EXPECT_EQ(board.HasWarning(), row.warning);
        EXPECT_EQ(board.RunningCount(), 0);
        EXPECT_EQ(board.SuccessfulCount(), row.successful);
        EXPECT_EQ(board.FailedCount(), row.failed);
        EXPECT_EQ(board.CancelledCount(), row.cancelled);
        // Makes a file name from the row's title: "one failed, one cancelled" becomes
        // "one-failed-one-cancelled".
        const QImage image = Picture(board, QString::fromLatin1(row.what).replace(' ', '-').remove(','));
        // A point 150 pixels above the centre, which lies inside the coloured mark.
        EXPECT_TRUE(Near(image.pixelColor(960, 540 - 150), row.centre))
            << image.pixelColor(960, 390).name().toStdString();
        // The counter row under the mark: "(1)" texts in black.
        EXPECT_TRUE(HasDarkPixels(image, QRect(860, 1080 - 60, 200, 15)));
    }
}

TEST_F(ScreensaverTest, ANewRunStartsWhenProgressComesWhileNothingRuns)
{
    Screensaver board(Options::Global());
    board.OnUpdateProgress({ Packet("A", 100, 100) });
    board.OnDeviceOperationFinished(Finished("A", 5, { 599 }));
    ASSERT_EQ(board.State(), Screensaver::FinishedWithFailures);
    // A new run forgets the old one completely: the failure, the warning and also the progress of
    // A. Otherwise the percentage would be (100 + 10) / 2 = 55 instead of 10.
    board.OnUpdateProgress({ Packet("B", 10, 100) });
    EXPECT_EQ(board.State(), Screensaver::Running);
    EXPECT_FALSE(board.HasWarning());
    EXPECT_EQ(board.FailedCount(), 0);
    EXPECT_DOUBLE_EQ(board.OverallPercent(), 10);

    // Within a run, a finished device that starts again leaves the finished sets.
    board.OnUpdateProgress({ Packet("B", 20, 100), Packet("C", 50, 100) });
    // A finished device keeps its last packet in the average: (20 + 50) / 2 = 35. Once C reports
    // again with 0, it is taken back out of the successful ones and the average drops to (30 + 0)
    // / 2 = 15.
    board.OnDeviceOperationFinished(Finished("C", 2));
    EXPECT_EQ(board.SuccessfulCount(), 1);
    EXPECT_DOUBLE_EQ(board.OverallPercent(), 35);
    board.OnUpdateProgress({ Packet("B", 30, 100), Packet("C", 0, 100) });
    EXPECT_EQ(board.SuccessfulCount(), 0);
    EXPECT_EQ(board.RunningCount(), 2);
    EXPECT_DOUBLE_EQ(board.OverallPercent(), 15);

    // A finished record for a device without a packet counts as 0 % of no work.
    board.OnDeviceOperationFinished(Finished("D", 2));
    EXPECT_EQ(board.RunningCount(), 2);
    // These packets set the work to 0, so the plain average applies. D takes part with 0 percent:
    // (40 + 20 + 0) / 3 = 20, where leaving it out would give 30.
    board.OnUpdateProgress({ Packet("B", 40, 0), Packet("C", 20, 0) });
    EXPECT_DOUBLE_EQ(board.OverallPercent(), 20);
}

TEST_F(ScreensaverTest, RingShowsTheProgressFromTheTopClockwise)
{
    Screensaver board(Options::Global());
    board.OnUpdateProgress({ Packet("A", 25, 100) });
    QImage image = Picture(board, "running-25");
    // A quarter fills the ring from 0 to 90 degrees. The grey at 315 rules out a ring that fills
    // anticlockwise.
    EXPECT_TRUE(Near(RingAt(image, 45), kRed)) << RingAt(image, 45).name().toStdString();
    EXPECT_TRUE(Near(RingAt(image, 135), kGrey)) << RingAt(image, 135).name().toStdString();
    EXPECT_TRUE(Near(RingAt(image, 315), kGrey));
    // This point is 200 pixels from the centre, inside the inner radius of 240, and must stay
    // white. The area checked next holds the percentage text.
    EXPECT_TRUE(Near(image.pixelColor(960 - 200, 540), Qt::white));
    EXPECT_TRUE(HasDarkPixels(image, QRect(860, 400, 200, 120)));

    // More than 100 percent must give one full ring. The points at 10 and 350 degrees lie on both
    // sides of the place where it closes.
    board.OnUpdateProgress({ Packet("A", 180, 100) });
    image = Picture(board, "running-full");
    for (double degrees : { 10.0, 135.0, 225.0, 350.0 }) {
        EXPECT_TRUE(Near(RingAt(image, degrees), kRed)) << degrees;
    }
}

TEST_F(ScreensaverTest, ContentAndTheRemoteSession)
{
    {
        Screensaver board(Options::Global());
        EXPECT_FALSE(board.HasContent());
        // A session identifier alone is no content on a local board.
        board.SetSessionIdentifier(7);
        EXPECT_FALSE(board.HasContent());
        // Idle and local: nothing is painted, not even the background.
        const QImage image = Picture(board, "idle");
        EXPECT_FALSE(HasDarkPixels(image, image.rect()));
        // Centre, ring and corners share one colour, so neither a ring nor a mark was drawn.
        EXPECT_EQ(image.pixel(960, 540), image.pixel(5, 5));
        EXPECT_EQ(RingAt(image, 45).rgb(), image.pixel(1900, 1060));
        board.OnUpdateProgress({ Packet("A", 1) });
        EXPECT_TRUE(board.HasContent());
    }
    // Read once, when the board is made.
    Options::Global().SetString(Names::CorvaneSessionType, "Remote");
    Screensaver board(Options::Global());
    Options::Global().SetString(Names::CorvaneSessionType, "local");
    EXPECT_TRUE(board.IsRemote());
    EXPECT_TRUE(board.HasContent());
    // The box in the top right corner where the identifier is drawn. Only a positive one appears:
    // -1 and 0 leave the box without dark pixels.
    const QRect identifier(1920 - 30 - 120, 30, 120, 45);
    for (int id : { -1, 0 }) {
        board.SetSessionIdentifier(id);
        EXPECT_FALSE(HasDarkPixels(Picture(board, "remote-no-id"), identifier)) << id;
    }
    board.SetSessionIdentifier(7);
    EXPECT_TRUE(HasDarkPixels(Picture(board, "remote-idle"), identifier));
    board.OnUpdateProgress({ Packet("A", 50, 100, 600) });
    Picture(board, "remote-running");
    board.OnDeviceOperationFinished(Finished("A", 2));
    const QImage done = Picture(board, "remote-success");
    // Remote and finished: no ring, the small success icon above "Remote erasure".
    EXPECT_FALSE(Near(RingAt(done, 90), kGrey, 2));
    EXPECT_TRUE(Near(done.pixelColor(952, (1080 - 360) / 2 + 60 + 14), QColor(0x00, 0xA5, 0x25), 20));
}

TEST_F(ScreensaverTest, TheTitleNamesProductEditionAndAtMostThreeVersionNumbers)
{
    Screensaver board(Options::Global());
    const QStringList parts = board.Title().split(" | ");
    // Stops the test here if the title has another shape, since the parts are indexed below.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], "Corvane Quillmere");
    EXPECT_EQ(parts[1], QString::fromUtf8(BuildSettings::Edition));
    ASSERT_TRUE(parts[2].startsWith("Version "));
    // Two dots separate three numbers, so a third dot would mean a fourth number.
    EXPECT_LE(parts[2].count('.'), 2);
}

// The window's screensaver follows a real Controller erasing two emulated drives to the
// successful end.
TEST_F(ScreensaverTest, RealErasureOfTwoDrivesEndsSuccessfully)
{
    // The disk images are written before the drives that use them are set up, and both before the
    // controller is made.
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 1));
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0),
                                    EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 1) },
                       EraseTestDrives::kSpeedFactor);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=hmg_lower", "--report-file-types=x" });
    Controller& controller = rig.Make();
    // The window exists before Initialize(), so its board can follow the controller from the
    // start.
    CentralWidget central(controller);
    auto* board = dynamic_cast<Screensaver*>(central.Screensaver());
    ASSERT_NE(board, nullptr);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && controller.GetDevices().size() == 2;
    }));
    std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request;
    // The map's key serves as the UUID, the only field of the record that is filled in. The empty
    // optional means that no options of its own are passed for the device.
    for (const auto& [key, device] : controller.GetDevices()) {
        Common::DataStructs::StorageDevice record;
        record.UUID = key;
        request.push_back({ record, std::nullopt });
    }
    controller.OnStartErasure(request);
    bool ran = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Remembers that the board was seen running, so the wait succeeds only after a run was
            // observed and not on a finished state alone.
            ran = ran || board->State() == Screensaver::Running;
            return ran && board->State() == Screensaver::FinishedSuccessfully;
        },
        std::chrono::seconds(240)))
        << board->State();
    EXPECT_EQ(board->SuccessfulCount(), 2);
    EXPECT_EQ(board->RunningCount(), 0);
    EXPECT_TRUE(board->HasContent());
    const QImage image = Picture(*board, "real-erasure-finished");
    // The SSDs' notes are informational: the success mark, not the warning mark.
    EXPECT_FALSE(board->HasWarning());
    // The same point as in the summary table; green there stands for a success without a warning.
    EXPECT_TRUE(Near(image.pixelColor(960, 390), QColor(0x00, 0xA5, 0x25)));
}

// In the window: with something to show, the idle ticks bring the board up as a window of
// its own, and a key press or a pointer movement on it hides it again.
TEST_F(ScreensaverTest, IdleWindowShowsTheBoardAndInputHidesIt)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    // Set before the window is made, so it starts with the screensaver enabled and a limit of 3
    // seconds.
    rig.options.SetBool(Names::DisplayScreensaver, true);
    rig.options.SetInt(Names::DisplayScreensaverSeconds, 3);
    CentralWidget central(controller);
    central.resize(1024, 768);
    central.show();
    // An hour between real ticks keeps the timer out of the test; only the ticks made by hand
    // count.
    central.IdleTimer()->setInterval(3600 * 1000);
    auto* board = dynamic_cast<Screensaver*>(central.Screensaver());
    ASSERT_NE(board, nullptr);
    // Calls the window's timer slot by name and directly, so its effect is complete when tick()
    // returns.
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            QMetaObject::invokeMethod(&central, "IdleTimeout", Qt::DirectConnection);
        }
    };
    // Four ticks go past the limit, but an idle local board has nothing to show and stays hidden.
    tick(4);
    EXPECT_FALSE(board->isVisible());
    // Emitted on the controller and not given to the board, so the path through the window is
    // tested as well.
    emit controller.UpdateProgress({ Packet("A", 30, 100, 90) });
    tick(4);
    ASSERT_TRUE(board->isVisible());
    EXPECT_TRUE(board->isWindow());
    EXPECT_EQ(board->PercentText(), "30%");
    QTest::keyClick(board, Qt::Key_Space);
    EXPECT_FALSE(board->isVisible());
    // Hiding is not final: another four idle ticks bring the board back.
    tick(4);
    ASSERT_TRUE(board->isVisible());
    // Two different points make sure that the pointer really changes its position over the board.
    QTest::mouseMove(board, QPoint(300, 300));
    QTest::mouseMove(board, QPoint(310, 310));
    EXPECT_FALSE(board->isVisible());
    rig.options.Remove(Names::DisplayScreensaver);
    rig.options.Remove(Names::DisplayScreensaverSeconds);
}
