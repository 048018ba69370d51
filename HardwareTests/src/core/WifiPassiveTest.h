#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/WifiPassiveTestFrontend.h"

#include <QStringList>

namespace zkq::vormish {

class WifiPassiveTestWorker;

// Proves the Wi-Fi adapter receives: one scan must see enough networks stronger than
// the required signal, and with accepted SSIDs only those, within the time limit.
class WifiPassiveTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, QueryPermissions = 1, ScanningNetworks = 2 };
    Q_ENUM(State)

    static constexpr int DefaultRequiredSsids = 1;
    static constexpr int DefaultRequiredRssi = -50;
    static constexpr int DefaultTimeoutSeconds = 10;

    // tickMs scales the pause between scans; only tests shorten it.
    WifiPassiveTest(WifiPassiveTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr,
                    int tickMs = ITest::TickMs);
    ~WifiPassiveTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int requiredCount() const { return m_requiredCount; }
    int requiredRssi() const { return m_requiredRssi; }
    int timeLimitMs() const { return m_timeLimitMs; }
    const QStringList& acceptedSsids() const { return m_acceptedSsids; }
    bool hasWorker() const { return m_worker != nullptr; }
    // The scans the running worker has made; 0 without one.
    int workerScans() const;

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onPass();
    void onFail();
    void onPermissionGranted();
    void onPermissionDenied();

signals:
    void sceneRequested(zkq::vormish::WifiPassiveTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::WifiPassiveTestFrontend::TestEvent event);

private:
    void startWorker();
    void stopWorker();

    State m_state = NotRunning;
    WifiPassiveTestFrontend* m_frontend;
    WifiPassiveTestWorker* m_worker = nullptr;
    int m_requiredRssi;
    int m_requiredCount;
    int m_timeLimitMs;
    QStringList m_acceptedSsids;
    int m_pauseMs;
};

} // namespace zkq::vormish
