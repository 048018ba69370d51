/*
 * Tests the microphone test in two halves. The first drives MicrophoneTest with a fake front end
 * and a PulseAudio server whose inputs the tests load themselves: operator events and injected
 * failures move it between states, and results, notes, details, views and meter levels are read
 * back. The second drives the real GUI front end on its own, calling show() and emitting button
 * signals, and checks what appears and which events come out. Together they fix the split: the
 * engine picks the view, and the view decides what a click means.
 */
#include "AudioServerTest.h"
#include "FakeFrontends.h"
#include "RecordingHost.h"

#include "HardwareTests/src/core/MicrophoneTest.h"
#include "HardwareTests/src/gui/MicrophoneTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "support/LogCapture.h"

#include <QAudioSource>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

#include <algorithm>

using namespace zkq::vormish;

namespace {

using MicrophoneFrontend = MicrophoneTestFrontend;
using MicrophoneView = MicrophoneFrontend::OperatorView;
using Notes = QList<QPair<QString, QString>>;

// The fake front end's views are compared as plain ints, so the expected ones are converted here.
int view(MicrophoneView v)
{
    return int(v);
}

class MicrophoneTestTest : public AudioServerTest {
protected:
    // A recording input as the default one.
    void loadSine()
    {
        load(PulseAudioServer::SineSource("sine"), 0, 1);
        ASSERT_TRUE(setDefaultInput("sine"));
    }

    // Brings the test into the state, from a forced start.
    void reach(MicrophoneTest::State state)
    {
        if (state == MicrophoneTest::NotRunning)
            return;
        // Every path below expects the test to be in NotRunning at this point, so a caller that
        // loops has to end one round before the next.
        test.start(true);
        if (state == MicrophoneTest::WaitingForAttention)
            return;
        frontend->act(MicrophoneFrontend::OperatorConfirmsAttention);
        ASSERT_EQ(test.state(), MicrophoneTest::Recording);
        // The failure is injected as an event, so no real audio fault has to be provoked.
        if (state == MicrophoneTest::RecordingFailed)
            test.onTestEvent(MicrophoneFrontend::RecordingFailed);
        ASSERT_EQ(test.state(), state);
    }

    // Members are built in this order: the front end and the settings have to exist before the
    // test that takes them, and the test before the spy on it.
    FakeMicrophoneFrontend* frontend = new FakeMicrophoneFrontend;
    QMap<QString, QVariant> settings;
    MicrophoneTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
};

TEST_F(MicrophoneTestTest, SkipEndsTheTestInEveryState)
{
    loadSine();
    // One object goes through all four states, as each skip brings it back to NotRunning, where
    // the next reach() begins. In the first round nothing has started, yet the skip still has to
    // give a result and show Hidden.
    for (auto state : { MicrophoneTest::NotRunning, MicrophoneTest::WaitingForAttention, MicrophoneTest::Recording,
                        MicrophoneTest::RecordingFailed }) {
        finished.clear();
        reach(state);
        frontend->act(MicrophoneFrontend::OperatorSkipsTest);
        ASSERT_EQ(finished.count(), 1) << state;
        EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped) << state;
        EXPECT_EQ(test.state(), MicrophoneTest::NotRunning);
        EXPECT_EQ(test.audioSource(), nullptr);
        EXPECT_EQ(frontend->views.last(), view(MicrophoneView::Hidden));
    }
}

