#include "HardwareTests/src/core/WifiPassiveTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "HardwareTests/src/core/WifiPassiveTestWorker.h"

#include <limits>

namespace zkq::vormish {

WifiPassiveTest::WifiPassiveTest(WifiPassiveTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent,
                                 int tickMs)
    : ITest(parent)
    , m_frontend(frontend)
    , m_requiredRssi(int(settings.value(TestSettingKeys::WifiRequiredRssi, DefaultRequiredRssi).toLongLong()))
    , m_requiredCount(settings.value(TestSettingKeys::WifiRequiredSsids, DefaultRequiredSsids).toInt())
    , m_pauseMs(int(qint64(WifiPassiveTestWorker::ScanPauseMs) * tickMs / ITest::TickMs))
{
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    const qint64 seconds = settings.value(TestSettingKeys::WifiTimeout, DefaultTimeoutSeconds).toLongLong();
    const qint64 ms = seconds > intMax / 1000 ? intMax : seconds * 1000;
    m_timeLimitMs = ms < 1 ? 1000 : int(ms);
    connect(m_frontend, &WifiPassiveTestFrontend::operatorAction, this, &WifiPassiveTest::onTestEvent);
    connect(this, &WifiPassiveTest::sceneRequested, m_frontend, &WifiPassiveTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &WifiPassiveTestFrontend::onAbort);
    const QString accepted = settings.value(TestSettingKeys::WifiAcceptedSsids).toString();
    if (!accepted.isEmpty())
        m_acceptedSsids = accepted.split(QLatin1Char(','));
    if (!m_acceptedSsids.isEmpty() && m_acceptedSsids.size() < m_requiredCount) {
        qCWarning(lcWifiPassive) << "Required SSIDs count greater than number of 'accepted' SSIDs provided. "
                                    "Required count has been reduced to count of 'accepted' SSIDs";
        m_requiredCount = int(m_acceptedSsids.size());
    }
    readDefaultAction(settings);
    qCDebug(lcWifiPassive) << "Run with" << m_requiredCount << m_requiredRssi << m_timeLimitMs << m_acceptedSsids;
}

WifiPassiveTest::~WifiPassiveTest()
{
    stopWorker();
    m_frontend->deleteLater();
}

int WifiPassiveTest::workerScans() const
{
    return m_worker ? m_worker->scans() : 0;
}

void WifiPassiveTest::start(bool force)
{
    resetResults();
    setDetail(TestDetailKeys::Threshold, QString::number(m_requiredRssi));
    setDetail(TestDetailKeys::Timeout, QString::number(m_timeLimitMs / 1000));
    emit started();
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::Wifi)) {
        qCDebug(lcWifiPassive) << "Skipping wifi passive test - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(WifiPassiveTestFrontend::TestStarted);
}

void WifiPassiveTest::abort()
{
    stopWorker();
    m_state = NotRunning;
    emit aborted();
}

void WifiPassiveTest::stopAndHide()
{
    stopWorker();
    m_state = NotRunning;
    emit sceneRequested(WifiPassiveTestFrontend::Hidden);
}

void WifiPassiveTest::onPass()
{
    onTestEvent(WifiPassiveTestFrontend::ScanSuccessfull);
}

void WifiPassiveTest::onFail()
{
    onTestEvent(WifiPassiveTestFrontend::ScanTimedOut);
}

void WifiPassiveTest::onPermissionGranted()
{
    onTestEvent(WifiPassiveTestFrontend::PermissionGranted);
}

void WifiPassiveTest::onPermissionDenied()
{
    onTestEvent(WifiPassiveTestFrontend::PermissionDenied);
}

void WifiPassiveTest::onTestEvent(WifiPassiveTestFrontend::TestEvent event)
{
    qCDebug(lcWifiPassive) << "Test event" << event << "in state" << m_state;
    if (event == WifiPassiveTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (event == WifiPassiveTestFrontend::TestStarted) {
            emit sceneRequested(WifiPassiveTestFrontend::ScanningNetworks);
            m_state = QueryPermissions;
            onTestEvent(WifiPassiveTestFrontend::PermissionGranted);
            return;
        }
        break;
    case QueryPermissions:
        if (event == WifiPassiveTestFrontend::PermissionGranted) {
            m_state = ScanningNetworks;
            startWorker();
            return;
        }
        if (event == WifiPassiveTestFrontend::PermissionDenied) {
            addNote(tr("Note"), tr("Permission request for the test was denied."));
            finish(Skipped);
            return;
        }
        qCWarning(lcWifiPassive) << "Invalid action in state " << m_state << ", action " << event;
        return;
    case ScanningNetworks:
        switch (event) {
        case WifiPassiveTestFrontend::ScanSuccessfull:
            finish(Pass);
            return;
        case WifiPassiveTestFrontend::ScanTimedOut:
            addNote(tr("Note"), tr("The configured thresholds weren't met during the allotted scan window."));
            finish(Fail);
            return;
        case WifiPassiveTestFrontend::ScanFailed:
            if (notes().isEmpty())
                addNote(tr("Note"), tr("Unable to perform the scan due to an encountered error."));
            finish(Fail);
            return;
        default:
            break;
        }
        break;
    }
    qCWarning(lcWifiPassive) << "Invalid event in state " << m_state << "event" << event;
}

void WifiPassiveTest::startWorker()
{
    auto* worker
        = new WifiPassiveTestWorker(m_timeLimitMs, m_requiredRssi, m_requiredCount, m_acceptedSsids, m_pauseMs);
    m_worker = worker;
    // Forgotten before it is deleted: both are queued here, in this order, and a stop
    // on this thread can never see a half-forgotten worker.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (m_worker == worker)
            m_worker = nullptr;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &WifiPassiveTestWorker::fail, this, &WifiPassiveTest::onFail);
    connect(worker, &WifiPassiveTestWorker::pass, this, &WifiPassiveTest::onPass);
    worker->start(QThread::InheritPriority);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void WifiPassiveTest::stopWorker()
{
    if (m_worker && m_worker->isRunning()) {
        m_worker->requestInterruption();
        m_worker->wait();
    }
}

} // namespace zkq::vormish
