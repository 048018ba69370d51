/*
 * Runs a battery wear check as a small state machine. start() raises TestStarted, which leads
 * straight to evaluation when battery data is already held and otherwise runs a discovery thread
 * first. evaluateHealth() then reads the shared HardwareInfo data and raises TestPassed or
 * TestFailed, which onTestEvent() turns into a result. Engine steps and operator actions share
 * onTestEvent(), so m_state decides which of them count. Abort, hide and destruction wait for a
 * running discovery thread first.
 */
#include "HardwareTests/src/core/BatteryHealthTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Hardware/BatteryDiscoveryWorker.h"
#include "common/Hardware/HardwareInfo.h"

namespace zkq::vormish {

BatteryHealthTest::BatteryHealthTest(BatteryHealthTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                     QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
    , m_minimum(settings.value(TestSettingKeys::BatteryHealthMinimum, DefaultMinimum).toInt())
{
    connect(m_frontend, &BatteryHealthTestFrontend::operatorAction, this, &BatteryHealthTest::onTestEvent);
    connect(this, &BatteryHealthTest::sceneRequested, m_frontend, &BatteryHealthTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &BatteryHealthTestFrontend::onAbort);
    readDefaultAction(settings);
    qCDebug(lcBatteryHealth) << "Run with" << m_minimum;
}

// The test disposes of the frontend it was given, so callers must not delete it themselves.
// Deletion is deferred to the event loop, which lets calls still pending in the frontend finish.
BatteryHealthTest::~BatteryHealthTest()
{
    waitForDiscovery();
    m_frontend->deleteLater();
}

void BatteryHealthTest::start(bool force)
{
    resetResults();
    emit started();
    // Forcing bypasses the feature check; without a battery the run then ends in evaluateHealth()
    // as a failure rather than with the default result.
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::Battery)) {
        qCDebug(lcBatteryHealth) << "Skipping battery health test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    setDetail(TestDetailKeys::Threshold, QString::number(m_minimum));
    // Starts blank and is filled by evaluateHealth(). It stays blank when no battery is found or a
    // design capacity is zero.
    setDetail(TestDetailKeys::Capacity, QString());
    onTestEvent(BatteryHealthTestFrontend::TestStarted);
}

void BatteryHealthTest::abort()
{
    waitForDiscovery();
    m_state = NotRunning;
    emit aborted();
}

void BatteryHealthTest::stopAndHide()
{
    waitForDiscovery();
    m_state = NotRunning;
    emit sceneRequested(BatteryHealthTestFrontend::Hidden);
}

void BatteryHealthTest::onTestEvent(BatteryHealthTestFrontend::TestEvent action)
{
    qCDebug(lcBatteryHealth) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == BatteryHealthTestFrontend::TestStarted) {
            emit sceneRequested(BatteryHealthTestFrontend::GatheringInfo);
            // Must be set before the nested event below, which is judged against the new state and
            // would be rejected as invalid in NotRunning.
            m_state = GatheringBatteryInfo;
            if (!Common::Hardware::HardwareInfo::Instance().GetHardware().Batteries.empty())
                onTestEvent(BatteryHealthTestFrontend::BatteryInfoGathered);
            else
                startDiscovery();
            return;
        }
        break;
    case GatheringBatteryInfo:
        if (action == BatteryHealthTestFrontend::BatteryInfoGathered) {
            m_state = EvaluatingHealth;
            evaluateHealth();
            return;
        }
        if (action == BatteryHealthTestFrontend::OperatorSkipsTest) {
            finish(Skipped);
            return;
        }
        break;
    case EvaluatingHealth:
        if (action == BatteryHealthTestFrontend::TestFailed) {
            finish(Fail);
            return;
        }
        if (action == BatteryHealthTestFrontend::TestPassed) {
            finish(Pass);
            return;
        }
        break;
    }
    qCWarning(lcBatteryHealth) << "Invalid action in state " << m_state << "action" << action;
}

void BatteryHealthTest::startDiscovery()
{
    auto* worker = new Common::Hardware::BatteryDiscoveryWorker;
    m_discoveryWorker = worker;
    // Deleted on its own context, so that an engine destroyed first does not leak it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With this object as context, the lambda runs in its thread and not in the worker's, so
    // m_state needs no lock. The pointer check ignores a worker that is no longer the current one.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (m_discoveryWorker != worker)
            return;
        m_discoveryWorker = nullptr;
        onTestEvent(BatteryHealthTestFrontend::BatteryInfoGathered);
    });
    worker->start();
}

void BatteryHealthTest::evaluateHealth()
{
    // Takes a copy, so the loop and the average below work on one unchanging list.
    const auto batteries = Common::Hardware::HardwareInfo::Instance().GetHardware().Batteries;
    if (batteries.empty()) {
        addNote(tr("Note"), tr("No battery detected"));
        onTestEvent(BatteryHealthTestFrontend::TestFailed);
        return;
    }
    quint64 sum = 0;
    for (const auto& battery : batteries) {
        // Guards the division below; one battery without a design capacity fails the whole test.
        if (battery.DesignCapacity == 0) {
            addNote(tr("Note"), tr("Unable to detect battery design capacity"));
            onTestEvent(BatteryHealthTestFrontend::TestFailed);
            return;
        }
        // Widened to 64 bits before multiplying, and rounded down: 4240 of 5000 gives 84, which
        // fails a minimum of 85 although the exact figure is 84.8.
        const quint64 health = quint64(battery.FullCapacity) * 100 / battery.DesignCapacity;
        sum += health;
        // A negative minimum passes everything: compared as signed figures.
        if (qint64(health) < qint64(m_minimum)) {
            // On failure the detail holds the figure of the first battery below the minimum, not
            // an average; later batteries are not looked at.
            setDetail(TestDetailKeys::Capacity, QString::number(health));
            onTestEvent(BatteryHealthTestFrontend::TestFailed);
            return;
        }
    }
    // The average is rounded down too: 92 and 87 give 179 / 2 = 89. The list cannot be empty here,
    // so the division is defined.
    setDetail(TestDetailKeys::Capacity, QString::number(sum / batteries.size()));
    onTestEvent(BatteryHealthTestFrontend::TestPassed);
}

// Interruption is only a request the worker has to notice, so wait() blocks the caller, without a
// time limit, until the thread has ended.
void BatteryHealthTest::waitForDiscovery()
{
    if (m_discoveryWorker && m_discoveryWorker->isRunning()) {
        m_discoveryWorker->requestInterruption();
        m_discoveryWorker->wait();
    }
}

} // namespace zkq::vormish
