/*
 * Checks audio playback in three layers: finding the samples in a wave file, the engine that plays
 * them, and the widgets through which the operator controls it. The engine tests load and unload
 * null sinks on a PulseAudio server, so outputs appear and vanish on demand. A listener tells the
 * engine about them, the front end selects one, and only then does a confirmation start the
 * playback. The listener ends a little after the run does, so tests that check its end or start
 * the same engine again wait for that.
 */
#include "AudioServerTest.h"
#include "FakeFrontends.h"
#include "RecordingHost.h"

#include "HardwareTests/src/core/PlaybackDeviceListener.h"
#include "HardwareTests/src/core/SpeakerTest.h"
#include "HardwareTests/src/core/WaveFile.h"
#include "HardwareTests/src/gui/SpeakerTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "support/LogCapture.h"

#include <QAudioSink>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>

#include <cstdlib>

using namespace zkq::vormish;

namespace {

using SpeakerFrontend = SpeakerTestFrontend;
using SpeakerView = SpeakerFrontend::OperatorView;
using Notes = QList<QPair<QString, QString>>;

// The fake front end's views are compared as int, so expected values pass through this cast.
int speakerView(SpeakerView v)
{
    return int(v);
}

// Wave files store numbers with the low byte first whatever the machine does: 46 becomes 2E 00 00
// 00.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The size field counts the payload alone, while a payload of odd length is followed by a zero
// byte that is not counted. "xyz" gives size 3 but takes 4 + 4 + 3 + 1 = 12 bytes.
QByteArray chunk(const QByteArray& id, const QByteArray& payload)
{
    return id + le32(quint32(payload.size())) + payload + (payload.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// The size covers "WAVE" and the chunks but not the first eight bytes: 36 bytes of chunks give 40
// in the field and a file of 48.
QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WaveFileTest, TheRecordingsSamplesLieBetweenItsHeaderAndMetadata)
{
    TestIcons::registerResources();
    QFile file(SpeakerTest::AudioFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 2727354);
    const auto data = WaveFile::findDataChunk(file);
    ASSERT_TRUE(data);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data header come before the first
    // sample.
    EXPECT_EQ(data->offset, 44);
    // At four bytes per stereo frame this is 681801 frames, about 15.5 seconds at 44100 Hz.
    EXPECT_EQ(data->size, 2727204);
    ASSERT_TRUE(file.seek(12));
    // The eight-byte chunk header and its 16 bytes of payload, so the offsets below count from the
    // chunk's id and not from its payload.
    const QByteArray fmt = file.read(24);
    EXPECT_EQ(fmt.left(8), QByteArray("fmt ") + le32(16));
    EXPECT_EQ(qFromLittleEndian<quint16>(fmt.constData() + 10), 2);     // channels
    EXPECT_EQ(qFromLittleEndian<quint32>(fmt.constData() + 12), 44100); // rate
    EXPECT_EQ(qFromLittleEndian<quint16>(fmt.constData() + 22), 16);    // bits
    ASSERT_TRUE(file.seek(data->offset + data->size));
    const QByteArray tail = file.readAll();
    // The metadata is 8 + 46 = 54 bytes of LIST followed by 8 + 44 = 52 bytes of id3. Played as
    // samples, these 106 bytes would be noise at the end.
    EXPECT_EQ(tail.left(8), QByteArray("LIST") + le32(46));
    EXPECT_EQ(tail.mid(54, 8), QByteArray("id3 ") + le32(44));
    EXPECT_EQ(tail.size(), 54 + 52);
}

TEST(WaveFileTest, MalformedFilesHaveNoSamples)
{
    // The payload is filler: the search has to step over this chunk by its size, whatever it
    // holds.
    const QByteArray fmt = chunk("fmt ", QByteArray(16, '\1'));
    struct Case {
        const char* name;
        QByteArray file;
        qint64 offset; // -1: none
        qint64 size;
    };
    // Shows where the search stops. In the padded case the data starts at 12 + 12 + 8 = 32, and
    // without the pad byte the next header would be read one byte too early. A data chunk of size
    // 0 is still found, which differs from having none. A chunk that claims 100 bytes where 2
    // follow is refused, so playback never gets a range beyond the file.
    const Case cases[] = {
        { "plain", riff(fmt + chunk("data", "abcd")), 44, 4 },
        { "odd chunk padded", riff(chunk("junk", "xyz") + chunk("data", "ab")), 12 + 12 + 8, 2 },
        { "empty data", riff(fmt + chunk("data", "")), 44, 0 },
        { "not RIFF", "RIFX" + riff(fmt + chunk("data", "ab")).mid(4), -1, 0 },
        { "not WAVE", riff(fmt + chunk("data", "ab")).replace("WAVE", "AVI "), -1, 0 },
        { "no data chunk", riff(fmt + chunk("LIST", "INFO")), -1, 0 },
        { "data past the end", riff(fmt + "data" + le32(100) + "ab"), -1, 0 },
        { "truncated header", QByteArray("RIFF\0\0", 6), -1, 0 },
        { "empty", QByteArray(), -1, 0 },
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const auto data = WaveFile::findDataChunk(buffer);
        if (c.offset < 0) {
            EXPECT_FALSE(data) << c.name;
        } else {
            ASSERT_TRUE(data) << c.name;
            EXPECT_EQ(data->offset, c.offset) << c.name;
            EXPECT_EQ(data->size, c.size) << c.name;
        }
    }
}

class SpeakerTestTest : public AudioServerTest {
protected:
    // The engine and its front end are members, so they already exist when this runs.
    void SetUp() override
    {
        AudioServerTest::SetUp();
        TestIcons::registerResources();
    }

    // A forced test with the outputs it sees selected as the widget front end would.
    void startWith(SpeakerTest& test, FakeSpeakerFrontend* fake)
    {
        // True forces the start; without it, hardware that the test does not support ends the run
        // at once with the default result.
        test.start(true);
        // The listener reports from outside this call, so the first list arrives only while events
        // are processed.
        ASSERT_TRUE(WaitUntil([&] {
            return !fake->updates.isEmpty();
        })) << "the output watcher reported no list";
        // An empty list is a valid report and leaves nothing to select.
        if (!fake->updates.last().isEmpty())
            fake->select(fake->updates.last().first());
    }

    // Brings the test into the state from a forced start on one output.
    void reach(SpeakerTest::State state)
    {
        if (state == SpeakerTest::NotRunning)
            return;
        startWith(test, frontend);
        if (state == SpeakerTest::WaitingForAttention)
            return;
        // Playback starts inside this call, so the state can be checked at once.
        frontend->act(SpeakerFrontend::OperatorConfirmsAttention);
        ASSERT_EQ(test.state(), SpeakerTest::Playback);
        // The end of the recording and a playback error are fed in by hand: the real end would
        // take some 15 seconds, and an error could not be had on demand. The stop goes through the
        // operator's own action.
        if (state == SpeakerTest::QueryResult)
            test.onAudioStateChanged(QAudio::IdleState);
        else if (state == SpeakerTest::PlaybackStopped)
            frontend->act(SpeakerFrontend::OperatorRequestsStopPlaying);
        else if (state == SpeakerTest::PlaybackFailed)
            test.onTestEvent(SpeakerFrontend::PlaybackFailed);
        ASSERT_EQ(test.state(), state);
    }

    static constexpr int TickMs = 10;
    FakeSpeakerFrontend* frontend = new FakeSpeakerFrontend;
    QMap<QString, QVariant> settings;
    SpeakerTest test { frontend, Headphones, settings, nullptr, TickMs };
    QSignalSpy finished { &test, &ITest::finished };
};

TEST_F(SpeakerTestTest, WithoutOutputsNothingCanPlay)
{
    // Neither type finds an output on a server without sinks.
    EXPECT_FALSE(SpeakerTest::hasPlaybackDevices(BuiltIn));
    EXPECT_FALSE(SpeakerTest::hasPlaybackDevices(Headphones));
    startWith(test, frontend);
    EXPECT_EQ(frontend->views.first(), speakerView(SpeakerView::RequestAttachDevice));
    // A confirmation without a selected output must not open a sink; the engine keeps waiting and
    // keeps asking for a device.
    frontend->act(SpeakerFrontend::OperatorConfirmsAttention);
    EXPECT_EQ(test.state(), SpeakerTest::WaitingForAttention);
    EXPECT_EQ(test.audioSink(), nullptr);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::RequestAttachDevice));
    test.stopAndHide();
    EXPECT_FALSE(test.isRunning());
    // stopAndHide() ends the run at once, but the listener needs events to be processed before it
    // is gone.
    EXPECT_TRUE(WaitUntil([&] {
        return !test.hasListener();
    }));

