/*
 * Runs a battery discharge test as a state machine: gather battery data, have power attached or
 * removed, charge if needed, then discharge under processor load and judge the drop. Frontend
 * actions, worker results and the countdown all feed onTestEvent, which changes m_state and asks
 * the frontend for the next scene. Worker threads refresh the hardware data, and
 * onBatteryInfoUpdated copies it into m_entries, m_averageCharge and m_needsCharge, on which the
 * decisions rest. A phase ends through onCountdown, which stops all workers before it raises the
 * event for the next step.
 */
#include "HardwareTests/src/core/BatteryDischargeTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/ProcessorStressTestWorker.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Hardware/BatteryDiscoveryWorker.h"
#include "common/Hardware/BatteryUpdateWorker.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/SleepManager.h"

#include <QTimer>

namespace zkq::vormish {

using BatteryDischargeView = BatteryDischargeTestFrontend::OperatorView;
using Common::Hardware::BatteryDiscoveryWorker;
using Common::Hardware::BatteryUpdateWorker;
using Common::Hardware::HardwareInfo;

namespace {

// The record's status code for charging or on external power.
constexpr int StatusCharging = 1;

} // namespace

BatteryDischargeTest::BatteryDischargeTest(BatteryDischargeTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                           QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_countdown(new QTimer(this))
    , m_tickMs(tickMs)
    , m_chargeSeconds(durationSeconds(settings.value(TestSettingKeys::BatteryChargeDuration), DefaultChargeMinutes))
    , m_dischargeSeconds(
          durationSeconds(settings.value(TestSettingKeys::BatteryDischargeDuration), DefaultDischargeMinutes))
    , m_allowedDrop(settings.value(TestSettingKeys::BatteryDischargeAllowed, DefaultAllowedDrop).toInt())
{
    // A setting that is not a number converts to 0 and so also gets the default, as does a
    // negative one.
    if (m_allowedDrop < 1)
        m_allowedDrop = DefaultAllowedDrop;
    connect(m_frontend, &BatteryDischargeTestFrontend::operatorAction, this, &BatteryDischargeTest::onTestEvent);
    connect(this, &BatteryDischargeTest::sceneRequested, m_frontend, &BatteryDischargeTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &BatteryDischargeTestFrontend::onAbort);
    connect(this, &BatteryDischargeTest::progressUpdate, m_frontend, &BatteryDischargeTestFrontend::onProgressUpdate);
    readDefaultAction(settings);
    qCDebug(lcBatteryDischarge) << "Run with" << m_chargeSeconds << m_dischargeSeconds << m_allowedDrop;
    // One tick takes one second off the countdown, whatever m_tickMs is, so a small value shortens
    // a run without changing its logic.
    m_countdown->setInterval(m_tickMs);
    connect(m_countdown, &QTimer::timeout, this, &BatteryDischargeTest::onCountdown);
}

BatteryDischargeTest::~BatteryDischargeTest()
{
    // The workers' signals and the load list refer to this object, so the threads are asked to
    // stop and waited for before it goes.
    stopWorkerThreads();
    // The test disposes of the frontend it was given; deleteLater leaves that to the event loop,
    // after any call still running in it.
    m_frontend->deleteLater();
}

// About two thirds of the processors, with at least one thread. The division comes first and drops
// the remainder: 8 gives 2 * 2 = 4, 12 gives 8, 3 gives 2, and 2 or fewer give 1.
int BatteryDischargeTest::loadThreadsFor(int logicalProcessors)
{
    return logicalProcessors <= 2 ? 1 : logicalProcessors / 3 * 2;
}

void BatteryDischargeTest::start(bool force)
{
    resetResults();
    // Emitted ahead of the support check, so a run that ends at once as unsupported has also been
    // announced. force bypasses that check.
    emit started();
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::Battery)) {
        qCDebug(lcBatteryDischarge) << "Skipping battery discharge test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    // Gathering appends to the list, so entries from an earlier run would otherwise be counted
    // again in the averages.
    m_entries.clear();
    // Without the empty times of the reset, a run that ends before any countdown gets its
    // start from its end.
    clearDetails();
    // Present but empty from the start; evaluateDischarge fills them in, so a run that ends
    // earlier leaves them blank.
    setDetail(TestDetailKeys::StartingCharge, QString());
    setDetail(TestDetailKeys::EndingCharge, QString());
    setDetail(TestDetailKeys::Threshold, QString::number(m_allowedDrop));
    setDetail(TestDetailKeys::Duration, QString::number(m_dischargeSeconds));
    onTestEvent(BatteryDischargeTestFrontend::TestStarted);
}

void BatteryDischargeTest::abort()
{
    // Threads and countdown stop before the state is reset, so no further tick arrives in a state
    // that has no countdown. Unlike a skip or a failure, an abort does not go through finish.
    stopWorkerThreads();
    m_state = NotRunning;
    emit aborted();
}

void BatteryDischargeTest::stopAndHide()
{
    stopWorkerThreads();
    m_state = NotRunning;
    emit sceneRequested(BatteryDischargeView::Hidden);
}

// The single place where events are matched with states. A pair that is handled returns; one that
// is not breaks out of the switch, is logged at the end and changes nothing. A skip is accepted in
// every state, so it is handled before the switch.
void BatteryDischargeTest::onTestEvent(BatteryDischargeTestFrontend::TestEvent action)
{
    qCDebug(lcBatteryDischarge) << "Test event" << action << "in state" << m_state;
    if (action == BatteryDischargeTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == BatteryDischargeTestFrontend::TestStarted) {
            emit sceneRequested(BatteryDischargeView::GatheringBatteryInfo);
            // Must be set before gathering: with batteries already known, gatherBatteryInfo raises
            // BatteryInfoGathered within this call, and NotRunning would reject it.
            m_state = GatheringBatteryInfo;
            gatherBatteryInfo();
            return;
        }
        break;
    case GatheringBatteryInfo:
        if (action == BatteryDischargeTestFrontend::BatteryInfoGathered) {
            emit sceneRequested(m_needsCharge ? BatteryDischargeView::RequestAttachPower
                                              : BatteryDischargeView::RequestRemovePower);
            m_state = WaitingForConfirmation;
            return;
        }
        if (action == BatteryDischargeTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case Charging:
        if (action == BatteryDischargeTestFrontend::RequestContinuedCharge) {
            emit sceneRequested(BatteryDischargeView::RequestContinuedCharge);
            m_state = WaitingForConfirmation;
            return;
        }
        if (action == BatteryDischargeTestFrontend::ChargingFinished) {
            emit sceneRequested(BatteryDischargeView::RequestRemovePower);
            m_state = WaitingForConfirmation;
            return;
        }
        break;
    case GatheringPowerState:
        if (action == BatteryDischargeTestFrontend::BatteryInfoGathered) {
            powerDecision();
            return;
        }
        if (action == BatteryDischargeTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case WaitingForConfirmation:
        switch (action) {
        case BatteryDischargeTestFrontend::OperatorAttachesPower:
        case BatteryDischargeTestFrontend::OperatorRemovesPower:
            // The operator's word is not enough: a fresh reading is taken, and powerDecision goes
            // by what the hardware reports.
            startSingleShotUpdate();
            emit sceneRequested(BatteryDischargeView::GatheringBatteryInfo);
            m_state = GatheringPowerState;
            return;
        case BatteryDischargeTestFrontend::OperatorConfirmsContinuedCharge:
            emit sceneRequested(BatteryDischargeView::Charging);
            m_state = Charging;
            // Continues with another full charge period, without a new power reading first.
            startCountdown(ChargeUpdateMs, m_chargeSeconds);
            return;
        case BatteryDischargeTestFrontend::OperatorChoosesToFail:
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    case Discharging:
        if (action == BatteryDischargeTestFrontend::DischargeFinished) {
            finish(evaluateDischarge() ? Pass : Fail);
            return;
        }
        break;
    }
    qCWarning(lcBatteryDischarge) << "Invalid action in state " << m_state << "action" << action;
}

// Combines the need for charge with the measured power state. Charging needs both, discharging
// needs neither, and in the two mixed cases the operator is asked again, so the test loops until
// the cable matches the phase.
void BatteryDischargeTest::powerDecision()
{
    const bool onPower = isOnExternalPower();
    if (m_needsCharge && onPower) {
        emit sceneRequested(BatteryDischargeView::Charging);
        m_state = Charging;
        startCountdown(ChargeUpdateMs, m_chargeSeconds);
    } else if (m_needsCharge) {
        emit sceneRequested(BatteryDischargeView::RequestAttachPower);
        m_state = WaitingForConfirmation;
    } else if (onPower) {
        emit sceneRequested(BatteryDischargeView::RequestRemovePower);
        m_state = WaitingForConfirmation;
    } else {
        emit sceneRequested(BatteryDischargeView::Dishcharging);
        m_state = Discharging;
        startDischarge();
    }
}

// Batteries already in the hardware information are used at once and the event follows within the
// call. Otherwise a discovery thread looks for them, and the event comes when that thread
// finishes.
void BatteryDischargeTest::gatherBatteryInfo()
{
    const auto batteries = HardwareInfo::Instance().GetHardware().Batteries;
    if (!batteries.empty()) {
        for (const auto& battery : batteries)
            m_entries.append(BatteryEntry { battery.Serial });
        onBatteryInfoUpdated();
        onTestEvent(BatteryDischargeTestFrontend::BatteryInfoGathered);
        return;
    }
    auto* worker = new BatteryDiscoveryWorker;
    m_discoveryWorker = worker;
    connect(worker, &BatteryDiscoveryWorker::discoveryFinished, this, &BatteryDischargeTest::onBatteriesDiscovered);
    // Deleted on its own context, so that an engine destroyed first does not leak it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, worker] {
        // Clears the pointer just when it still refers to this worker, as a later run may have
        // stored a newer one.
        if (m_discoveryWorker == worker)
            m_discoveryWorker = nullptr;
        onTestEvent(BatteryDischargeTestFrontend::BatteryInfoGathered);
    });
    worker->start();
}

void BatteryDischargeTest::onBatteriesDiscovered(const std::vector<std::string>& serials)
{
    for (const std::string& serial : serials)
        m_entries.append(BatteryEntry { serial });
    onBatteryInfoUpdated();
}

// Shared by the first gathering, the single-shot check and the periodic updates. It refreshes each
// entry from the hardware information by serial; what follows from the new average depends on the
// state.
void BatteryDischargeTest::onBatteryInfoUpdated()
{
    m_averageCharge = 0;
    int sum = 0;
    for (BatteryEntry& entry : m_entries) {
        const auto battery = HardwareInfo::Instance().FindBattery(entry.serial);
        entry.currentCharge = qint64(battery.Capacity);
        entry.status = battery.State;
        entry.onExternalPower = battery.ChargerConnected;
        sum += int(entry.currentCharge);
    }
    // Ends the run as a failure and also keeps the division below from dividing by zero.
    if (m_entries.isEmpty()) {
        addNote(tr("Error"), tr("No battery detected"));
        onTestEvent(BatteryDischargeTestFrontend::OperatorChoosesToFail);
        return;
    }
    // Whole percent, rounded down: 81 and 80 give 161 / 2 = 80.
    m_averageCharge = sum / int(m_entries.size());
    // The falling charge of a discharge must not turn m_needsCharge back on; onCountdown checks
    // the average itself in that state.
    if (m_state == Discharging)
        return;
    m_needsCharge = m_averageCharge < MinimumStartCharge;
    // In this state the machine is waiting for exactly this reading. While charging no event is
    // raised, because onCountdown looks at m_needsCharge on each tick.
    if (m_state == GatheringPowerState)
        onTestEvent(BatteryDischargeTestFrontend::BatteryInfoGathered);
}

// One battery is enough, and either sign counts: a connected charger or a status of charging.
bool BatteryDischargeTest::isOnExternalPower() const
{
    for (const BatteryEntry& entry : m_entries)
        if (entry.onExternalPower || entry.status == StatusCharging)
            return true;
    return false;
}

void BatteryDischargeTest::startSingleShotUpdate()
{
    auto* worker = new BatteryUpdateWorker(0);
    worker->SetOneShot(true);
    m_singleShotWorker = worker;
    connect(worker, &BatteryUpdateWorker::batteryInfoUpdated, this, &BatteryDischargeTest::onBatteryInfoUpdated);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, worker] {
        // Cuts this worker off from the test once its thread has ended, so it delivers no more
        // updates; the worker deletes itself through the connection above.
        disconnect(worker, &BatteryUpdateWorker::batteryInfoUpdated, this, nullptr);
        if (m_singleShotWorker == worker)
            m_singleShotWorker = nullptr;
    });
    worker->start();
}

