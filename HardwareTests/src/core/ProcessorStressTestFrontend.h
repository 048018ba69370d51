/*
 * Declares the two-way contract between the processor stress test and its operator side:
 * operatorAction carries events out, and the pure virtual slots, which a concrete subclass must
 * implement, bring view changes, aborts and progress in.
 */
#pragma once

#include <QObject>

namespace zkq::vormish {

// What the processor stress test asks of its operator side.
class ProcessorStressTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent { TestStarted = 0, OperatorSkipsTest = 1, StressTestPassed = 2 };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, TestRunning = 1 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::ProcessorStressTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::ProcessorStressTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void onProgressUpdate(int timeRemaining) = 0;
};

} // namespace zkq::vormish