    FakeSpeakerFrontend* builtInFrontend = new FakeSpeakerFrontend;
    SpeakerTest builtIn(builtInFrontend, BuiltIn, settings, nullptr, TickMs);
    builtIn.start(true);
    // The built-in type does not wait for a device as the headphone type does: the start itself
    // ends with Fail and a note, and no listener is created.
    EXPECT_EQ(builtIn.result(), ITest::Fail);
    EXPECT_EQ(builtIn.notes(), (Notes { { "Note", "No built-in audio playback devices detected" } }));
    EXPECT_FALSE(builtIn.hasListener());
}

TEST_F(SpeakerTestTest, UnforcedOnUnsupportedHardwareGivesTheDefault)
{
    // This setting decides the result that an unforced start gives here, and the note tells it
    // apart from a real failure.
    settings.insert("default.action", "fail");
    for (SpeakerType type : { BuiltIn, Headphones }) {
        SpeakerTest unsupported(new FakeSpeakerFrontend, type, settings, nullptr, TickMs);
        unsupported.start();
        EXPECT_EQ(unsupported.result(), ITest::Fail) << type;
        EXPECT_EQ(unsupported.notes(), (Notes { { "Note", "Test not supported on this device" } })) << type;
        EXPECT_FALSE(unsupported.hasListener());
    }
}

