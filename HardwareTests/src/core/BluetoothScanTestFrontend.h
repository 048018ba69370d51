#pragma once

#include <QObject>

namespace zkq::vormish {

// What the Bluetooth scan test asks of its operator side.
class BluetoothScanTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        PermissionGranted = 1,
        PermissionDenied = 2,
        OperatorSkipsTest = 3,
        OperatorChoosesToRescan = 4,
        OperatorChoosesToFail = 5,
        BluetoothScanSuccessful = 6,
        BluetoothScanFailure = 7,
        BluetoothScanTimeout = 8
    };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, ScanningForDevices = 1, ScanFailed = 2 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::BluetoothScanTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::BluetoothScanTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
