/*
 * Scans for nearby Bluetooth devices and passes once enough of them meet the signal threshold and
 * the optional name list within a time window. start() leads through onTestEvent() to
 * startDeviceScan(), which creates a discovery agent for that scan and starts the window timer.
 * The scan ends by enough matches, an error or the timeout, and each of these paths emits
 * stopScanner to dispose of the agent. A failed scan either ends the test or, when rescans are
 * allowed, waits for the operator to choose.
 */
#include "HardwareTests/src/core/BluetoothScanTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Utils/System.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QTimer>

#include <limits>

namespace zkq::vormish {

namespace {

// A window in seconds as milliseconds; below one millisecond it is one second.
int windowMs(qint64 seconds)
{
    // Limits the result to what QTimer's int interval can hold: 30 gives 30000, 3000000 is capped
    // at 2147483647, and 0 becomes 1000.
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    const qint64 ms = seconds > intMax / 1000 ? intMax : seconds * 1000;
    return ms < 1 ? 1000 : int(ms);
}

} // namespace

BluetoothScanTest::BluetoothScanTest(BluetoothScanTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                     QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
    , m_scanTimer(new QTimer(this))
    , m_requiredCount(settings.value(TestSettingKeys::BluetoothRequiredDevices, DefaultRequiredDevices).toInt())
    , m_requiredRssi(int(settings.value(TestSettingKeys::BluetoothRequiredRssi, DefaultRequiredRssi).toLongLong()))
    , m_scanWindowMs(windowMs(settings.value(TestSettingKeys::BluetoothTimeout, DefaultTimeoutSeconds).toLongLong()))
    , m_rescanAllowed(settings.value(TestSettingKeys::BluetoothRescan, false).toBool())
{
    connect(m_frontend, &BluetoothScanTestFrontend::operatorAction, this, &BluetoothScanTest::onTestEvent);
    connect(this, &BluetoothScanTest::sceneRequested, m_frontend, &BluetoothScanTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &BluetoothScanTestFrontend::onAbort);
    const QString accepted = settings.value(TestSettingKeys::BluetoothAcceptedDevices).toString();
    // Splitting an empty string would give a list with one empty name, which would switch name
    // filtering on and match only unnamed devices.
    if (!accepted.isEmpty())
        m_acceptedNames = accepted.split(QLatin1Char(','));
    // Asking for more devices than there are accepted names is cut back: 5 required with 3 names
    // becomes 3. Without a list the count stays as configured.
    if (!m_acceptedNames.isEmpty() && m_acceptedNames.size() < m_requiredCount) {
        qCWarning(lcBluetoothScan) << "Required device count greater than number of 'accepted' devices provided. "
                                      "Required count has been reduced to count of 'accepted' devices";
        m_requiredCount = int(m_acceptedNames.size());
    }
    readDefaultAction(settings);
    m_scanTimer->setSingleShot(true);
    m_scanTimer->setInterval(m_scanWindowMs);
    connect(m_scanTimer, &QTimer::timeout, this, &BluetoothScanTest::onScanTimeout);
    qCDebug(lcBluetoothScan) << "Run with" << m_requiredCount << m_requiredRssi << m_scanWindowMs << m_rescanAllowed
                             << m_acceptedNames;
}

BluetoothScanTest::~BluetoothScanTest()
{
    // The test takes over disposal of the frontend, so the caller must not delete it.
    m_frontend->deleteLater();
}

void BluetoothScanTest::start(bool force)
{
    resetResults();
    emit started();
    if (Common::Utils::System::IsWinPE()) {
        qCDebug(lcBluetoothScan) << "Bluetooth test cannot be run on WinPE";
        addNote(tr("Note"), tr("Test not supported on this platform"));
        // On WinPE a forced run is a failure, while an unforced one gets the configured default
        // result.
        finish(force ? Fail : defaultResult());
        return;
    }
    // Forcing cannot conjure an adapter: only the override runs a test without one.
    if (HardwareFeatures::instance().supports(HardwareFeatures::Bluetooth)) {
        setDetail(TestDetailKeys::RssiThreshold, QString::number(m_requiredRssi));
        // Reports the window really used, so a configured 0 shows as 1 second.
        setDetail(TestDetailKeys::Timeout, QString::number(m_scanWindowMs / 1000));
        onTestEvent(BluetoothScanTestFrontend::TestStarted);
        return;
    }
    qCDebug(lcBluetoothScan) << "Skipping bluetooth scan test  - Not supported on this device";
    if (force)
        qCDebug(lcBluetoothScan) << "This test cannot be forced to run";
    addNote(tr("Note"), tr("Test not supported on this device"));
    finish(defaultResult());
}

// Ends the scan without recording a result here; the frontend hears of it through aborted. The
// state is reset first, so a late timeout is ignored by onScanTimeout().
void BluetoothScanTest::abort()
{
    m_state = NotRunning;
    m_scanTimer->stop();
    emit stopScanner();
    emit aborted();
}

void BluetoothScanTest::stopAndHide()
{
    m_scanTimer->stop();
    emit stopScanner();
    m_state = NotRunning;
    emit sceneRequested(BluetoothScanTestFrontend::Hidden);
}

// Central state machine: the state is changed before a nested event or scan is started, because
// these can call back in at once and are judged by the new state.
void BluetoothScanTest::onTestEvent(BluetoothScanTestFrontend::TestEvent action)
{
    qCDebug(lcBluetoothScan) << "Test event" << action << "in state" << m_state;
    // Checked ahead of the switch, so a skip is accepted in every state.
    if (action == BluetoothScanTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == BluetoothScanTestFrontend::TestStarted) {
            emit sceneRequested(BluetoothScanTestFrontend::ScanningForDevices);
            m_state = QueryPermissions;
            // No prompt is made here: the grant is raised directly, and QueryPermissions is passed
            // through at once.
            onTestEvent(BluetoothScanTestFrontend::PermissionGranted);
            return;
        }
        break;
    case QueryPermissions:
        if (action == BluetoothScanTestFrontend::PermissionGranted) {
            // Set before the scan starts, since startDeviceScan() reports a missing adapter
            // synchronously and that failure is only handled in ScanningForDevices.
            m_state = ScanningForDevices;
            startDeviceScan();
            return;
        }
        if (action == BluetoothScanTestFrontend::PermissionDenied) {
            addNote(tr("Note"), tr("Permission request for the test was denied."));
            finish(Skipped);
            return;
        }
        break;
    case ScanningForDevices:
        switch (action) {
        case BluetoothScanTestFrontend::BluetoothScanSuccessful:
            finish(Pass);
            return;
        case BluetoothScanTestFrontend::BluetoothScanFailure:
            addNote(tr("Note"), tr("Unable to perform scan due to an encountered error."));
            // An error can arrive while the window is still open, so timer and agent are stopped
            // here. With a missing adapter neither was started and both steps do nothing.
            m_scanTimer->stop();
            emit stopScanner();
            endFailedScan();
            return;
        case BluetoothScanTestFrontend::BluetoothScanTimeout:
            // onScanTimeout() has already stopped the timer and the agent.
            endFailedScan();
            return;
        default:
            break;
        }
        break;
    case ScanFailed:
        if (action == BluetoothScanTestFrontend::OperatorChoosesToRescan) {
            // Matches from the failed scan do not carry over; the rescan has to reach the full
            // count by itself.
            m_found = 0;
            emit sceneRequested(BluetoothScanTestFrontend::ScanningForDevices);
            m_state = QueryPermissions;
            onTestEvent(BluetoothScanTestFrontend::PermissionGranted);
            return;
        }
        if (action == BluetoothScanTestFrontend::OperatorChoosesToFail) {
            addNote(tr("Note"), tr("The operator determined the test result as failure."));
            finish(Fail);
            return;
        }
        break;
    }
    qCWarning(lcBluetoothScan) << "Invalid action in state " << m_state << ", action " << action;
}

void BluetoothScanTest::endFailedScan()
{
    // The test stays running in ScanFailed, with no result yet, until the operator rescans, fails
    // or skips it.
    if (m_rescanAllowed) {
        emit sceneRequested(BluetoothScanTestFrontend::ScanFailed);
        m_state = ScanFailed;
        return;
    }
    // Keeps an earlier note, such as the one on a scan error, from being joined by a misleading
    // one about thresholds.
    if (notes().isEmpty())
        addNote(tr("Note"), tr("The configured thresholds weren't met during the allotted scan window."));
    finish(Fail);
}

void BluetoothScanTest::startDeviceScan()
{
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
    QBluetoothLocalDevice adapter;
    if (!adapter.isValid()) {
        qCDebug(lcBluetoothScan) << "Bluetooth is not detected on this device";
        onTestEvent(BluetoothScanTestFrontend::BluetoothScanFailure);
        return;
    }
    adapter.powerOn();
    auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BluetoothScanTest::onDeviceDiscovered);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this, agent] {
        qCDebug(lcBluetoothScan) << "Bluetooth scan error encountered:" << agent->errorString();
        onTestEvent(BluetoothScanTestFrontend::BluetoothScanFailure);
    });
    // The agent is captured by this connection rather than held in a member, so emitting
    // stopScanner is how the other methods end it. With no scan active the signal has no receiver
    // and does nothing.
    connect(this, &BluetoothScanTest::stopScanner, agent, [this, agent] {
        // An agent being ended has nothing more to report: stopping may itself raise an
        // error, which would otherwise count against the window that just closed.
        QObject::disconnect(agent, nullptr, this, nullptr);
        if (agent->isActive())
            agent->stop();
        // Drops this connection, so the next scan's stopScanner reaches only its own agent.
        disconnect(this, &BluetoothScanTest::stopScanner, nullptr, nullptr);
        // Deferred because this can run inside the agent's own deviceDiscovered signal, where
        // deleting it directly would destroy the sender in mid-call.
        agent->deleteLater();
    });
    agent->start();
    m_scanTimer->start();
}

