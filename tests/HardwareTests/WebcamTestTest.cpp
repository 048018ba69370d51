#include "FakeWebcam.h"
#include "RecordingHost.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/WebcamTest.h"
#include "HardwareTests/src/gui/WebcamTestFrontend.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using WebcamFrontend = WebcamTestFrontend;
using Notes = QList<QPair<QString, QString>>;

void click(TestActionButton* button)
{
    button->button()->click();
}

class WebcamTestTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ITest::TestResult result() const
    {
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    // Started and confirmed: the camera is open and the picture pending.
    void startTaking()
    {
        test.start(true);
        click(frontend->startButton());
    }

    RecordingHost host;
    WebcamFrontend* frontend = new WebcamFrontend(&host);
    std::shared_ptr<FakeWebcam::Record> record = std::make_shared<FakeWebcam::Record>();
    FakeWebcam* camera = new FakeWebcam(record);
    QMap<QString, QVariant> settings;
    WebcamTest test { frontend, settings, nullptr, camera };
    QSignalSpy finished { &test, &ITest::finished };
    TestScene* scene = frontend->scene();
};

TEST_F(WebcamTestTest, ThePictureIsTakenASecondAfterTheCameraIsReady)
{
    test.start(true);
    EXPECT_EQ(test.state(), WebcamTest::WaitingForAttention);
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "A snapshot will be taken automatically when the webcam is opened. "
              "Check the quality of the snapshot.");
    EXPECT_TRUE(frontend->startButton()->isVisibleTo(scene));
    EXPECT_EQ(record->opened, 0);

    click(frontend->startButton());
    EXPECT_EQ(test.state(), WebcamTest::TakingSnapshot);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Taking snapshot...");
    EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
    EXPECT_TRUE(scene->skipButton()->isVisibleTo(scene));
    EXPECT_FALSE(frontend->startButton()->isVisibleTo(scene));
    EXPECT_EQ(record->opened, 1);
    EXPECT_EQ(record->imageCaptures, 1);
    EXPECT_EQ(record->activations, 1);
    EXPECT_FALSE(test.details().value("start_time").isEmpty());

    // Not at once: the timer runs, a second long, and nothing is captured yet.
    QTimer* timer = test.captureTimer();
    EXPECT_FALSE(timer->isActive());
    camera->becomeReady();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(record->captures, 0);
    // The second is not waited out: the timer's own expiry is what captures.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(record->captures, 1);

    camera->deliver(QSize(1920, 1080));
    EXPECT_EQ(test.state(), WebcamTest::DisplaySnapshot);
    EXPECT_EQ(record->deactivations, 1);
    ASSERT_TRUE(frontend->snapshotLabel());
    EXPECT_EQ(frontend->snapshotLabel()->pixmap().size(), QSize(440, 247));
    // A widget a layout takes in is shown at the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(frontend->snapshotLabel()->isVisibleTo(scene));
    EXPECT_EQ(scene->instructionsLabel()->text(), "Is the quality of the snapshot sufficient?");
    EXPECT_TRUE(scene->passButton()->isVisibleTo(scene));

    click(scene->passButton());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Pass);
    EXPECT_TRUE(test.notes().isEmpty());
}

TEST_F(WebcamTestTest, SnapshotsAreFittedIntoTheirBox)
{
    struct Case {
        QSize camera;
        QSize shown;
    };
    for (const Case& c : { Case { { 1920, 1080 }, { 440, 247 } }, Case { { 640, 480 }, { 440, 330 } },
                           Case { { 480, 640 }, { 247, 330 } }, Case { { 220, 165 }, { 440, 330 } } }) {
        frontend->showSnapshot(FakeWebcam::picture(c.camera));
        EXPECT_EQ(frontend->snapshotLabel()->pixmap().size(), c.shown) << c.camera.width() << "x" << c.camera.height();
    }
    // Scaled whole: the corners keep their quarters' colours.
    const QImage shown = frontend->snapshotLabel()->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(200, 40, 160));
    EXPECT_EQ(shown.pixelColor(shown.width() - 3, shown.height() - 3), QColor(255, 200, 0));
}