void BatteryDischargeTest::startCountdown(int updateIntervalMs, int seconds)
{
    // Ends the previous phase's workers and countdown, so that two update workers do not run side
    // by side. It also stops load threads, which is why startDischarge creates those after this
    // call.
    stopWorkerThreads();
    // Scaled with the tick, so that a test's shortened countdown sees its updates.
    auto* worker = new BatteryUpdateWorker(int(qint64(updateIntervalMs) * m_tickMs / ITest::TickMs));
    m_updateWorker = worker;
    connect(worker, &BatteryUpdateWorker::batteryInfoUpdated, this, &BatteryDischargeTest::onBatteryInfoUpdated);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, worker] {
        disconnect(worker, &BatteryUpdateWorker::batteryInfoUpdated, this, nullptr);
        if (m_updateWorker == worker)
            m_updateWorker = nullptr;
    });
    worker->start();
    m_remaining = seconds;
    m_countdown->start();
    // Each countdown sets this again, so after a charging phase the discharge replaces the start
    // time and the charging is not counted.
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    Common::Utils::SleepManager::Instance().Start(seconds / 60);
    emit progressUpdate(m_remaining, m_averageCharge);
}

void BatteryDischargeTest::startDischarge()
{
    for (BatteryEntry& entry : m_entries) {
        // Read right before the load starts, as the baseline for the drop. Start and current are
        // made equal, so without a later update the drop is 0.
        entry.currentCharge = qint64(HardwareInfo::Instance().FindBattery(entry.serial).Capacity);
        entry.startingCharge = entry.currentCharge;
    }
    // Has to precede the load threads, because it stops and forgets those in m_loadThreads.
    startCountdown(DischargeUpdateMs, m_dischargeSeconds);
    const int count = loadThreadsFor(QThread::idealThreadCount());
    for (int i = 0; i < count; ++i) {
        auto* worker = new ProcessorStressTestWorker(i);
        m_loadThreads.append(worker);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start(QThread::InheritPriority);
    }
}

