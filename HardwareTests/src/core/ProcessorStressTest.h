#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/ProcessorStressTestFrontend.h"

#include <QList>

namespace zkq::vormish {

class StressCountdown;
class ProcessorStressTestWorker;

// Loads every logical processor for the configured minutes under a countdown; passes
// when the time runs out, unless the operator skips.
class ProcessorStressTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, Running = 1 };
    Q_ENUM(State)

    static constexpr int DefaultMinutes = 20;
    static constexpr int StopWaitMs = 5000;

    ProcessorStressTest(ProcessorStressTestFrontend* frontend, QMap<QString, QVariant>& settings,
                        QObject* parent = nullptr, int tickMs = TickMs);
    ~ProcessorStressTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int durationSeconds() const;
    // The workers of the running test, for the caller's inspection.
    const QList<ProcessorStressTestWorker*>& workers() const { return m_workers; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::ProcessorStressTestFrontend::OperatorView scene);
    void stateChanged(zkq::vormish::ProcessorStressTest::State state);
    void progressUpdate(int timeRemaining);

protected slots:
    void onTestEvent(zkq::vormish::ProcessorStressTestFrontend::TestEvent action);

private slots:
    void onTestCountdown(int remaining);
    void onCountdownExpired();

private:
    void startWorkers();
    void stopWorkerThreads();

    State m_state = NotRunning;
    ProcessorStressTestFrontend* m_frontend;
    StressCountdown* m_countdown;
    QList<ProcessorStressTestWorker*> m_workers;
};

} // namespace zkq::vormish
