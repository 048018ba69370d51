#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/WifiTestFrontend.h"

namespace zkq::vormish {

class WifiTestWorker;

// Proves the Wi-Fi adapter carries traffic: connected to the target network (or the
// current one), a ping of the target through it is answered within ten attempts.
class WifiTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, QueryPermissions = 1, Connecting = 2, Pinging = 3, Disconnecting = 4 };
    Q_ENUM(State)

    // tickMs scales the pause between pings; only tests shorten it.
    WifiTest(WifiTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr,
             int tickMs = ITest::TickMs);
    ~WifiTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    QString targetIp() const { return m_targetIp; }
    bool hasWorker() const { return m_worker != nullptr; }
    // The built-in ping target when the settings name none; empty unless the build sets one.
    static QString defaultTarget();

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onPermissionGranted();
    void onPermissionDenied();
    void onPing();
    void onDisconnect();
    void onFail();
    void onPass();

signals:
    void sceneRequested(zkq::vormish::WifiTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::WifiTestFrontend::TestEvent action);

private:
    void startWorker();
    void stopWorker();

    State m_state = NotRunning;
    WifiTestFrontend* m_frontend;
    WifiTestWorker* m_worker = nullptr;
    QString m_targetSsid;
    QString m_password;
    QString m_targetIp;
    int m_pauseMs;
};

} // namespace zkq::vormish
