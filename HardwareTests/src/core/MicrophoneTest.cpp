/*
 * Leads the operator through a microphone check: attention, a look for input devices, then a live
 * recording whose level the front end shows. Operator actions and the test's own findings all
 * enter onTestEvent(), which moves m_state, requests views and calls finish(). Audio flows from
 * m_source into m_probe, and the level goes from there straight to the front end. Several steps
 * report back by calling onTestEvent() from within itself, so the state has to be set before such
 * a step is taken.
 */
#include "HardwareTests/src/core/MicrophoneTest.h"

#include "HardwareTests/src/core/AudioLevelProbe.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace zkq::vormish {

MicrophoneTest::MicrophoneTest(MicrophoneTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    readDefaultAction(settings);
    connect(m_frontend, &MicrophoneTestFrontend::operatorAction, this, &MicrophoneTest::onTestEvent);
    connect(this, &MicrophoneTest::sceneRequested, m_frontend, &MicrophoneTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &MicrophoneTestFrontend::onAbort);
}

MicrophoneTest::~MicrophoneTest()
{
    releaseRecording();
    m_frontend->deleteLater();
}

void MicrophoneTest::start(bool force)
{
    resetResults();
    emit started();
    // A forced start skips the hardware check. Otherwise an unsupported device ends with the
    // default result and a note, after started() has already gone out.
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::AudioInput)) {
        qCDebug(lcMicrophone) << "Skipping microphone test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(MicrophoneTestFrontend::TestStarted);
}

void MicrophoneTest::abort()
{
    releaseRecording();
    m_state = NotRunning;
    emit aborted();
}

void MicrophoneTest::stopAndHide()
{
    releaseRecording();
    m_state = NotRunning;
    emit sceneRequested(MicrophoneTestFrontend::OperatorView::Hidden);
}

void MicrophoneTest::requestView(MicrophoneTestFrontend::OperatorView view, State next)
{
    // The state changes before the signal, so a front end that answers from inside show() is
    // judged against the new state.
    m_state = next;
    emit sceneRequested(view);
}

void MicrophoneTest::onTestEvent(MicrophoneTestFrontend::TestEvent action)
{
    qCDebug(lcMicrophone) << "Test event" << action << "in state" << m_state;
    // Handled ahead of the state switch, so a skip is accepted at whatever step the test has
    // reached.
    if (action == MicrophoneTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == MicrophoneTestFrontend::TestStarted) {
            requestView(MicrophoneTestFrontend::OperatorView::RequestOperatorAttention, WaitingForAttention);
            return;
        }
        break;
    case WaitingForAttention:
        if (action == MicrophoneTestFrontend::OperatorConfirmsAttention) {
            requestView(MicrophoneTestFrontend::OperatorView::RecordingOngoing, QueryPermissions);
            // Answers before it returns, by calling onTestEvent() again; m_state is already
            // QueryPermissions by then.
            queryPermissions();
            return;
        }
        break;
    case QueryPermissions:
        switch (action) {
        case MicrophoneTestFrontend::PermissionGranted:
            // Set first: a recording that cannot start reports into this state.
            m_state = Recording;
            startRecording();
            return;
        case MicrophoneTestFrontend::PermissionDenied:
            addNote(tr("Note"), tr("Microphone permissions were denied."));
            finish(Skipped);
            return;
        // With no input device at all the test fails outright; a failure in the Recording state
        // instead offers the operator another try.
        case MicrophoneTestFrontend::RecordingFailed:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    case Recording:
        switch (action) {
        case MicrophoneTestFrontend::RecordingFailed:
            requestView(MicrophoneTestFrontend::OperatorView::RecordingFailed, RecordingFailed);
            return;
        case MicrophoneTestFrontend::OperatorChoosesToPass:
            finish(Pass);
            return;
        case MicrophoneTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    case RecordingFailed:
        switch (action) {
        case MicrophoneTestFrontend::OperatorRequestsRerecord:
            // A new try goes through the device check again, so if the last input has been
            // unplugged meanwhile the test now fails.
            requestView(MicrophoneTestFrontend::OperatorView::RecordingOngoing, QueryPermissions);
            queryPermissions();
            return;
        case MicrophoneTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    }
    qCWarning(lcMicrophone) << "Invalid action in state " << m_state << ", action " << action;
}

void MicrophoneTest::queryPermissions()
{
    if (QMediaDevices::audioInputs().isEmpty()) {
        addNote(tr("Error"), tr("No audio input devices were detected"));
        onTestEvent(MicrophoneTestFrontend::RecordingFailed);
        return;
    }
    onTestEvent(MicrophoneTestFrontend::PermissionGranted);
}

void MicrophoneTest::startRecording()
{
    QAudioFormat format;
    // Mono at 8000 samples a second of 2 bytes each gives 16000 bytes a second, plenty for showing
    // a level.
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        qCWarning(lcMicrophone) << "No default audio input device could be found. Cannot proceed with microphone test";
        onTestEvent(MicrophoneTestFrontend::RecordingFailed);
        return;
    }
    if (!device.isFormatSupported(format)) {
        // The format is replaced before the probe is built, because the probe has to read samples
        // in the format the source really delivers.
        format = device.preferredFormat();
        qCWarning(lcMicrophone) << "Audio format is not supported by device" << device.description()
                                << "using preferred format instead:" << format.sampleFormat();
    }
    qCDebug(lcMicrophone) << "Recording from" << device.description() << "in" << format;
    m_probe = new AudioLevelProbe(format, this);
    connect(m_probe, &AudioLevelProbe::audioLevelUpdate, m_frontend, &MicrophoneTestFrontend::onAudioLevelUpdate);
    m_source = new QAudioSource(device, format, this);
    // Connected, and m_source assigned, before start(), so an error raised while the device opens
    // is not missed.
    connect(m_source, &QAudioSource::stateChanged, this, &MicrophoneTest::onAudioStateChanged);
    m_source->start(m_probe);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    // Clears the end time that an earlier failed recording may have left, so that a new try does
    // not carry it.
    setDetail(TestDetailKeys::EndTime, QString());
}

void MicrophoneTest::onAudioStateChanged(QAudio::State newState)
{
    // Ignores changes other than a stop, and a stop without an error, such as the one
    // releaseRecording() normally causes.
    if (newState != QAudio::StoppedState || !m_source || m_source->error() == QAudio::NoError)
        return;
    qCWarning(lcMicrophone) << "Recording stopped with error" << m_source->error();
    recordEndTime();
    onTestEvent(MicrophoneTestFrontend::RecordingFailed);
}

void MicrophoneTest::releaseRecording()
{
    if (m_source) {
        // Stopped before the probe is let go, since the source writes into it. Both use
        // deleteLater() because this may run inside one of their own signals.
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    }
    if (m_probe) {
        m_probe->deleteLater();
        m_probe = nullptr;
    }
}

} // namespace zkq::vormish
