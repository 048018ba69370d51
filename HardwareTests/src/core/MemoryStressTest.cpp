/*
 * Runs the memory stress test as a two-state machine that joins a front end, a countdown and a
 * worker thread. start() feeds TestStarted to onTestEvent(), which starts the worker and the
 * countdown; operator actions and the worker's verdict come back through the same method and end
 * in finish(). Running out of time does not itself pass the test: it interrupts the worker, whose
 * verdict then decides. That verdict is queued to this object's thread, so the worker thread never
 * touches m_state or m_worker itself.
 */
#include "HardwareTests/src/core/MemoryStressTest.h"

#include "HardwareTests/src/core/MemoryStressTestWorker.h"
#include "HardwareTests/src/core/StressCountdown.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"

namespace zkq::vormish {

MemoryStressTest::MemoryStressTest(MemoryStressTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                   QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_countdown(new StressCountdown(
          ITest::durationSeconds(settings.value(TestSettingKeys::MemoryDuration), DefaultMinutes), tickMs, this))
{
    connect(m_frontend, &MemoryStressTestFrontend::operatorAction, this, &MemoryStressTest::onTestEvent);
    connect(this, &MemoryStressTest::sceneRequested, m_frontend, &MemoryStressTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &MemoryStressTestFrontend::onAbort);
    connect(this, &MemoryStressTest::progressUpdate, m_frontend, &MemoryStressTestFrontend::onProgressUpdate);
    connect(m_countdown, &StressCountdown::ticked, this, &MemoryStressTest::onTestCountdown);
    connect(m_countdown, &StressCountdown::expired, this, &MemoryStressTest::onCountdownExpired);
    readDefaultAction(settings);
    qCDebug(lcMemoryStress) << "Run with duration:" << durationSeconds();
}

int MemoryStressTest::durationSeconds() const
{
    return m_countdown->durationSeconds();
}

MemoryStressTest::~MemoryStressTest()
{
    stopWorker();
    // The test owns the front end it was given, so the caller must not delete it or share it with
    // another test.
    m_frontend->deleteLater();
}

void MemoryStressTest::start(bool)
{
    resetResults();
    setDetail(TestDetailKeys::Duration, QString::number(durationSeconds()));
    // Moves to Running before started() goes out, so a listener that asks isRunning() gets true.
    onTestEvent(MemoryStressTestFrontend::TestStarted);
    emit started();
}

void MemoryStressTest::abort()
{
    m_state = NotRunning;
    stopWorker();
    emit aborted();
}

void MemoryStressTest::stopAndHide()
{
    stopWorker();
    m_state = NotRunning;
    emit sceneRequested(MemoryStressTestFrontend::Hidden);
}

void MemoryStressTest::onTestEvent(MemoryStressTestFrontend::TestEvent action)
{
    qCDebug(lcMemoryStress) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == MemoryStressTestFrontend::TestStarted) {
            // The worker may fail at once, but its verdict is queued and cannot arrive before
            // m_state is Running below.
            startWorker();
            emit sceneRequested(MemoryStressTestFrontend::TestRunning);
            m_state = Running;
            return;
        }
        break;
    case Running:
        if (action == MemoryStressTestFrontend::OperatorSkipsTest) {
            finish(Skipped);
            return;
        }
        if (action == MemoryStressTestFrontend::StressTestPassed) {
            finish(Pass);
            return;
        }
        if (action == MemoryStressTestFrontend::StressTestFailed) {
            finish(Fail);
            return;
        }
        break;
    default:
        qCWarning(lcMemoryStress) << "Invalid state" << m_state;
        return;
    }
    // Reached when the state is known but the action does not fit it, such as a skip while idle;
    // nothing changes.
    qCWarning(lcMemoryStress) << "Invalid action in state " << m_state << ", action " << action;
}

void MemoryStressTest::onTestCountdown(int remaining)
{
    if (m_state != Running) {
        qCWarning(lcMemoryStress) << "Invalid state during countdown:" << m_state;
        return;
    }
    emit progressUpdate(remaining);
}

void MemoryStressTest::onCountdownExpired()
{
    if (m_state != Running) {
        qCWarning(lcMemoryStress) << "Invalid state during countdown:" << m_state;
        return;
    }
    // Repeated each tick past the end until the worker's verdict comes.
    if (m_worker)
        m_worker->requestInterruption();
}

void MemoryStressTest::onFinished(bool success, const QString& notes)
{
    m_worker = nullptr;
    switch (m_state) {
    case Running:
        if (success) {
            onTestEvent(MemoryStressTestFrontend::StressTestPassed);
        } else {
            addNote(tr("Note"), notes);
            onTestEvent(MemoryStressTestFrontend::StressTestFailed);
        }
        break;
    // A worker interrupted by abort() or stopAndHide() still sends a verdict; it arrives after the
    // state was reset and is dropped here.
    case NotRunning:
        break;
    default:
        qCWarning(lcMemoryStress) << "Invalid state during onFinished:" << m_state;
    }
}

void MemoryStressTest::startWorker()
{
    auto* worker = new MemoryStressTestWorker();
    m_worker = worker;
    // This is the worker's own two-argument signal, which hides QThread::finished() in that class.
    connect(worker, &MemoryStressTestWorker::finished, this, &MemoryStressTest::onFinished);
    // Forgotten before it is deleted: both are queued here, in this order.
    connect(worker, &QThread::finished, this, [this, worker] {
        // A later start may already have put a new worker in m_worker, which the end of the old
        // thread must not clear.
        if (m_worker == worker)
            m_worker = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
    m_countdown->start();
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void MemoryStressTest::stopWorker()
{
    m_countdown->stop();
    if (m_worker && m_worker->isRunning()) {
        m_worker->requestInterruption();
        // Waits without a limit, so the caller is blocked until the worker has seen the
        // interruption, freed its buffer and left run().
        m_worker->wait();
    }
}

} // namespace zkq::vormish