// Pass only while recording; Fail while recording and after a failed recording. An
// answer out of place changes nothing.
TEST_F(MicrophoneTestTest, AnswersAcceptedOnlyWhereTheyFit)
{
    loadSine();
    struct Case {
        MicrophoneTest::State state;
        MicrophoneFrontend::TestEvent answer;
        int result; // -1: ignored
    };
    const Case cases[] = {
        { MicrophoneTest::WaitingForAttention, MicrophoneFrontend::OperatorChoosesToPass, -1 },
        { MicrophoneTest::WaitingForAttention, MicrophoneFrontend::OperatorChoosesToFail, -1 },
        { MicrophoneTest::Recording, MicrophoneFrontend::OperatorChoosesToPass, ITest::Pass },
        { MicrophoneTest::Recording, MicrophoneFrontend::OperatorChoosesToFail, ITest::Fail },
        { MicrophoneTest::RecordingFailed, MicrophoneFrontend::OperatorChoosesToPass, -1 },
        { MicrophoneTest::RecordingFailed, MicrophoneFrontend::OperatorChoosesToFail, ITest::Fail },
    };
    for (const Case& c : cases) {
        finished.clear();
        reach(c.state);
        // Created after reach(), so that the message checked below belongs to the answer and not
        // to the way there.
        LogCapture log;
        frontend->act(c.answer);
        if (c.result < 0) {
            EXPECT_EQ(finished.count(), 0) << c.state << c.answer;
            EXPECT_EQ(test.state(), c.state);
            EXPECT_TRUE(log.Contains("Invalid action in state "));
            // An ignored answer leaves the test running, so it is stopped here; an accepted one
            // has already ended it. Either way the next reach() finds NotRunning.
            test.stopAndHide();
        } else {
            ASSERT_EQ(finished.count(), 1) << c.state << c.answer;
            EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), c.result);
        }
    }
}

TEST_F(MicrophoneTestTest, TheMeterFollowsTheDefaultInput)
{
    loadSine();
    test.start(true);
    frontend->act(MicrophoneFrontend::OperatorConfirmsAttention);
    EXPECT_EQ(frontend->views,
              (QList<int> { view(MicrophoneView::RequestOperatorAttention), view(MicrophoneView::RecordingOngoing) }));
    ASSERT_NE(test.audioSource(), nullptr);
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    // The sine source swings to half of full scale, so its peak lands on either side of
    // 0.5 by the resampler's rounding; a quarter tells it from silence all the same.
    const auto loudest = [&] {
        // Without levels there is no maximum to read, and -1 keeps that case apart from real
        // silence, 0, in the failure message.
        return frontend->levels.isEmpty() ? -1.0f : *std::max_element(frontend->levels.begin(), frontend->levels.end());
    };
    EXPECT_TRUE(WaitUntil([&] {
        return loudest() > 0.25f;
    })) << frontend->levels.size()
        << " levels, the loudest " << loudest();
    frontend->act(MicrophoneFrontend::OperatorChoosesToPass);
    EXPECT_EQ(test.result(), ITest::Pass);
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
}

TEST_F(MicrophoneTestTest, ASilentInputGivesAnEmptyMeter)
{
    load(PulseAudioServer::NullSource("quiet"), 0, 1);
    ASSERT_TRUE(setDefaultInput("quiet"));
    test.start(true);
    frontend->act(MicrophoneFrontend::OperatorConfirmsAttention);
    // Waiting for five levels first makes the zero below measured silence, not a meter that was
    // never fed.
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->levels.size() >= 5;
    }));
    EXPECT_EQ(*std::max_element(frontend->levels.begin(), frontend->levels.end()), 0.0f);
    test.stopAndHide();
}

// After a failed recording, recording again opens a new source and describes the new
// attempt: its start time, no end time yet.
TEST_F(MicrophoneTestTest, RecordingAgainAfterAFailure)
{
    loadSine();
    reach(MicrophoneTest::Recording);
    // Kept only to compare addresses; nothing is read through it after the failure.
    QAudioSource* failed = test.audioSource();
    test.onTestEvent(MicrophoneFrontend::RecordingFailed);
    EXPECT_EQ(frontend->views.last(), view(MicrophoneView::RecordingFailed));
    test.onAudioStateChanged(QAudio::StoppedState); // a stop without an error: nothing
    EXPECT_EQ(test.state(), MicrophoneTest::RecordingFailed);

    frontend->act(MicrophoneFrontend::OperatorRequestsRerecord);
    EXPECT_EQ(test.state(), MicrophoneTest::Recording);
    EXPECT_NE(test.audioSource(), failed);
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_TRUE(test.details().value("end_time").isEmpty());
    // The list also holds the views of the first attempt, so only its last two entries are
    // compared.
    EXPECT_EQ(frontend->views.mid(frontend->views.size() - 2),
              (QList<int> { view(MicrophoneView::RecordingFailed), view(MicrophoneView::RecordingOngoing) }));
    test.stopAndHide();
}

