#pragma once

#include "HardwareTests/src/core/BatteryDischargeTestFrontend.h"
#include "HardwareTests/src/core/ITest.h"

#include <QList>

#include <string>
#include <vector>

class QTimer;

namespace Common::Hardware {
class BatteryDiscoveryWorker;
class BatteryUpdateWorker;
} // namespace Common::Hardware

namespace zkq::vormish {

class ProcessorStressTestWorker;

// Measures the charge the batteries lose on battery power under a processor load for
// the set time, after charging them to half when they hold less.
class BatteryDischargeTest : public ITest {
    Q_OBJECT

public:
    enum State {
        NotRunning = 0,
        GatheringBatteryInfo = 1,
        Charging = 2,
        GatheringPowerState = 3,
        WaitingForConfirmation = 4,
        Discharging = 5
    };
    Q_ENUM(State)

    struct BatteryEntry {
        std::string serial;
        int status = 0;
        qint64 startingCharge = 0;
        qint64 currentCharge = 0;
        bool onExternalPower = false;
    };

    static constexpr int DefaultChargeMinutes = 15;
    static constexpr int DefaultDischargeMinutes = 10;
    static constexpr int DefaultAllowedDrop = 10;
    static constexpr int MinimumStartCharge = 50;
    static constexpr int MinimumEndCharge = 10;
    static constexpr int ChargeUpdateMs = 15000;
    static constexpr int DischargeUpdateMs = 5000;
    static constexpr int WorkerStopMs = 5000;

    // tickMs is the countdown's period; the battery update intervals shrink with it.
    BatteryDischargeTest(BatteryDischargeTestFrontend* frontend, QMap<QString, QVariant>& settings,
                         QObject* parent = nullptr, int tickMs = ITest::TickMs);
    ~BatteryDischargeTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int chargeSeconds() const { return m_chargeSeconds; }
    int dischargeSeconds() const { return m_dischargeSeconds; }
    int allowedDrop() const { return m_allowedDrop; }
    int loadThreadCount() const { return int(m_loadThreads.size()); }
    // The processor load's thread count for that many logical processors.
    static int loadThreadsFor(int logicalProcessors);
    // The measurement's summary note from the elapsed "hh:mm:ss", the two average
    // charges and the allowed drop.
    static QString dischargeSummary(const QString& elapsed, int starting, int ending, int allowed);

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::BatteryDischargeTestFrontend::OperatorView scene);
    void progressUpdate(int timeRemaining, int chargeRemaining);

protected slots:
    void onTestEvent(zkq::vormish::BatteryDischargeTestFrontend::TestEvent action);
    void onCountdown();
    void onBatteryInfoUpdated();

private:
    void gatherBatteryInfo();
    void onBatteriesDiscovered(const std::vector<std::string>& serials);
    void startSingleShotUpdate();
    void startCountdown(int updateIntervalMs, int seconds);
    void startDischarge();
    bool evaluateDischarge();
    bool isOnExternalPower() const;
    void stopWorkerThreads();
    void powerDecision();

    State m_state = NotRunning;
    BatteryDischargeTestFrontend* m_frontend;
    QTimer* m_countdown;
    int m_tickMs;
    bool m_needsCharge = false;
    int m_averageCharge = 0;
    int m_remaining = 0;
    int m_chargeSeconds;
    int m_dischargeSeconds;
    int m_allowedDrop;
    QList<BatteryEntry> m_entries;
    Common::Hardware::BatteryDiscoveryWorker* m_discoveryWorker = nullptr;
    Common::Hardware::BatteryUpdateWorker* m_singleShotWorker = nullptr;
    Common::Hardware::BatteryUpdateWorker* m_updateWorker = nullptr;
    QList<ProcessorStressTestWorker*> m_loadThreads;
};

} // namespace zkq::vormish
