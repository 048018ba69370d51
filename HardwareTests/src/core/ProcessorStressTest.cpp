/*
 * Runs the processor stress test: one worker thread for each logical processor, under a shared
 * countdown. start() enters Running through onTestEvent(), ticks are passed on as progress, and
 * the end of the countdown is turned into StressTestPassed. The workers send no verdict here, so
 * this code finishes only with Pass or Skipped. Stopping always halts the countdown first, then
 * the threads.
 */
#include "HardwareTests/src/core/ProcessorStressTest.h"

#include "HardwareTests/src/core/ProcessorStressTestWorker.h"
#include "HardwareTests/src/core/StressCountdown.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"

namespace zkq::vormish {

ProcessorStressTest::ProcessorStressTest(ProcessorStressTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                         QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_countdown(new StressCountdown(
          ITest::durationSeconds(settings.value(TestSettingKeys::ProcessorDuration), DefaultMinutes), tickMs, this))
{
    connect(m_frontend, &ProcessorStressTestFrontend::operatorAction, this, &ProcessorStressTest::onTestEvent);
    connect(this, &ProcessorStressTest::sceneRequested, m_frontend, &ProcessorStressTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &ProcessorStressTestFrontend::onAbort);
    connect(this, &ProcessorStressTest::progressUpdate, m_frontend, &ProcessorStressTestFrontend::onProgressUpdate);
    connect(m_countdown, &StressCountdown::ticked, this, &ProcessorStressTest::onTestCountdown);
    connect(m_countdown, &StressCountdown::expired, this, &ProcessorStressTest::onCountdownExpired);
    readDefaultAction(settings);
    qCDebug(lcProcessorStress) << "Run with duration:" << durationSeconds();
}

int ProcessorStressTest::durationSeconds() const
{
    return m_countdown->durationSeconds();
}

ProcessorStressTest::~ProcessorStressTest()
{
    // Ends the countdown and the threads before the members they rely on go away.
    stopWorkerThreads();
    m_frontend->deleteLater();
}

void ProcessorStressTest::start(bool)
{
    resetResults();
    setDetail(TestDetailKeys::Duration, QString::number(durationSeconds()));
    // Enters Running first, so listeners to started() find the test running and the workers
    // already created.
    onTestEvent(ProcessorStressTestFrontend::TestStarted);
    emit started();
}

void ProcessorStressTest::abort()
{
    stopWorkerThreads();
    m_state = NotRunning;
    emit aborted();
}

void ProcessorStressTest::stopAndHide()
{
    stopWorkerThreads();
    m_state = NotRunning;
    emit sceneRequested(ProcessorStressTestFrontend::Hidden);
}

void ProcessorStressTest::onTestEvent(ProcessorStressTestFrontend::TestEvent action)
{
    qCDebug(lcProcessorStress) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == ProcessorStressTestFrontend::TestStarted) {
            startWorkers();
            emit sceneRequested(ProcessorStressTestFrontend::TestRunning);
            m_state = Running;
            // Gives the front end the starting figure directly. It follows the change to Running,
            // the only state in which onTestCountdown() lets progress through.
            emit progressUpdate(m_countdown->remaining());
            return;
        }
        break;
    case Running:
        if (action == ProcessorStressTestFrontend::OperatorSkipsTest) {
            finish(Skipped);
            return;
        }
        if (action == ProcessorStressTestFrontend::StressTestPassed) {
            finish(Pass);
            return;
        }
        break;
    default:
        qCWarning(lcProcessorStress) << "Invalid state " << m_state;
        return;
    }
    qCWarning(lcProcessorStress) << "Invalid action in state " << m_state << ", action " << action;
}

void ProcessorStressTest::onTestCountdown(int remaining)
{
    if (m_state != Running) {
        qCWarning(lcProcessorStress) << "Invalid state during countdown: " << m_state;
        return;
    }
    emit progressUpdate(remaining);
}

void ProcessorStressTest::onCountdownExpired()
{
    if (m_state != Running) {
        qCWarning(lcProcessorStress) << "Invalid state during countdown: " << m_state;
        return;
    }
    // Unlike the memory test, expiry is itself the pass; no worker has to confirm it.
    onTestEvent(ProcessorStressTestFrontend::StressTestPassed);
}

void ProcessorStressTest::startWorkers()
{
    // Qt's count of logical processors, or 1 if it cannot tell. A count of 8 gives workers
    // numbered 0 to 7.
    const int n = QThread::idealThreadCount();
    for (int i = 0; i < n; ++i) {
        // Has no parent, so the connection below is what deletes it once its thread has ended.
        auto* worker = new ProcessorStressTestWorker(i);
        m_workers.append(worker);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start(QThread::InheritPriority);
    }
    m_countdown->start();
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void ProcessorStressTest::stopWorkerThreads()
{
    m_countdown->stop();
    // All workers are asked to stop before the first wait, so they wind down together: 8 workers
    // needing a second each take about one second, not eight.
    for (ProcessorStressTestWorker* worker : std::as_const(m_workers))
        worker->requestInterruption();
    for (ProcessorStressTestWorker* worker : std::as_const(m_workers)) {
        // Each wait has its own limit of 5000 ms. A worker that overruns it is logged and passed
        // over, so one stuck thread does not block the caller for good.
        if (worker->isRunning() && !worker->wait(StopWaitMs))
            qCWarning(lcProcessorStress) << "Processor test worker thread" << worker->index()
                                         << "failed to stop within timeout, skipping.";
    }
    // Only the pointers are dropped; the workers are not deleted here. An empty list also makes a
    // second stop harmless.
    m_workers.clear();
}

} // namespace zkq::vormish
