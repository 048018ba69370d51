#pragma once

#include <QObject>

namespace zkq::vormish {

// What the passive Wi-Fi scan test asks of its operator side.
class WifiPassiveTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorSkipsTest = 1,
        PermissionGranted = 2,
        PermissionDenied = 3,
        ScanSuccessfull = 4,
        ScanFailed = 5,
        ScanTimedOut = 6
    };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, ScanningNetworks = 1, TestPassed = 2 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::WifiPassiveTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::WifiPassiveTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
