/*
 * Defines the events and views exchanged between the microphone test and its user interface, which
 * implements the slots and answers through operatorAction().
 */
#pragma once

#include <QObject>

namespace zkq::vormish {

// What the microphone test asks of its operator side.
class MicrophoneTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorConfirmsAttention = 1,
        // The test raises this event itself once it finds an input device, and raises
        // RecordingFailed when it finds none.
        PermissionGranted = 2,
        PermissionDenied = 3,
        OperatorSkipsTest = 4,
        RecordingComplete = 5,
        RecordingFailed = 6,
        OperatorRequestsRerecord = 7,
        OperatorChoosesToPass = 8,
        OperatorChoosesToFail = 9
    };
    Q_ENUM(TestEvent)
    // Scoped: two of its names are also events.
    enum class OperatorView {
        Hidden = 0,
        RequestOperatorAttention = 1,
        RecordingOngoing = 2,
        RecordingFailed = 3,
        RecordingPassed = 4
    };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::MicrophoneTestFrontend::TestEvent action);

public slots:
    // Called through a signal for each change of view, Hidden included when the test is put away.
    virtual void show(zkq::vormish::MicrophoneTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void onAudioLevelUpdate(float level) = 0;
};

} // namespace zkq::vormish