TEST_F(SpeakerTestTest, TheOutputListFollowsTheServerWhileWaiting)
{
    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    EXPECT_TRUE(SpeakerTest::hasPlaybackDevices(BuiltIn));
    startWith(test, frontend);
    EXPECT_EQ(frontend->views, QList<int> { speakerView(SpeakerView::RequestOperatorAttention) });
    ASSERT_EQ(frontend->updates.last().size(), 1);
    EXPECT_EQ(test.selectedDevice().id(), "first");

    // A second output only makes the list longer; the engine does not change the selection on its
    // own.
    load(PulseAudioServer::NullSink("second", "Second"), 2, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->updates.last().size() == 2;
    }));
    EXPECT_EQ(test.selectedDevice().id(), "first"); // until the front end picks another

    // The copy keeps both indexes valid whatever unloading does to the original list.
    const QList<int> loaded = modules;
    // The selected output goes last, so the selection turns null only when the list is empty.
    unload(loaded.at(1), 1, 0);
    unload(loaded.at(0), 0, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->updates.last().isEmpty();
    }));
    EXPECT_TRUE(test.selectedDevice().isNull());
    // The run survives the loss of its outputs while it waits: the view asks for a device again,
    // and the state does not change.
    EXPECT_EQ(test.state(), SpeakerTest::WaitingForAttention);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::RequestAttachDevice));
}

TEST_F(SpeakerTestTest, AnotherDeviceAtAPositionIsAChange)
{
    load(PulseAudioServer::NullSink("a", "A"), 1, 0);
    load(PulseAudioServer::NullSink("b", "B"), 2, 0);
    const QAudioDevice a = output("a");
    const QAudioDevice b = output("b");
    struct Case {
        QList<QAudioDevice> outputs;
        QList<QAudioDevice> reported;
        bool differs;
    };
    // Lists are compared position by position. The same two devices in another order count as a
    // change, which a comparison by length or by content alone would miss.
    const Case cases[] = {
        { {}, {}, false },      { { a }, {}, true },           { {}, { a }, true },          { { a }, { a }, false },
        { { a }, { b }, true }, { { a, b }, { a, b }, false }, { { a, b }, { b, a }, true }, { { a, b }, { a }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackDeviceListener::differs(c.outputs, c.reported), c.differs)
            << c.outputs.size() << " against " << c.reported.size();
}

// The output gets the data chunk alone (asked for in one buffer), so neither the
// header nor the trailing metadata plays as a click or noise.
TEST_F(SpeakerTestTest, PlaybackFeedsOnlyTheSamples)
{
    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    startWith(test, frontend);
    frontend->act(SpeakerFrontend::OperatorConfirmsAttention);
    ASSERT_EQ(test.state(), SpeakerTest::Playback);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::PlaybackOngoing));
    ASSERT_NE(test.audioSink(), nullptr);

    QFile file(SpeakerTest::AudioFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Cut from the file with fixed numbers instead of WaveFile, so an error in the search cannot
    // hide in the expected value.
    const QByteArray samples = file.readAll().mid(44, 2727204);
    EXPECT_EQ(test.playbackData().size(), samples.size());
    // A plain comparison, as EXPECT_EQ would print both arrays of 2.7 million bytes on failure.
    EXPECT_TRUE(test.playbackData() == samples);
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_TRUE(test.details().value("end_time").isEmpty());
    test.stopAndHide();
}

