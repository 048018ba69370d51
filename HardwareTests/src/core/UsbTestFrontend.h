#pragma once

#include "common/Platform/UsbPort.h"

#include <QObject>

namespace zkq::vormish {

// What the USB port test asks of its operator side: the views, and each port the
// listener reports, first as added and then as its state changes.
class UsbTestFrontend : public QObject {
    Q_OBJECT

public:
    enum class TestEvent {
        TestStarted = 0,
        OperatorConfirmsStart = 1,
        OperatorSkipsTest = 2,
        OperatorFailsTest = 3,
        OperatorPassesTest = 4
    };
    Q_ENUM(TestEvent)
    enum class OperatorView { Hidden = 0, WaitingForStart = 1, WaitingForInput = 2 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::UsbTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::UsbTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void onPortInfoAdded(Common::Platform::UsbPort port) = 0;
    virtual void onPortInfoUpdated(Common::Platform::UsbPort port) = 0;
};

} // namespace zkq::vormish