// Takes one second off per tick and ends the phase when the count falls below 0: from 60, the 60th
// tick shows 0 and the 61st ends it. Charging ends early once no more charge is needed,
// discharging once the average is under MinimumEndCharge. Both set the count to 0, so the regular
// end follows on the next tick.
void BatteryDischargeTest::onCountdown()
{
    --m_remaining;
    if (m_remaining < 0) {
        // Recorded before the event below, since evaluateDischarge reads the elapsed time from the
        // details.
        recordEndTime();
        // Stopped before the event, so the countdown does not tick on while the operator is being
        // asked and a new phase starts without old workers.
        stopWorkerThreads();
        if (m_state == Charging)
            onTestEvent(m_needsCharge ? BatteryDischargeTestFrontend::RequestContinuedCharge
                                      : BatteryDischargeTestFrontend::ChargingFinished);
        else if (m_state == Discharging)
            onTestEvent(BatteryDischargeTestFrontend::DischargeFinished);
        else
            qCWarning(lcBatteryDischarge) << "Invalid state as countdown finished " << m_state;
    } else if (m_state == Charging && !m_needsCharge) {
        m_remaining = 0;
    } else if (m_state == Discharging && m_averageCharge < MinimumEndCharge) {
        m_remaining = 0;
    }
    emit progressUpdate(m_remaining, m_averageCharge);
}

