/*
 * Drives a playback test, judged by the operator, as a state machine. start launches a device
 * listener thread and raises TestStarted; after that, operator actions, the end of a playback and
 * the loss of the last output reach onTestEvent as events, and it picks the next state and view.
 * requestPlayback leads into startPlayback, which feeds the recording from memory to an audio
 * sink, and stopPlayback undoes that. abort, stopAndHide and the destructor each stop both the
 * sink and the listener.
 */
#include "HardwareTests/src/core/SpeakerTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/WaveFile.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace zkq::vormish {

namespace {

const char* typeName(SpeakerType type)
{
    return type == Headphones ? "Headphones" : "Built-In";
}

} // namespace

// The frontend must not be null, and the test takes it over: the destructor deletes it. The poll
// interval is first turned into whole ticks, PollMs / TickMs, and then scaled by tickMs, so a
// shorter tick shortens the poll in proportion.
SpeakerTest::SpeakerTest(SpeakerTestFrontend* frontend, SpeakerType type, QMap<QString, QVariant>& settings,
                         QObject* parent, int tickMs)
    : ITest(parent)
    , m_type(type)
    , m_pollMs(PlaybackDeviceListener::PollMs / ITest::TickMs * tickMs)
    , m_frontend(frontend)
{
    // Registered so that queued signals, as used between threads, can carry both types.
    qRegisterMetaType<QAudioDevice>();
    qRegisterMetaType<QList<QAudioDevice>>();
    readDefaultAction(settings);
    qCDebug(lcSpeaker) << "Speaker test type:" << typeName(m_type);
    connect(m_frontend, &SpeakerTestFrontend::operatorAction, this, &SpeakerTest::onTestEvent);
    connect(this, &SpeakerTest::sceneRequested, m_frontend, &SpeakerTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &SpeakerTestFrontend::onAbort);
    connect(this, &SpeakerTest::devicesUpdated, m_frontend, &SpeakerTestFrontend::onDevicesUpdated);
    connect(m_frontend, &SpeakerTestFrontend::deviceSelected, this, &SpeakerTest::onDeviceSelected);
}

SpeakerTest::~SpeakerTest()
{
    // The deletion is deferred to the event loop, so the frontend still exists while playback and
    // listener are stopped below.
    m_frontend->deleteLater();
    stopPlayback();
    stopListener();
}

bool SpeakerTest::hasPlaybackDevices(SpeakerType)
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

