/*
 * Declares the microphone test, a state machine driven by events from the operator and from the
 * audio source, which holds the source and the level probe of the current recording.
 */
#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/MicrophoneTestFrontend.h"

#include <QAudio>

class AudioLevelProbe;
// Declared outside the namespace because QAudioSource is a global Qt class; inside, this would
// name a different type.
class QAudioSource;

namespace zkq::vormish {

// Records from the default input while the operator makes sounds and watches the peak
// level; the operator's answer is the result. Nothing is stored.
class MicrophoneTest : public ITest {
    Q_OBJECT

public:
    // A first recording passes through states 1, 2 and 3 in order; from 4 a new try goes back to
    // 2.
    enum State { NotRunning = 0, WaitingForAttention = 1, QueryPermissions = 2, Recording = 3, RecordingFailed = 4 };
    Q_ENUM(State)

    MicrophoneTest(MicrophoneTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~MicrophoneTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    // Null until a recording starts and again after it is released, so check before use.
    QAudioSource* audioSource() const { return m_source; }
    AudioLevelProbe* levelProbe() const { return m_probe; }

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onTestEvent(zkq::vormish::MicrophoneTestFrontend::TestEvent action);
    void onAudioStateChanged(QAudio::State newState);

signals:
    void sceneRequested(zkq::vormish::MicrophoneTestFrontend::OperatorView scene);

private:
    void startRecording();
    void queryPermissions();
    void releaseRecording();
    void requestView(MicrophoneTestFrontend::OperatorView view, State next);

    State m_state = NotRunning;
    MicrophoneTestFrontend* m_frontend;
    QAudioSource* m_source = nullptr;
    AudioLevelProbe* m_probe = nullptr;
};

} // namespace zkq::vormish