// Compares whole-percent averages and passes when the drop is within the limit, the limit itself
// included, and the last average has not fallen under MinimumEndCharge. Starts of 90 and 85 give
// 87, ends of 80 and 76 give 78, so the drop is 9 and passes with a limit of 10.
bool BatteryDischargeTest::evaluateDischarge()
{
    int startSum = 0;
    int endSum = 0;
    for (const BatteryEntry& entry : m_entries) {
        startSum += int(entry.startingCharge);
        endSum += int(entry.currentCharge);
    }
    // At least 1, so an empty list does not divide by zero.
    const int count = qMax(1, int(m_entries.size()));
    const int starting = startSum / count;
    const int ending = endSum / count;
    setDetail(TestDetailKeys::StartingCharge, QString::number(starting));
    setDetail(TestDetailKeys::EndingCharge, QString::number(ending));
    addNote(QStringLiteral("comment"),
            dischargeSummary(details().value(TestDetailKeys::ElapsedTime), starting, ending, m_allowedDrop));
    const int drop = starting - ending;
    return drop <= m_allowedDrop && m_averageCharge >= MinimumEndCharge;
}

// Elapsed time is expected as h:m:s, with hours folded into minutes. "1:05:30", 90, 82 and 10 give
// "65 m 30 s, 90% -> 82% (8/10)". In any other form the time is left out.
QString BatteryDischargeTest::dischargeSummary(const QString& elapsed, int starting, int ending, int allowed)
{
    const QStringList parts = elapsed.split(QLatin1Char(':'));
    QString time;
    if (parts.size() == 3)
        time = tr("%1 m %2 s,").arg(parts[0].toInt() * 60 + parts[1].toInt()).arg(parts[2].toInt());
    return tr("%1 %2 %3")
        .arg(time, QStringLiteral("%1% -> %2%").arg(starting).arg(ending),
             QStringLiteral("(%1/%2)").arg(starting - ending).arg(allowed));
}

