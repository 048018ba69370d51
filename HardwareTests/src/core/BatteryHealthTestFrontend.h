/*
 * Abstract Qt interface that reports operator actions by signal and receives scene changes and
 * aborts through slots a subclass implements.
 */
#pragma once

#include <QObject>

namespace zkq::vormish {

// What the battery health test asks of its operator side.
class BatteryHealthTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent { TestStarted = 0, BatteryInfoGathered = 1, OperatorSkipsTest = 2, TestFailed = 3, TestPassed = 4 };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, GatheringInfo = 1 };
    // Can stay unscoped, as no view name here collides with an event name.
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::BatteryHealthTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::BatteryHealthTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
