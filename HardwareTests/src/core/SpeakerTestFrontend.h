#pragma once

#include <QAudioDevice>
#include <QList>
#include <QObject>

namespace zkq::vormish {

// What the speaker test asks of its operator side, and the output the operator picks.
class SpeakerTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorConfirmsAttention = 1,
        OperatorSkipsTest = 2,
        OperatorRequestsStopPlaying = 3,
        PlaybackComplete = 4,
        PlaybackFailed = 5,
        OperatorRequestsReplay = 6,
        OperatorChoosesToPass = 7,
        OperatorChoosesToFail = 8,
        NoDevicesFound = 9
    };
    Q_ENUM(TestEvent)
    // Scoped: two of its names are also events.
    enum class OperatorView {
        Hidden = 0,
        RequestAttachDevice = 1,
        RequestOperatorAttention = 2,
        PlaybackOngoing = 3,
        PlaybackFailed = 4,
        PlaybackStoppedByOperator = 5,
        ConfirmResult = 6
    };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::SpeakerTestFrontend::TestEvent action);
    void deviceSelected(const QAudioDevice& device);

public slots:
    virtual void show(zkq::vormish::SpeakerTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void onDevicesUpdated(const QList<QAudioDevice>& devices) = 0;
};

} // namespace zkq::vormish
