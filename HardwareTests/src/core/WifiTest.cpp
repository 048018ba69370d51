#include "HardwareTests/src/core/WifiTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "HardwareTests/src/core/WifiTestWorker.h"

#ifndef QM_PING_TARGET_HOST
#define QM_PING_TARGET_HOST ""
#endif

namespace zkq::vormish {

QString WifiTest::defaultTarget()
{
    return QStringLiteral(QM_PING_TARGET_HOST);
}

WifiTest::WifiTest(WifiTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent, int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_targetSsid(settings.value(TestSettingKeys::WifiTargetSsid).toString())
    , m_password(settings.value(TestSettingKeys::WifiTargetPassword).toString())
    , m_targetIp(settings.value(TestSettingKeys::WifiTargetIp, defaultTarget()).toString())
    , m_pauseMs(int(qint64(WifiTestWorker::AttemptPauseMs) * tickMs / ITest::TickMs))
{
    connect(m_frontend, &WifiTestFrontend::operatorAction, this, &WifiTest::onTestEvent);
    connect(this, &WifiTest::sceneRequested, m_frontend, &WifiTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &WifiTestFrontend::onAbort);
    readDefaultAction(settings);
    // The pass phrase stays out of the log.
    qCDebug(lcWifi) << "Run with"
                    << (m_targetSsid.isEmpty() ? QStringLiteral("no specified wireless SSID") : m_targetSsid)
                    << m_targetIp;
}

WifiTest::~WifiTest()
{
    stopWorker();
    m_frontend->deleteLater();
}

void WifiTest::start(bool force)
{
    resetResults();
    emit started();
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::Wifi)) {
        qCDebug(lcWifi) << "Skipping wifi ping test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(WifiTestFrontend::TestStarted);
}

void WifiTest::abort()
{
    stopWorker();
    m_state = NotRunning;
    emit aborted();
}

void WifiTest::stopAndHide()
{
    stopWorker();
    m_state = NotRunning;
    emit sceneRequested(WifiTestFrontend::Hidden);
}

void WifiTest::onPermissionGranted()
{
    onTestEvent(WifiTestFrontend::PermissionGranted);
}

void WifiTest::onPermissionDenied()
{
    onTestEvent(WifiTestFrontend::PermissionDenied);
}

void WifiTest::onPing()
{
    // A ping still queued from a worker of an earlier run belongs to no run.
    if (sender() && sender() != m_worker) {
        qCWarning(lcWifi) << "Ping of a stopped worker ignored";
        return;
    }
    onTestEvent(WifiTestFrontend::PingTarget);
    // Released however the event was taken: a worker waiting here must go on (or see
    // its interruption), never hang on a stopped engine.
    if (m_worker)
        m_worker->acknowledgePing();
}

void WifiTest::onDisconnect()
{
    onTestEvent(WifiTestFrontend::Disconnect);
}

void WifiTest::onFail()
{
    onTestEvent(WifiTestFrontend::TestFailed);
}

void WifiTest::onPass()
{
    onTestEvent(WifiTestFrontend::TestPassed);
}

void WifiTest::onTestEvent(WifiTestFrontend::TestEvent action)
{
    qCDebug(lcWifi) << "Test event" << action << "in state" << m_state;
    if (action == WifiTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == WifiTestFrontend::TestStarted) {
            emit sceneRequested(WifiTestFrontend::TryingConnection);
            m_state = QueryPermissions;
            onTestEvent(WifiTestFrontend::PermissionGranted);
            return;
        }
        break;
    case QueryPermissions:
        if (action == WifiTestFrontend::PermissionGranted) {
            m_state = Connecting;
            startWorker();
            return;
        }
        if (action == WifiTestFrontend::PermissionDenied) {
            addNote(tr("Note"), tr("Permission request for the test was denied."));
            finish(Skipped);
            return;
        }
        qCWarning(lcWifi) << "Invalid action in state " << m_state << ", action " << action;
        return;
    case Connecting:
        if (action == WifiTestFrontend::PingTarget) {
            emit sceneRequested(WifiTestFrontend::TryingPingTest);
            m_state = Pinging;
            return;
        }
        if (action == WifiTestFrontend::TestFailed) {
            addNote(tr("Note"), tr("Unable to make a successful connection."));
            finish(Fail);
            return;
        }
        break;
    case Pinging:
        switch (action) {
        case WifiTestFrontend::Disconnect:
            emit sceneRequested(WifiTestFrontend::Disconnecting);
            m_state = Disconnecting;
            return;
        case WifiTestFrontend::TestFailed:
            addNote(tr("Note"), tr("Unable to successfully ping the configured target."));
            finish(Fail);
            return;
        case WifiTestFrontend::TestPassed:
            emit sceneRequested(WifiTestFrontend::Hidden);
            finish(Pass);
            return;
        default:
            break;
        }
        break;
    case Disconnecting:
        if (action == WifiTestFrontend::TestPassed) {
            finish(Pass);
            return;
        }
        break;
    }
    qCWarning(lcWifi) << "Invalid action in state " << m_state << "action" << action;
}

void WifiTest::startWorker()
{
    auto* worker = new WifiTestWorker(m_targetSsid, m_password, m_targetIp, m_pauseMs);
    m_worker = worker;
    // Forgotten before it is deleted: both are queued here, in this order.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (m_worker == worker)
            m_worker = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &WifiTestWorker::ping, this, &WifiTest::onPing, Qt::QueuedConnection);
    connect(worker, &WifiTestWorker::disconnect, this, &WifiTest::onDisconnect, Qt::QueuedConnection);
    connect(worker, &WifiTestWorker::fail, this, &WifiTest::onFail, Qt::QueuedConnection);
    connect(worker, &WifiTestWorker::pass, this, &WifiTest::onPass, Qt::QueuedConnection);
    worker->start(QThread::InheritPriority);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void WifiTest::stopWorker()
{
    if (m_worker && m_worker->isRunning()) {
        m_worker->requestInterruption();
        m_worker->wait();
    }
}

} // namespace zkq::vormish