void SpeakerTest::start(bool force)
{
    resetResults();
    emit started();
    const HardwareFeatures& features = HardwareFeatures::instance();
    if (m_type == BuiltIn) {
        // Checked ahead of the support test, so a forced run on a machine without any output ends
        // as Fail and not with the default result.
        if (force && QMediaDevices::audioOutputs().isEmpty()) {
            addNote(tr("Note"), tr("No built-in audio playback devices detected"));
            finish(Fail);
            return;
        }
        if (!features.supports(HardwareFeatures::AudioOutput)) {
            qCDebug(lcSpeaker) << "Skipping built-in speaker test - Not supported on this device";
            addNote(tr("Note"), tr("Test not supported on this device"));
            finish(defaultResult());
            return;
        }
    } else if (!force && !features.supports(HardwareFeatures::HeadphoneJack)) {
        qCDebug(lcSpeaker) << "Skipping HeadphoneJack test - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    // Created without a parent; its own finished signal schedules its deletion below.
    auto* listener = new PlaybackDeviceListener(m_pollMs);
    m_listener = listener;
    connect(listener, &PlaybackDeviceListener::devicesUpdated, this, &SpeakerTest::onDevicesUpdated);
    // This may be handled late, so the comparison keeps the end of an old listener from clearing
    // the pointer to a newer one.
    connect(listener, &QThread::finished, this, [this, listener] {
        if (m_listener == listener)
            m_listener = nullptr;
    });
    connect(listener, &QThread::finished, listener, &QObject::deleteLater);
    listener->start(QThread::InheritPriority);
    // From NotRunning this leads to waitForAttention; nothing plays before the operator confirms.
    onTestEvent(SpeakerTestFrontend::TestStarted);
}

// Ends the run without calling finish. The state is reset before the signal, so a slot that runs
// directly already sees isRunning() as false.
void SpeakerTest::abort()
{
    stopPlayback();
    stopListener();
    m_state = NotRunning;
    emit aborted();
}

void SpeakerTest::stopAndHide()
{
    stopPlayback();
    stopListener();
    m_state = NotRunning;
    emit sceneRequested(SpeakerTestFrontend::OperatorView::Hidden);
}

// Entered at the start, and again when a playback is wanted but no device is selected. The view
// depends on the outputs present at this moment.
void SpeakerTest::waitForAttention()
{
    m_state = WaitingForAttention;
    emit sceneRequested(QMediaDevices::audioOutputs().isEmpty()
                            ? SpeakerTestFrontend::OperatorView::RequestAttachDevice
                            : SpeakerTestFrontend::OperatorView::RequestOperatorAttention);
}

// An accepted pair of state and event returns from its case; any other pair breaks out to the
// warning at the end and changes nothing. For example, a second PlaybackComplete that arrives in
// QueryResult is only logged, so it can't disturb the question put to the operator.
void SpeakerTest::onTestEvent(SpeakerTestFrontend::TestEvent action)
{
    qCDebug(lcSpeaker) << "Test event" << action << "in state" << m_state;
    // Skipping is accepted in every state, so it is settled before the switch.
    if (action == SpeakerTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == SpeakerTestFrontend::TestStarted) {
            waitForAttention();
            return;
        }
        break;
    case WaitingForAttention:
        if (action == SpeakerTestFrontend::OperatorConfirmsAttention) {
            requestPlayback();
            return;
        }
        if (action == SpeakerTestFrontend::NoDevicesFound) {
            stopPlayback();
            waitForAttention();
            return;
        }
        break;
    case Playback:
        switch (action) {
        case SpeakerTestFrontend::OperatorRequestsStopPlaying:
            // stopPlayback disconnects the sink before stopping it, so onAudioStateChanged won't
            // record this end; it has to be done here.
            recordEndTime();
            stopPlayback();
            m_state = PlaybackStopped;
            emit sceneRequested(SpeakerTestFrontend::OperatorView::PlaybackStoppedByOperator);
            return;
        case SpeakerTestFrontend::PlaybackComplete:
            m_state = QueryResult;
            emit sceneRequested(SpeakerTestFrontend::OperatorView::ConfirmResult);
            return;
        case SpeakerTestFrontend::PlaybackFailed:
            recordEndTime();
            m_state = PlaybackFailed;
            emit sceneRequested(SpeakerTestFrontend::OperatorView::PlaybackFailed);
            return;
        case SpeakerTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        // Losing the last output counts as a failed playback, not as a failed test: the operator
        // may still ask for a replay.
        case SpeakerTestFrontend::NoDevicesFound:
            stopPlayback();
            m_state = PlaybackFailed;
            emit sceneRequested(SpeakerTestFrontend::OperatorView::PlaybackFailed);
            return;
        default:
            break;
        }
        break;
    case QueryResult:
    case PlaybackStopped:
        switch (action) {
        case SpeakerTestFrontend::OperatorRequestsReplay:
            requestPlayback();
            return;
        case SpeakerTestFrontend::OperatorChoosesToPass:
            finish(Pass);
            return;
        case SpeakerTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    // There is no way to pass from here: after a failed playback the operator can replay, fail or
    // skip.
    case PlaybackFailed:
        switch (action) {
        case SpeakerTestFrontend::OperatorRequestsReplay:
            requestPlayback();
            return;
        case SpeakerTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    }
    qCWarning(lcSpeaker) << "Invalid action in state " << m_state << "action" << action;
}

void SpeakerTest::requestPlayback()
{
    // The selection may have been cleared since the last playback, as onDevicesUpdated does when
    // no output is left. The operator then returns to the attention view instead of seeing a
    // failure.
    if (m_selected.isNull()) {
        waitForAttention();
        return;
    }
    if (startPlayback()) {
        m_state = Playback;
        emit sceneRequested(SpeakerTestFrontend::OperatorView::PlaybackOngoing);
    } else {
        m_state = PlaybackFailed;
        emit sceneRequested(SpeakerTestFrontend::OperatorView::PlaybackFailed);
    }
}

// Returns true once the sink has been told to start; later errors arrive through
// onAudioStateChanged. The sink gets bare samples, so this fixed format has to match the
// recording: 44100 frames * 2 channels * 2 bytes = 176400 bytes per second.
bool SpeakerTest::startPlayback()
{
    if (m_selected.isNull()) {
        qCWarning(lcSpeaker) << "Could not locate audio device for playback";
        return false;
    }
    qCDebug(lcSpeaker) << "Playback device:" << m_selected.id() << m_selected.description();
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleFormat(QAudioFormat::Int16);

    // Must come before the file and buffer are set up again: QBuffer ignores setData while it is
    // open, and an open file can't be opened a second time.
    stopPlayback();
    m_file.setFileName(QString::fromLatin1(AudioFile));
    if (!m_file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSpeaker) << "Could not open audio file";
        return false;
    }
    const auto data = WaveFile::findDataChunk(m_file);
    if (!data || !m_file.seek(data->offset)) {
        qCWarning(lcSpeaker) << "Audio file holds no samples";
        m_file.close();
        return false;
    }
    m_samples.setData(m_file.read(data->size));

    m_sink = new QAudioSink(m_selected, format);
    // On this failure m_sink stays set, and the next stopPlayback frees it.
    if (m_sink->isNull()) {
        qCWarning(lcSpeaker) << "Could not create QAudioSink instance";
        return false;
    }
    connect(m_sink, &QAudioSink::stateChanged, this, &SpeakerTest::onAudioStateChanged);
    // The size has to be set before start. Room for the whole recording is requested, though the
    // audio backend may settle on another size.
    m_sink->setBufferSize(m_samples.size());
    // The sink pulls from m_samples while it plays, so the buffer must be open before start and
    // stay unchanged until stopPlayback.
    m_samples.open(QIODevice::ReadOnly);
    m_sink->start(&m_samples);
    // Without this a replay would keep the end time of the playback before it.
    setDetail(TestDetailKeys::EndTime, QString());
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    return true;
}

// May be called with nothing playing: the sink step is skipped, and closing a closed device does
// nothing. The sink is deleted later, not at once, so a call made from within one of its signals
// doesn't destroy it under its own feet.
void SpeakerTest::stopPlayback()
{
    if (m_sink) {
        // Its stop is ours, not the end of a playback the operator waits for.
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    m_samples.close();
    m_file.close();
}

// Blocks until the thread has ended. The disconnect drops only the connections to this test; the
// listener's connection to its own deleteLater stays, so the object is still freed.
void SpeakerTest::stopListener()
{
    if (!m_listener)
        return;
    m_listener->requestInterruption();
    m_listener->wait();
    // Forgotten now: its queued end may never reach a test that is going away.
    m_listener->disconnect(this);
    m_listener = nullptr;
}

// Idle means the sink has run out of samples, so it counts as the normal end, and an underrun
// there is only logged. Stopped counts as the end too, unless the sink holds an error. Other
// states are ignored.
void SpeakerTest::onAudioStateChanged(QAudio::State newState)
{
    SpeakerTestFrontend::TestEvent event;
    if (newState == QAudio::StoppedState) {
        event = SpeakerTestFrontend::PlaybackComplete;
        if (m_sink && m_sink->error() != QAudio::NoError) {
            qCWarning(lcSpeaker) << "Audio stopped due to error" << m_sink->error();
            event = SpeakerTestFrontend::PlaybackFailed;
        }
    } else if (newState == QAudio::IdleState) {
        event = SpeakerTestFrontend::PlaybackComplete;
        if (m_sink && m_sink->error() == QAudio::UnderrunError)
            qCWarning(lcSpeaker) << "Audio buffer underflow during speaker test" << m_file.size()
                                 << m_sink->bufferSize();
    } else {
        return;
    }
    recordEndTime();
    onTestEvent(event);
}

void SpeakerTest::onDevicesUpdated(const QList<QAudioDevice>& devices)
{
    qCDebug(lcSpeaker) << "Audio output devices updated";
    for (const QAudioDevice& device : devices)
        qCDebug(lcSpeaker) << "Device found:" << device.description();
    emit devicesUpdated(devices);
    if (devices.isEmpty()) {
        // Cleared before the event is raised, so a later replay finds no device and goes back to
        // the attention view.
        m_selected = QAudioDevice();
        onTestEvent(SpeakerTestFrontend::NoDevicesFound);
    }
}

// The choice is only remembered: a playback already running stays on its device, and the next
// startPlayback uses the new one.
void SpeakerTest::onDeviceSelected(const QAudioDevice& device)
{
    m_selected = device;
}

} // namespace zkq::vormish
