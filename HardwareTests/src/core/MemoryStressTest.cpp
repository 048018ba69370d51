#include "HardwareTests/src/core/MemoryStressTest.h"

#include "HardwareTests/src/core/MemoryStressTestWorker.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Utils/SleepManager.h"

namespace zkq::vormish {

using Frontend = MemoryStressTestFrontend;

MemoryStressTest::MemoryStressTest(MemoryStressTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                   QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_timer(new QTimer(this))
    , m_duration(ITest::durationSeconds(settings.value(TestSettingKeys::MemoryDuration), DefaultMinutes))
{
    connect(m_frontend, &Frontend::operatorAction, this, &MemoryStressTest::onTestEvent);
    connect(this, &MemoryStressTest::sceneRequested, m_frontend, &Frontend::show);
    connect(this, &ITest::aborted, m_frontend, &Frontend::onAbort);
    connect(this, &MemoryStressTest::progressUpdate, m_frontend, &Frontend::onProgressUpdate);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &MemoryStressTest::onTestCountdown);
    readDefaultAction(settings);
    qCDebug(lcMemoryStress) << "Run with duration:" << m_duration;
}

MemoryStressTest::~MemoryStressTest()
{
    stopWorker();
    m_frontend->deleteLater();
    m_timer->deleteLater();
}

void MemoryStressTest::start(bool)
{
    resetResults();
    setDetail(TestDetailKeys::Duration, QString::number(m_duration));
    onTestEvent(Frontend::TestStarted);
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
    emit sceneRequested(Frontend::Hidden);
}

void MemoryStressTest::onTestEvent(Frontend::TestEvent action)
{
    qCDebug(lcMemoryStress) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == Frontend::TestStarted) {
            m_remaining = m_duration;
            startWorker();
            emit sceneRequested(Frontend::TestRunning);
            m_state = Running;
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
        if (action == Frontend::StressTestFailed) {
            finish(Fail);
            return;
        }
        break;
    default:
        qCWarning(lcMemoryStress) << "Invalid state" << m_state;
        return;
    }
    qCWarning(lcMemoryStress) << "Invalid action in state " << m_state << ", action " << action;
}

void MemoryStressTest::onTestCountdown()
{
    if (m_state != Running) {
        qCWarning(lcMemoryStress) << "Invalid state during countdown:" << m_state;
        return;
    }
    // Past the end the request is repeated each tick until the worker's verdict comes.
    if (--m_remaining < 0) {
        if (m_worker)
            m_worker->requestInterruption();
    } else {
        emit progressUpdate(m_remaining);
    }
}

void MemoryStressTest::onFinished(bool success, const QString& notes)
{
    m_worker = nullptr;
    switch (m_state) {
    case Running:
        if (success) {
            onTestEvent(Frontend::StressTestPassed);
        } else {
            addNote(tr("Note"), notes);
            onTestEvent(Frontend::StressTestFailed);
        }
        break;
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
    connect(worker, &MemoryStressTestWorker::finished, this, &MemoryStressTest::onFinished);
    // Forgotten before it is deleted: both are queued here, in this order.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (m_worker == worker)
            m_worker = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
    Common::Utils::SleepManager::Instance().Start(m_remaining / 60);
    m_timer->start();
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void MemoryStressTest::stopWorker()
{
    if (m_timer->isActive())
        m_timer->stop();
    if (m_worker && m_worker->isRunning()) {
        m_worker->requestInterruption();
        m_worker->wait();
    }
}

} // namespace zkq::vormish