// While the picture is pending only a picture or an error moves the test: Fail reaches
// the engine and is refused there, Skip is refused by the front end.
TEST_F(WebcamTestTest, WhileTakingOnlyThePictureOrAnErrorMovesOn)
{
    LogCapture log;
    startTaking();
    click(scene->failButton());
    EXPECT_TRUE(log.Contains("Invalid action in state"));
    click(scene->skipButton());
    EXPECT_TRUE(log.Contains("Skip clicked in an invalid view"));
    click(scene->passButton());
    EXPECT_TRUE(log.Contains("Pass clicked in an invalid view"));
    EXPECT_EQ(test.state(), WebcamTest::TakingSnapshot);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(WebcamTestTest, AFailedPictureLeavesOnlyFail)
{
    struct Case {
        const char* name;
        std::function<void(FakeWebcam*)> fail;
    };
    const Case cases[] = {
        { "capture error",
          [](FakeWebcam* c) {
              c->failCapture();
          } },
        { "camera error",
          [](FakeWebcam* c) {
              c->failCamera();
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        const int deactivations = record->deactivations;
        startTaking();
        c.fail(camera);
        EXPECT_EQ(test.state(), WebcamTest::CaptureFailure);
        EXPECT_EQ(record->deactivations, deactivations + 1);
        EXPECT_EQ(scene->instructionsLabel()->text(), "Failed to take a snapshot.");
        EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
        EXPECT_FALSE(scene->passButton()->isVisibleTo(scene));
        EXPECT_FALSE(scene->skipButton()->isVisibleTo(scene));
        click(scene->failButton());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(result(), ITest::Fail);
    }
}

TEST_F(WebcamTestTest, AnErrorAfterThePictureChangesNothing)
{
    startTaking();
    camera->deliver(QSize(640, 480));
    camera->failCapture();
    camera->failCamera();
    EXPECT_EQ(test.state(), WebcamTest::DisplaySnapshot);
    EXPECT_EQ(frontend->view(), WebcamFrontend::ViewSnapshot);
    click(scene->failButton());
    EXPECT_EQ(result(), ITest::Fail);
}

TEST_F(WebcamTestTest, ANewPictureOpensANewCameraAndKeepsTheCapture)
{
    startTaking();
    camera->deliver(QSize(640, 480));
    test.onTestEvent(WebcamFrontend::OperatorRequestsSnapshot);
    EXPECT_EQ(test.state(), WebcamTest::TakingSnapshot);
    EXPECT_EQ(frontend->view(), WebcamFrontend::TakingSnapshot);
    EXPECT_EQ(record->opened, 2);
    EXPECT_EQ(record->imageCaptures, 1);
    EXPECT_EQ(record->activations, 2);
    // Each signal is handled once, although the capture's connections were made once.
    QSignalSpy pictures(&test, &WebcamTest::imageCaptured);
    camera->deliver(QSize(1920, 1080));
    EXPECT_EQ(pictures.count(), 1);
    EXPECT_EQ(frontend->snapshotLabel()->pixmap().size(), QSize(440, 247));
    EXPECT_EQ(test.state(), WebcamTest::DisplaySnapshot);
}

TEST_F(WebcamTestTest, ForcedWithoutACameraFailsAtOnce)
{
    auto* none = new FakeWebcam(std::make_shared<FakeWebcam::Record>(), false);
    WebcamTest withoutCamera(new WebcamFrontend(&host), settings, nullptr, none);
    QSignalSpy started(&withoutCamera, &ITest::started);
    QSignalSpy done(&withoutCamera, &ITest::finished);
    withoutCamera.start(true);
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).value<ITest::TestResult>(), ITest::Fail);
    EXPECT_EQ(withoutCamera.notes(), (Notes { { "Note", "No webcamera devices detected" } }));
}

TEST_F(WebcamTestTest, UnforcedWithoutTheCameraBitReportsTheDefault)
{
    if (HardwareFeatures::instance().supports(HardwareFeatures::Camera))
        GTEST_SKIP() << "this machine lists a camera";
    for (const char* action : { "", "fail" }) {
        SCOPED_TRACE(action);
        QMap<QString, QVariant> own { { "default.action", action } };
        WebcamTest unforced(new WebcamFrontend(&host), own, nullptr, new FakeWebcam);
        QSignalSpy done(&unforced, &ITest::finished);
        unforced.start();
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).value<ITest::TestResult>(), *action ? ITest::Fail : ITest::NotSupported);
        EXPECT_EQ(unforced.notes(), (Notes { { "Note", "Test not supported on this device" } }));
    }
}

TEST_F(WebcamTestTest, SkipEndsTheTestBeforeThePicture)
{
    test.start(true);
    click(scene->skipButton());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Skipped);
    EXPECT_EQ(record->opened, 0);
    EXPECT_TRUE(scene->isHidden());
}

// With a camera that answers by itself, as the demo's does: ready, then the picture when
// the timer asks for it.
TEST_F(WebcamTestTest, ACameraThatAnswersByItselfIsShown)
{
    camera->answerWith(QSize(640, 480));
    startTaking();
    ASSERT_TRUE(WaitUntil([&] {
        return test.state() == WebcamTest::DisplaySnapshot;
    }));
    EXPECT_EQ(record->captures, 1);
    EXPECT_EQ(frontend->snapshotLabel()->pixmap().size(), QSize(440, 330));
}

// Destroyed within the second: the timer goes with the test, and nothing is asked of a
// camera that is gone.
TEST_F(WebcamTestTest, DestroyedWithinTheSecondCapturesNothing)
{
    auto own = std::make_shared<FakeWebcam::Record>();
    auto* ownCamera = new FakeWebcam(own);
    auto* doomed = new WebcamTest(new WebcamFrontend(&host), settings, nullptr, ownCamera);
    doomed->start(true);
    doomed->onTestEvent(WebcamFrontend::OperatorConfirmsAttention);
    ownCamera->becomeReady();
    QPointer<QTimer> timer = doomed->captureTimer();
    ASSERT_TRUE(timer && timer->isActive());
    // Due at the next turn of the event loop, were it still there.
    timer->setInterval(0);
    timer->start();
    delete doomed;
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(own->destroyed);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(own->captures, 0);
}

} // namespace