// No input is loaded here. A forced start goes ahead all the same, so the lack of a device shows
// only when recording begins: the recording view is already up by then, and Hidden follows with
// the Fail.
TEST_F(MicrophoneTestTest, AForcedStartWithoutInputsFailsOnceRecordingStarts)
{
    test.start(true);
    EXPECT_EQ(test.state(), MicrophoneTest::WaitingForAttention);
    EXPECT_EQ(finished.count(), 0);
    frontend->act(MicrophoneFrontend::OperatorConfirmsAttention);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(test.result(), ITest::Fail);
    EXPECT_EQ(test.notes(), (Notes { { "Error", "No audio input devices were detected" } }));
    EXPECT_EQ(frontend->views,
              (QList<int> { view(MicrophoneView::RequestOperatorAttention), view(MicrophoneView::RecordingOngoing),
                            view(MicrophoneView::Hidden) }));
}

// Without force and without inputs, start() ends the test before it returns. The result comes from
// default.action, and a note gives the reason.
TEST_F(MicrophoneTestTest, AnUnforcedStartOnUnsupportedHardwareGivesTheDefault)
{
    settings.insert("default.action", "skipped");
    // The fixture built its own test before the setting was added, so a new one is built with it
    // and needs its own spy.
    MicrophoneTest unsupported(new FakeMicrophoneFrontend, settings);
    QSignalSpy done(&unsupported, &ITest::finished);
    unsupported.start();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(unsupported.result(), ITest::Skipped);
    EXPECT_EQ(unsupported.notes(), (Notes { { "Note", "Test not supported on this device" } }));
}

// The front end: what each view shows and which clicks it passes on.
class MicrophoneFrontendTest : public ::testing::Test {
protected:
    void SetUp() override { TestIcons::registerResources(); }

    // Declared before the front end, which is given a pointer to it, so that it is also destroyed
    // later.
    RecordingHost host;
    MicrophoneTestGuiFrontend frontend { &host };
    QSignalSpy actions { &frontend, &MicrophoneFrontend::operatorAction };
};

// The bar shows the level times 1000, cut to a whole number and held within 0 to 100: 0.0999 gives
// 99.9 and so 99, 0.2 gives 200 and so 100, and a negative level gives 0. The bar is therefore
// full from a peak of 0.1.
TEST_F(MicrophoneFrontendTest, MeterShowsTenTimesThePeak)
{
    const std::pair<float, int> cases[]
        = { { 0.05f, 50 }, { 0.2f, 100 }, { 0.0f, 0 }, { -0.3f, 0 }, { 0.0999f, 99 }, { 1.0f, 100 }, { 0.001f, 1 } };
    for (auto [level, value] : cases) {
        frontend.onAudioLevelUpdate(level);
        EXPECT_EQ(frontend.levelMeter()->value(), value) << level;
    }
}

// isHidden() tells whether a widget itself was hidden, so it works even if its parents are never
// shown; isVisible() would then be false for every button.
TEST_F(MicrophoneFrontendTest, EachViewItsTextButtonsAndMeter)
{
    TestScene* scene = frontend.scene();
    EXPECT_TRUE(frontend.levelMeter()->isHidden());
    EXPECT_EQ(frontend.recordButton()->shortcut(), QKeySequence("Ctrl+Shift+Space"));

    frontend.show(MicrophoneView::RequestOperatorAttention);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Press 'Record' when you are ready to begin recording audio");
    EXPECT_FALSE(scene->skipButton()->isHidden());
    EXPECT_TRUE(scene->passButton()->isHidden());
    EXPECT_FALSE(frontend.recordButton()->isHidden());

    frontend.show(MicrophoneView::RecordingOngoing);
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "Now recording audio, please monitor the audio detection levels.\n\n"
              "Are changes in audio levels being detected?");
    EXPECT_FALSE(scene->passButton()->isHidden());
    EXPECT_FALSE(scene->failButton()->isHidden());
    EXPECT_TRUE(scene->skipButton()->isHidden());
    EXPECT_TRUE(frontend.recordButton()->isHidden());
    EXPECT_FALSE(frontend.levelMeter()->isHidden());

    frontend.show(MicrophoneView::RecordingFailed);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Could not record audio at this time, retry?");
    EXPECT_TRUE(scene->passButton()->isHidden());
    EXPECT_FALSE(scene->failButton()->isHidden());
    EXPECT_FALSE(frontend.recordButton()->isHidden());
    EXPECT_TRUE(frontend.levelMeter()->isHidden());

    LogCapture log;
    // RecordingPassed has no view of its own: it is logged and the scene stays as it was. The text
    // checked next is that of the failed view, which therefore has to be shown just before.
    frontend.show(MicrophoneView::RecordingPassed);
    EXPECT_TRUE(log.Contains("Unexpected view state"));
    EXPECT_EQ(scene->instructionsLabel()->text(), "Could not record audio at this time, retry?");

    // Cleared so that only the call made by hiding is left to compare.
    host.calls.clear();
    frontend.show(MicrophoneView::Hidden);
    EXPECT_TRUE(scene->isHidden());
    // Unlike the other front ends, this one hands even its hidden scene to the host.
    EXPECT_EQ(host.calls, QStringList { "showScene" });
}