// What the output's monitor hears: the left tone alone, starting from silence with its
// fade-in, never the header's bytes as a click.
TEST_F(SpeakerTestTest, TheOutputPlaysTheLeftToneFirst)
{
    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    QProcess recorder;
    // Without this environment the recorder would look for the user's usual server and not the one
    // that this test runs.
    recorder.setProcessEnvironment(server->ClientEnvironment());
    recorder.start(
        "parec",
        { "-d", "first.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw", "--latency-msec=20" });
    // The recorder is started before the playback, since a later start could miss the fade-in.
    ASSERT_TRUE(recorder.waitForStarted());
    reach(SpeakerTest::Playback);
    QByteArray heard;
    // A byte offset into the recording, with -1 for "not found yet".
    qsizetype firstLoud = -1;
    ASSERT_TRUE(WaitUntil([&] {
        heard += recorder.readAllStandardOutput();
        // One frame is four bytes, left sample first. A read may end in the middle of a frame, so
        // only whole frames are looked at and the rest waits for the next read. While nothing loud
        // is found, each round scans again from the beginning.
        for (qsizetype i = 0; firstLoud < 0 && i + 4 <= heard.size(); i += 4) {
            if (std::abs(qFromLittleEndian<qint16>(heard.constData() + i)) > 20000)
                firstLoud = i;
        }
        // A second of sound after the first loud sample.
        return firstLoud >= 0 && heard.size() > firstLoud + 176400;
    }));
    recorder.kill();
    recorder.waitForFinished();
    test.stopAndHide();
    qint16 left = 0;
    qint16 right = 0;
    qsizetype firstSound = -1;
    for (qsizetype i = 0; i + 4 <= heard.size(); i += 4) {
        const qint16 l = qFromLittleEndian<qint16>(heard.constData() + i);
        if (firstSound < 0 && l != 0)
            firstSound = i;
        // The left peak counts positive samples only, which is enough for a tone that swings both
        // ways. The right one takes the absolute value, so any sound at all breaks the check for
        // 0.
        left = std::max<qint16>(left, l);
        right = std::max<qint16>(right, std::abs(qFromLittleEndian<qint16>(heard.constData() + i + 2)));
    }
    EXPECT_GT(left, 25000);
    EXPECT_EQ(right, 0);
    ASSERT_GE(firstSound, 0);
    // The tone's first samples are quiet: it fades in over 20 ms.
    EXPECT_LT(std::abs(qFromLittleEndian<qint16>(heard.constData() + firstSound)), 2000);
    // 4 * 44100 / 200 is 882 bytes, or 5 ms. The level must take longer than that from the first
    // sound to the first loud sample; a click would be loud almost at once.
    EXPECT_GT(firstLoud - firstSound, 4 * 44100 / 200);
}

// Stopping the output is the operator's stop, not a playback that reached its end; a
// replay then starts a new output from the first sample with a new start time.
TEST_F(SpeakerTestTest, StopThenReplay)
{
    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    reach(SpeakerTest::PlaybackStopped);
    QAudioSink* stopped = test.audioSink();
    EXPECT_EQ(stopped, nullptr);
    // Gives late signals of the stopped sink time to arrive. If one counted as the end of the
    // recording, the engine would move on to the result question.
    Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(test.state(), SpeakerTest::PlaybackStopped);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::PlaybackStoppedByOperator));
    EXPECT_FALSE(test.details().value("end_time").isEmpty());

    frontend->act(SpeakerFrontend::OperatorRequestsReplay);
    EXPECT_EQ(test.state(), SpeakerTest::Playback);
    ASSERT_NE(test.audioSink(), nullptr);
    // A replay drops the end time of the stopped playback, so the details never pair a new start
    // with an old end.
    EXPECT_TRUE(test.details().value("end_time").isEmpty());
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_EQ(test.playbackData().size(), 2727204);
    test.stopAndHide();
}

