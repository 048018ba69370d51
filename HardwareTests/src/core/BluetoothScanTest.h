#pragma once

#include "HardwareTests/src/core/BluetoothScanTestFrontend.h"
#include "HardwareTests/src/core/ITest.h"

#include <QStringList>

class QBluetoothDeviceInfo;
class QTimer;

namespace zkq::vormish {

// Proves the Bluetooth adapter works: enough devices seen strong enough, and with the
// accepted names only those, within the scan window.
class BluetoothScanTest : public ITest {
    Q_OBJECT

public:
    // ScanFailed shares its name with a view: it lives in the class, the view in the
    // front end.
    enum State { NotRunning = 0, QueryPermissions = 1, ScanningForDevices = 2, ScanFailed = 3 };
    Q_ENUM(State)

    static constexpr int DefaultRequiredDevices = 1;
    static constexpr int DefaultRequiredRssi = -55;
    static constexpr int DefaultTimeoutSeconds = 30;

    BluetoothScanTest(BluetoothScanTestFrontend* frontend, QMap<QString, QVariant>& settings,
                      QObject* parent = nullptr);
    ~BluetoothScanTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int requiredCount() const { return m_requiredCount; }
    int requiredRssi() const { return m_requiredRssi; }
    int scanWindowMs() const { return m_scanWindowMs; }
    const QStringList& acceptedNames() const { return m_acceptedNames; }
    int found() const { return m_found; }

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onDeviceDiscovered(const QBluetoothDeviceInfo& device);

signals:
    void sceneRequested(zkq::vormish::BluetoothScanTestFrontend::OperatorView scene);
    void stopScanner();

protected slots:
    void onTestEvent(zkq::vormish::BluetoothScanTestFrontend::TestEvent action);
    void onScanTimeout();

private:
    void startDeviceScan();
    void endFailedScan();
    // Judges one report: whether it counts towards the required number.
    bool counts(const QString& name, int rssi) const;

    State m_state = NotRunning;
    BluetoothScanTestFrontend* m_frontend;
    QTimer* m_scanTimer;
    int m_found = 0;
    int m_requiredCount;
    int m_requiredRssi;
    int m_scanWindowMs;
    bool m_rescanAllowed;
    QStringList m_acceptedNames;
};

} // namespace zkq::vormish
