/*
 * Abstract Qt interface between a test engine and its operator view: events leave through one
 * signal, while scenes, progress and aborts arrive through pure virtual slots a subclass must
 * implement.
 */
#pragma once

#include <QObject>

namespace zkq::vormish {

// What the battery discharge test asks of its operator side.
class BatteryDischargeTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorSkipsTest = 1,
        BatteryInfoGathered = 2,
        RequestAttachPower = 3,
        OperatorAttachesPower = 4,
        RequestRemovePower = 5,
        OperatorRemovesPower = 6,
        RequestContinuedCharge = 7,
        OperatorConfirmsContinuedCharge = 8,
        ChargingFinished = 9,
        DischargeFinished = 10,
        OperatorChoosesToFail = 11
    };
    // Registers the enum with Qt's meta-object system, so debug output prints value names instead
    // of bare numbers.
    Q_ENUM(TestEvent)
    // Scoped: three views share their names with events.
    enum class OperatorView {
        Hidden = 0,
        GatheringBatteryInfo = 1,
        RequestAttachPower = 2,
        Charging = 3,
        RequestContinuedCharge = 4,
        RequestRemovePower = 5,
        Dishcharging = 6
    };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    // The argument type is spelled out in full because moc records it as text, and string-based
    // connections match on that text.
    void operatorAction(zkq::vormish::BatteryDischargeTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::BatteryDischargeTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void onProgressUpdate(int timeRemaining, int chargeRemaining) = 0;
};

} // namespace zkq::vormish