void BluetoothScanTest::onScanTimeout()
{
    // A timeout outside a scan is only logged and cannot change the result.
    if (m_state != ScanningForDevices) {
        qCWarning(lcBluetoothScan) << "Invalid state at timeout: " << m_state;
        return;
    }
    m_scanTimer->stop();
    emit stopScanner();
    onTestEvent(BluetoothScanTestFrontend::BluetoothScanTimeout);
}

// RSSI values are normally negative and closer to zero is stronger: with a threshold of -80, -75
// counts and -90 does not. Names must match an entry in full, ignoring case, and an empty list
// accepts every name.
bool BluetoothScanTest::counts(const QString& name, int rssi) const
{
    if (rssi < m_requiredRssi)
        return false;
    return m_acceptedNames.isEmpty() || m_acceptedNames.contains(name, Qt::CaseInsensitive);
}

void BluetoothScanTest::onDeviceDiscovered(const QBluetoothDeviceInfo& device)
{
    const QString name = device.name();
    qCDebug(lcBluetoothScan) << "Bluetooth device found: " << name;
    if (!counts(name, device.rssi())) {
        if (m_acceptedNames.isEmpty())
            qCDebug(lcBluetoothScan) << "Device does not meet RSSI threshold...";
        else
            qCDebug(lcBluetoothScan) << "Device is not accepted by the user or does not meet RSSI threshold...";
        return;
    }
    // Equality rather than "at least" makes success fire once, on the device that completes the
    // count.
    if (++m_found == m_requiredCount) {
        // Timer and agent are stopped before success is raised, as the state machine's success
        // branch only records the pass.
        m_scanTimer->stop();
        emit stopScanner();
        recordEndTime();
        onTestEvent(BluetoothScanTestFrontend::BluetoothScanSuccessful);
    }
}

} // namespace zkq::vormish
