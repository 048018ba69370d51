#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/PlaybackDeviceListener.h"
#include "HardwareTests/src/core/SpeakerTestFrontend.h"

#include <QAudio>
#include <QAudioDevice>
#include <QBuffer>
#include <QFile>

class QAudioSink;

namespace zkq::vormish {

enum SpeakerType { BuiltIn = 1, Headphones = 2 };

// Plays a recording heard on the left, then the right, then both channels through the
// output the operator picks; the operator judges it by ear.
class SpeakerTest : public ITest {
    Q_OBJECT

public:
    enum State {
        NotRunning = 0,
        WaitingForAttention = 1,
        Playback = 2,
        QueryResult = 3,
        PlaybackFailed = 4,
        PlaybackStopped = 5
    };
    Q_ENUM(State)

    static constexpr const char* AudioFile = ":/vormish/resources/audio/SpeakerTestAudio.wav";

    // tickMs scales the output watcher's poll; only tests shorten it.
    SpeakerTest(SpeakerTestFrontend* frontend, SpeakerType type, QMap<QString, QVariant>& settings,
                QObject* parent = nullptr, int tickMs = ITest::TickMs);
    ~SpeakerTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    // Whether the computer has an audio output for that kind of test; every output
    // counts, whatever the kind.
    static bool hasPlaybackDevices(SpeakerType type);

    State state() const { return m_state; }
    QAudioDevice selectedDevice() const { return m_selected; }
    QAudioSink* audioSink() const { return m_sink; }
    bool hasListener() const { return m_listener != nullptr; }
    // What the sink plays: the recording's samples alone.
    QByteArray playbackData() const { return m_samples.data(); }

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onTestEvent(zkq::vormish::SpeakerTestFrontend::TestEvent action);
    void onDevicesUpdated(const QList<QAudioDevice>& devices);
    void onDeviceSelected(const QAudioDevice& device);
    void onAudioStateChanged(QAudio::State newState);

signals:
    void sceneRequested(zkq::vormish::SpeakerTestFrontend::OperatorView scene);
    void devicesUpdated(const QList<QAudioDevice>& devices);

private:
    bool startPlayback();
    void requestPlayback();
    void stopPlayback();
    void stopListener();
    void waitForAttention();

    SpeakerType m_type;
    int m_pollMs;
    State m_state = NotRunning;
    SpeakerTestFrontend* m_frontend;
    QAudioSink* m_sink = nullptr;
    QFile m_file;
    // The samples of the file's data chunk: the part the output plays.
    QBuffer m_samples;
    QAudioDevice m_selected;
    PlaybackDeviceListener* m_listener = nullptr;
};

} // namespace zkq::vormish
