#pragma once

#include <QObject>

namespace zkq::vormish {

// What the Wi-Fi connection test asks of its operator side.
class WifiTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorSkipsTest = 1,
        PermissionGranted = 2,
        PermissionDenied = 3,
        PingTarget = 4,
        Disconnect = 5,
        TestFailed = 6,
        TestPassed = 7
    };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, TryingConnection = 1, TryingPingTest = 2, Disconnecting = 3 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::WifiTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::WifiTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
