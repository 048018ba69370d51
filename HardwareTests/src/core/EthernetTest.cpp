#include "HardwareTests/src/core/EthernetTest.h"

#include "HardwareTests/src/core/EthernetTestWorker.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"

#ifndef QM_PING_TARGET_HOST
#define QM_PING_TARGET_HOST ""
#endif

namespace zkq::vormish {

QString EthernetTest::defaultTarget()
{
    return QStringLiteral(QM_PING_TARGET_HOST);
}

EthernetTest::EthernetTest(EthernetTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
    , m_target(settings.value(TestSettingKeys::EthernetTarget, defaultTarget()).toString())
{
    connect(m_frontend, &EthernetTestFrontend::operatorAction, this, &EthernetTest::onTestEvent);
    connect(this, &EthernetTest::sceneRequested, m_frontend, &EthernetTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &EthernetTestFrontend::onAbort);
    readDefaultAction(settings);
    qCDebug(lcEthernet) << "Run with target:" << m_target;
}

EthernetTest::~EthernetTest()
{
    stopWorker();
    m_frontend->deleteLater();
}

void EthernetTest::start(bool force)
{
    resetResults();
    emit started();
    const HardwareFeatures& features = HardwareFeatures::instance();
    if (!force && !features.supportOverride() && !(features.flags() & HardwareFeatures::Ethernet)) {
        qCDebug(lcEthernet) << "Skipping ethernet test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(EthernetTestFrontend::TestStarted);
}

void EthernetTest::abort()
{
    stopWorker();
    m_state = NotRunning;
    emit aborted();
}

void EthernetTest::stopAndHide()
{
    stopWorker();
    m_state = NotRunning;
    emit sceneRequested(EthernetTestFrontend::Hidden);
}

void EthernetTest::onTestEvent(EthernetTestFrontend::TestEvent action)
{
    qCDebug(lcEthernet) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == EthernetTestFrontend::TestStarted) {
            startWorker();
            emit sceneRequested(EthernetTestFrontend::TestRunning);
            m_state = Running;
            return;
        }
        break;
    case Running:
        switch (action) {
        case EthernetTestFrontend::OperatorSkipsTest:
            finish(Skipped);
            return;
        case EthernetTestFrontend::InterfacesUnavailable:
            addNote(tr("Note"), tr("No interfaces were available to test."));
            finish(Fail);
            return;
        case EthernetTestFrontend::TestPassed:
            finish(Pass);
            return;
        case EthernetTestFrontend::TestFailed:
            addNote(tr("Note"), tr("Unable to successfully ping the configured target."));
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    default:
        qCWarning(lcEthernet) << "Invalid state " << m_state;
        return;
    }
    qCWarning(lcEthernet) << "Invalid action in state " << m_state << ", action " << action;
}

void EthernetTest::onTestFinished(bool passed)
{
    onTestEvent(passed ? EthernetTestFrontend::TestPassed : EthernetTestFrontend::TestFailed);
}

void EthernetTest::onInterfacesUnavailable()
{
    onTestEvent(EthernetTestFrontend::InterfacesUnavailable);
}

void EthernetTest::startWorker()
{
    auto* worker = new EthernetTestWorker(m_target);
    m_worker = worker;
    connect(worker, &EthernetTestWorker::testFinished, this, &EthernetTest::onTestFinished);
    connect(worker, &EthernetTestWorker::interfacesUnavailable, this, &EthernetTest::onInterfacesUnavailable);
    // Forgotten before it is deleted: both are queued here, in this order.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (m_worker == worker)
            m_worker = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    worker->start(QThread::InheritPriority);
}

void EthernetTest::stopWorker()
{
    if (m_worker && m_worker->isRunning()) {
        m_worker->requestInterruption();
        m_worker->wait();
    }
}

} // namespace zkq::vormish
