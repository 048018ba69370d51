/*
 * Declares the battery wear test, a state machine driven by frontend events that judges capacity
 * figures gathered by a background worker.
 */
#pragma once

#include "HardwareTests/src/core/BatteryHealthTestFrontend.h"
#include "HardwareTests/src/core/ITest.h"

namespace Common::Hardware {
class BatteryDiscoveryWorker;
}

namespace zkq::vormish {

// Judges battery wear: every battery's full-charge capacity against its design
// capacity, in percent, must reach the configured minimum.
class BatteryHealthTest : public ITest {
    Q_OBJECT

public:
    // The normal path runs in numeric order; any state but NotRunning makes isRunning() true.
    enum State { NotRunning = 0, GatheringBatteryInfo = 1, EvaluatingHealth = 2 };
    Q_ENUM(State)

    static constexpr int DefaultMinimum = 85;

    BatteryHealthTest(BatteryHealthTestFrontend* frontend, QMap<QString, QVariant>& settings,
                      QObject* parent = nullptr);
    ~BatteryHealthTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    // Hides the view without emitting aborted, unlike abort().
    void stopAndHide() override;

    State state() const { return m_state; }
    int minimum() const { return m_minimum; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::BatteryHealthTestFrontend::OperatorView scene);

protected slots:
    // Takes both operator actions and the test's own steps; an event that does not fit m_state is
    // logged and ignored.
    void onTestEvent(zkq::vormish::BatteryHealthTestFrontend::TestEvent action);

private:
    void startDiscovery();
    void evaluateHealth();
    void waitForDiscovery();

    State m_state = NotRunning;
    BatteryHealthTestFrontend* m_frontend;
    // Null until a discovery is needed and again once its finish is handled. The worker deletes
    // itself.
    Common::Hardware::BatteryDiscoveryWorker* m_discoveryWorker = nullptr;
    int m_minimum;
};

} // namespace zkq::vormish
