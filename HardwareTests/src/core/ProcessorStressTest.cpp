#include "HardwareTests/src/core/ProcessorStressTest.h"

#include "HardwareTests/src/core/ProcessorStressTestWorker.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Utils/SleepManager.h"

namespace zkq::vormish {

using Frontend = ProcessorStressTestFrontend;

ProcessorStressTest::ProcessorStressTest(ProcessorStressTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                         QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_timer(new QTimer(this))
    , m_duration(ITest::durationSeconds(settings.value(TestSettingKeys::ProcessorDuration), DefaultMinutes))
{
    connect(m_frontend, &Frontend::operatorAction, this, &ProcessorStressTest::onTestEvent);
    connect(this, &ProcessorStressTest::sceneRequested, m_frontend, &Frontend::show);
    connect(this, &ITest::aborted, m_frontend, &Frontend::onAbort);
    connect(this, &ProcessorStressTest::progressUpdate, m_frontend, &Frontend::onProgressUpdate);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &ProcessorStressTest::onTestCountdown);
    readDefaultAction(settings);
    qCDebug(lcProcessorStress) << "Run with duration:" << m_duration;
}

ProcessorStressTest::~ProcessorStressTest()
{
    stopWorkerThreads();
    m_frontend->deleteLater();
    m_timer->deleteLater();
}

void ProcessorStressTest::start(bool)
{
    resetResults();
    setDetail(TestDetailKeys::Duration, QString::number(m_duration));
    onTestEvent(Frontend::TestStarted);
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
    emit sceneRequested(Frontend::Hidden);
}

void ProcessorStressTest::onTestEvent(Frontend::TestEvent action)
{
    qCDebug(lcProcessorStress) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == Frontend::TestStarted) {
            m_remaining = m_duration;
            startWorkers();
            emit sceneRequested(Frontend::TestRunning);
            m_state = Running;
            emit progressUpdate(m_remaining);
            return;
        }
        break;
    case Running:
        if (action == Frontend::OperatorSkipsTest) {
            finish(Skipped);
            return;
        }
        if (action == Frontend::StressTestPassed) {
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

void ProcessorStressTest::onTestCountdown()
{
    if (m_state != Running) {
        qCWarning(lcProcessorStress) << "Invalid state during countdown: " << m_state;
        return;
    }
    if (--m_remaining < 0)
        onTestEvent(Frontend::StressTestPassed);
    else
        emit progressUpdate(m_remaining);
}

void ProcessorStressTest::startWorkers()
{
    const int n = QThread::idealThreadCount();
    for (int i = 0; i < n; ++i) {
        auto* worker = new ProcessorStressTestWorker(i);
        m_workers.append(worker);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start(QThread::InheritPriority);
    }
    m_timer->start();
    Common::Utils::SleepManager::Instance().Start(m_remaining / 60);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void ProcessorStressTest::stopWorkerThreads()
{
    if (m_timer->isActive())
        m_timer->stop();
    for (ProcessorStressTestWorker* worker : std::as_const(m_workers))
        worker->requestInterruption();
    for (ProcessorStressTestWorker* worker : std::as_const(m_workers)) {
        if (worker->isRunning() && !worker->wait(StopWaitMs))
            qCWarning(lcProcessorStress) << "Processor test worker thread" << worker->index()
                                         << "failed to stop within timeout, skipping.";
    }
    m_workers.clear();
}

} // namespace zkq::vormish