// One button can mean different things: Record confirms attention in the first view and asks for a
// new recording after a failure. A click that doesn't fit the view is logged and sends no event.
TEST_F(MicrophoneFrontendTest, ClicksByView)
{
    enum Control { Record, Pass, Fail, Skip };
    struct Case {
        MicrophoneView view;
        Control control;
        int event; // -1: dropped
    };
    // Pass after a failed recording is dropped here and refused by MicrophoneTest as well. Skip
    // while recording is dropped only here, as MicrophoneTest accepts it in that state.
    const Case cases[] = {
        { MicrophoneView::RequestOperatorAttention, Record, MicrophoneFrontend::OperatorConfirmsAttention },
        { MicrophoneView::RecordingFailed, Record, MicrophoneFrontend::OperatorRequestsRerecord },
        { MicrophoneView::RecordingOngoing, Record, -1 },
        { MicrophoneView::RecordingOngoing, Pass, MicrophoneFrontend::OperatorChoosesToPass },
        { MicrophoneView::RequestOperatorAttention, Pass, -1 },
        { MicrophoneView::RecordingFailed, Pass, -1 },
        { MicrophoneView::RecordingOngoing, Fail, MicrophoneFrontend::OperatorChoosesToFail },
        { MicrophoneView::RecordingFailed, Fail, MicrophoneFrontend::OperatorChoosesToFail },
        { MicrophoneView::RequestOperatorAttention, Fail, -1 },
        { MicrophoneView::RequestOperatorAttention, Skip, MicrophoneFrontend::OperatorSkipsTest },
        { MicrophoneView::RecordingOngoing, Skip, -1 },
        { MicrophoneView::Hidden, Record, -1 },
    };
    for (const Case& c : cases) {
        // show() comes before the clearing and the log capture, so that what is counted below
        // belongs to the click alone.
        frontend.show(c.view);
        actions.clear();
        LogCapture log;
        switch (c.control) {
        case Record:
            // Emitting the signal directly reaches the handler even where the view hides the
            // button, as it does with Record while recording.
            emit frontend.recordButton()->clicked();
            break;
        case Pass:
            emit frontend.scene()->passClicked();
            break;
        case Fail:
            emit frontend.scene()->failClicked();
            break;
        case Skip:
            emit frontend.scene()->skipClicked();
            break;
        }
        if (c.event < 0) {
            EXPECT_EQ(actions.count(), 0) << int(c.view) << c.control;
            EXPECT_TRUE(log.Contains("clicked during an invalid view: ")) << int(c.view) << c.control;
        } else {
            ASSERT_EQ(actions.count(), 1) << int(c.view) << c.control;
            EXPECT_EQ(actions.at(0).at(0).value<MicrophoneFrontend::TestEvent>(), c.event);
        }
        // Even an accepted click leaves the view as it is; changing it takes another call to
        // show().
        EXPECT_EQ(frontend.view(), c.view);
    }
}

} // namespace