// The engine learns of the loss from the output list, not from the sink. Qt's feed is held
// first: Qt 6.4's PulseAudio sink keeps the audio lock when a write meets a stream the
// server has just killed, and every later sink of this process then waits for it forever.
TEST_F(SpeakerTestTest, OutputsVanishingDuringPlaybackFailIt)
{
    const int first = load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    reach(SpeakerTest::Playback);
    ASSERT_NE(test.audioSink(), nullptr);
    test.audioSink()->suspend();
    ASSERT_EQ(test.audioSink()->state(), QAudio::SuspendedState);
    // Takes away the only output, so the next list is empty while the state is still Playback.
    unload(first, 0, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return test.state() == SpeakerTest::PlaybackFailed;
    })) << "the test stays in state "
        << test.state() << " after its only output vanished";
    EXPECT_EQ(test.audioSink(), nullptr);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::PlaybackFailed));
    // No output selected any more: a replay waits for one.
    frontend->act(SpeakerFrontend::OperatorRequestsReplay);
    EXPECT_EQ(test.state(), SpeakerTest::WaitingForAttention);
    EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::RequestAttachDevice));
}

// Pass only at the result question and after a stop; Fail everywhere but while waiting.
TEST_F(SpeakerTestTest, VerdictsAcceptedOnlyWhereTheyFit)
{
    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    struct Case {
        SpeakerTest::State state;
        SpeakerFrontend::TestEvent verdict;
        int result; // -1: ignored
    };
    // Skip is taken even before a start, which is why NotRunning has a row with a result. A pass
    // needs sound that the operator could have heard, so it is ignored during playback and after a
    // failed one.
    const Case cases[] = {
        { SpeakerTest::WaitingForAttention, SpeakerFrontend::OperatorChoosesToPass, -1 },
        { SpeakerTest::WaitingForAttention, SpeakerFrontend::OperatorChoosesToFail, -1 },
        { SpeakerTest::Playback, SpeakerFrontend::OperatorChoosesToPass, -1 },
        { SpeakerTest::Playback, SpeakerFrontend::OperatorChoosesToFail, ITest::Fail },
        { SpeakerTest::QueryResult, SpeakerFrontend::OperatorChoosesToPass, ITest::Pass },
        { SpeakerTest::QueryResult, SpeakerFrontend::OperatorChoosesToFail, ITest::Fail },
        { SpeakerTest::PlaybackFailed, SpeakerFrontend::OperatorChoosesToPass, -1 },
        { SpeakerTest::PlaybackFailed, SpeakerFrontend::OperatorChoosesToFail, ITest::Fail },
        { SpeakerTest::PlaybackStopped, SpeakerFrontend::OperatorChoosesToPass, ITest::Pass },
        { SpeakerTest::PlaybackStopped, SpeakerFrontend::OperatorChoosesToFail, ITest::Fail },
        { SpeakerTest::NotRunning, SpeakerFrontend::OperatorSkipsTest, ITest::Skipped },
        { SpeakerTest::WaitingForAttention, SpeakerFrontend::OperatorSkipsTest, ITest::Skipped },
        { SpeakerTest::Playback, SpeakerFrontend::OperatorSkipsTest, ITest::Skipped },
        { SpeakerTest::QueryResult, SpeakerFrontend::OperatorSkipsTest, ITest::Skipped },
    };
    // One engine serves all rows, so each row has to leave it stopped and without a listener for
    // the next start.
    for (const Case& c : cases) {
        finished.clear();
        reach(c.state);
        // Created after the state is reached, so that it holds only what the verdict itself logs.
        LogCapture log;
        frontend->act(c.verdict);
        if (c.result < 0) {
            EXPECT_EQ(finished.count(), 0) << c.state << c.verdict;
            EXPECT_EQ(test.state(), c.state);
            EXPECT_TRUE(log.Contains("Invalid action in state "));
            // An ignored verdict leaves the run going, so it has to be ended by hand.
            test.stopAndHide();
        } else {
            ASSERT_EQ(finished.count(), 1) << c.state << c.verdict;
            EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), c.result) << c.state << c.verdict;
            EXPECT_EQ(test.audioSink(), nullptr);
            EXPECT_EQ(frontend->views.last(), speakerView(SpeakerView::Hidden));
        }
        EXPECT_FALSE(test.isRunning());
        ASSERT_TRUE(WaitUntil([&] {
            return !test.hasListener();
        })) << "the output watcher still runs after "
            << c.state << " " << c.verdict;
    }
}

