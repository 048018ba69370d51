#pragma once

#include <QObject>

namespace zkq::vormish {

// What the Ethernet test asks of its operator side.
class EthernetTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorSkipsTest = 1,
        InterfacesUnavailable = 2,
        TestPassed = 3,
        TestFailed = 4
    };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden = 0, TestRunning = 1 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::EthernetTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::EthernetTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