// Asks every worker to stop before waiting for the first, so they wind down together instead of
// one after the other. Each wait is limited to WorkerStopMs; a thread that takes longer is logged
// and left to end by itself. The three battery worker pointers are cleared later, by their own
// finished handlers.
void BatteryDischargeTest::stopWorkerThreads()
{
    m_countdown->stop();
    for (QThread* worker : { static_cast<QThread*>(m_discoveryWorker), static_cast<QThread*>(m_singleShotWorker),
                             static_cast<QThread*>(m_updateWorker) })
        if (worker)
            worker->requestInterruption();
    for (ProcessorStressTestWorker* worker : m_loadThreads)
        worker->requestInterruption();
    const std::pair<QThread*, const char*> workers[] = {
        { m_discoveryWorker, "Battery discovery worker failed to stop within timeout" },
        { m_singleShotWorker, "Battery single-shot update worker failed to stop within timeout" },
        { m_updateWorker, "Battery update worker failed to stop within timeout" },
    };
    for (const auto& [worker, warning] : workers)
        if (worker && worker->isRunning() && !worker->wait(WorkerStopMs))
            qCWarning(lcBatteryDischarge) << warning;
    for (ProcessorStressTestWorker* worker : m_loadThreads)
        if (worker->isRunning() && !worker->wait(WorkerStopMs))
            qCWarning(lcBatteryDischarge)
                << "Battery discharge test processor stressor" << worker->index() << "failed to stop within timeout";
    // The load threads delete themselves when finished, so their pointers must not be kept past
    // this point.
    m_loadThreads.clear();
}

} // namespace zkq::vormish