// The widget front end: the output choice, the Play/Stop button and the texts.
class SpeakerFrontendTest : public AudioServerTest {
protected:
    void SetUp() override
    {
        AudioServerTest::SetUp();
        TestIcons::registerResources();
    }

    // Declared before the front end, which keeps its address; members are destroyed in reverse
    // order, so the host outlives it.
    RecordingHost host;
    SpeakerTestGuiFrontend frontend { &host, TestIcons::Headphone };
    QSignalSpy actions { &frontend, &SpeakerFrontend::operatorAction };
    QSignalSpy selections { &frontend, &SpeakerFrontend::deviceSelected };
};

TEST_F(SpeakerFrontendTest, OneOutputIsNamedTwoAreOffered)
{
    load(PulseAudioServer::NullSink("first", "<b>First</b>"), 1, 0);
    frontend.show(SpeakerView::RequestOperatorAttention);
    frontend.onDevicesUpdated(QMediaDevices::audioOutputs());
    EXPECT_EQ(frontend.deviceLabel()->text(), "Playback device: <b>First</b>");
    // Device names come from outside the program. A label left to detect the format itself would
    // take this name for markup and show it in bold without the tags.
    EXPECT_EQ(frontend.deviceLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(frontend.deviceChoice()->isHidden());
    ASSERT_FALSE(selections.isEmpty());
    EXPECT_EQ(selections.last().at(0).value<QAudioDevice>().id(), "first");

    load(PulseAudioServer::NullSink("second", "Second"), 2, 0);
    // Moves the choice away from index 0, so the check below shows that a new list puts it back on
    // the first output.
    frontend.deviceChoice()->setCurrentIndex(1);
    frontend.onDevicesUpdated(QMediaDevices::audioOutputs());
    EXPECT_EQ(frontend.deviceLabel()->text(), "Playback device:");
    EXPECT_FALSE(frontend.deviceChoice()->isHidden());
    EXPECT_EQ(frontend.deviceChoice()->count(), 2);
    EXPECT_EQ(frontend.deviceChoice()->currentIndex(), 0);
    EXPECT_EQ(selections.last().at(0).value<QAudioDevice>(), QMediaDevices::audioOutputs().first());
    // Tool tips detect markup too, so the name is expected in escaped form.
    EXPECT_EQ(frontend.deviceChoice()->toolTip(), Qt::convertFromPlainText(frontend.deviceChoice()->currentText()));
}

TEST_F(SpeakerFrontendTest, ConnectingAnOutputLeadsToThePlayPrompt)
{
    frontend.show(SpeakerView::RequestAttachDevice);
    EXPECT_EQ(frontend.scene()->instructionsLabel()->text(),
              "To start the test an audio playback device must be selected. If no audio devices are available "
              "please try reconnecting the audio device.");
    frontend.onDevicesUpdated({});
    EXPECT_EQ(frontend.deviceLabel()->text(), "No playback device found");
    EXPECT_TRUE(frontend.deviceChoice()->isHidden());
    EXPECT_TRUE(frontend.actionButton()->isHidden());
    // No signal and a signal with a null device both mean that nothing is selected.
    EXPECT_TRUE(selections.isEmpty() || selections.last().at(0).value<QAudioDevice>().isNull());

    load(PulseAudioServer::NullSink("first", "First"), 1, 0);
    frontend.onDevicesUpdated(QMediaDevices::audioOutputs());
    // The front end changes from the attach request to the play prompt by itself when a device
    // arrives. The empty action list below shows that the engine is not sent a confirmation in the
    // operator's name.
    EXPECT_EQ(frontend.view(), SpeakerView::RequestOperatorAttention);
    EXPECT_EQ(frontend.scene()->instructionsLabel()->text(), "Press 'Play' when you are ready to begin audio playback");
    EXPECT_FALSE(frontend.actionButton()->isHidden());
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(SpeakerFrontendTest, ButtonTextAfterEachAction)
{
    struct Case {
        SpeakerView view;
        int event; // -1: dropped
        // The text after the click, with no engine connected to answer it: the front end changes
        // the button on its own.
        const char* text;
    };
    const Case cases[] = {
        { SpeakerView::RequestOperatorAttention, SpeakerFrontend::OperatorConfirmsAttention, "Stop" },
        { SpeakerView::PlaybackOngoing, SpeakerFrontend::OperatorRequestsStopPlaying, "Play" },
        { SpeakerView::PlaybackFailed, SpeakerFrontend::OperatorRequestsReplay, "Play" },
        { SpeakerView::PlaybackStoppedByOperator, SpeakerFrontend::OperatorRequestsReplay, "Stop" },
        { SpeakerView::ConfirmResult, SpeakerFrontend::OperatorRequestsReplay, "Stop" },
        { SpeakerView::RequestAttachDevice, -1, "Stop" },
    };
    for (const Case& c : cases) {
        frontend.show(c.view);
        // Cleared after show(), so that only the click is counted.
        actions.clear();
        // Emitting the signal works even in views where the button is hidden, as it is without a
        // device.
        emit frontend.actionButton()->clicked();
        if (c.event < 0) {
            EXPECT_TRUE(actions.isEmpty()) << int(c.view);
        } else {
            ASSERT_EQ(actions.count(), 1) << int(c.view);
            EXPECT_EQ(actions.at(0).at(0).value<SpeakerFrontend::TestEvent>(), c.event) << int(c.view);
        }
        EXPECT_EQ(frontend.actionButton()->button()->text(), c.text) << int(c.view);
    }
    // Showing the result question sets the button back to "Play" without a click.
    frontend.show(SpeakerView::ConfirmResult);
    EXPECT_EQ(frontend.actionButton()->button()->text(), "Play");
}

TEST_F(SpeakerFrontendTest, ViewsAndTheDeviceChoice)
{
    struct Case {
        SpeakerView view;
        const char* text;
        bool pass;
        bool choiceEnabled;
    };
    // PlaybackOngoing comes twice because it locks the device choice: the failed view and the
    // stopped view are each entered from a locked choice and have to open it again. Pass is
    // offered only in the last two views.
    const Case cases[] = {
        { SpeakerView::PlaybackOngoing, "Playing audio, please monitor the audio quality", false, false },
        { SpeakerView::PlaybackFailed, "Could not play audio at this time, would you like to retry?", false, true },
        { SpeakerView::PlaybackOngoing, "Playing audio, please monitor the audio quality", false, false },
        { SpeakerView::PlaybackStoppedByOperator, "Playback has been stopped. Press 'Play' to retry audio playback.",
          true, true },
        { SpeakerView::ConfirmResult, "Was the audio quality good? Press 'Play' to replay audio.", true, true },
    };
    for (const Case& c : cases) {
        frontend.show(c.view);
        EXPECT_EQ(frontend.scene()->instructionsLabel()->text(), c.text);
        // isHidden() tells what the view asked for, while isVisible() would be false for every
        // button of a scene that is not on screen.
        EXPECT_EQ(!frontend.scene()->passButton()->isHidden(), c.pass) << c.text;
        EXPECT_FALSE(frontend.scene()->failButton()->isHidden()) << c.text;
        EXPECT_FALSE(frontend.scene()->skipButton()->isHidden()) << c.text;
        EXPECT_EQ(frontend.deviceChoice()->isEnabled(), c.choiceEnabled) << c.text;
    }
    // Verdicts go to the engine in every view; it decides.
    frontend.show(SpeakerView::RequestAttachDevice);
    emit frontend.scene()->passClicked();
    emit frontend.scene()->failClicked();
    emit frontend.scene()->skipClicked();
    ASSERT_EQ(actions.count(), 3);
    EXPECT_EQ(actions.at(0).at(0).value<SpeakerFrontend::TestEvent>(), SpeakerFrontend::OperatorChoosesToPass);
    EXPECT_EQ(actions.at(2).at(0).value<SpeakerFrontend::TestEvent>(), SpeakerFrontend::OperatorSkipsTest);

    // Cleared so that the check below covers hiding alone: the scene goes away without a call to
    // the host.
    host.calls.clear();
    frontend.show(SpeakerView::Hidden);
    EXPECT_TRUE(frontend.scene()->isHidden());
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace
