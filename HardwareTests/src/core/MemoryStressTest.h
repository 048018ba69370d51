#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/MemoryStressTestFrontend.h"

namespace zkq::vormish {

class StressCountdown;
class MemoryStressTestWorker;

// Fills and checks nearly all free memory for the configured minutes; fails on bad data
// or memory it cannot take, passes when the time runs out, unless the operator skips.
class MemoryStressTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, Running = 1 };
    Q_ENUM(State)

    static constexpr int DefaultMinutes = 20;

    MemoryStressTest(MemoryStressTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr,
                     int tickMs = TickMs);
    ~MemoryStressTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int durationSeconds() const;
    bool hasWorker() const { return m_worker != nullptr; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::MemoryStressTestFrontend::OperatorView scene);
    void stateChanged(zkq::vormish::MemoryStressTest::State state);
    void progressUpdate(int timeRemaining);

protected slots:
    void onTestEvent(zkq::vormish::MemoryStressTestFrontend::TestEvent action);

private slots:
    void onTestCountdown(int remaining);
    void onCountdownExpired();
    void onFinished(bool success, const QString& notes);

private:
    void startWorker();
    void stopWorker();

    State m_state = NotRunning;
    MemoryStressTestFrontend* m_frontend;
    StressCountdown* m_countdown;
    MemoryStressTestWorker* m_worker = nullptr;
};

} // namespace zkq::vormish
