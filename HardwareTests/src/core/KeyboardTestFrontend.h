#pragma once

#include <QObject>

namespace zkq::vormish {

// What the keyboard test asks of its operator side.
class KeyboardTestFrontend : public QObject {
    Q_OBJECT

public:
    enum class TestEvent {
        TestStarted = 0,
        OperatorConfirmsAttention = 1,
        OperatorSkipsTest = 2,
        OperatorChoosesToPass = 3,
        OperatorChoosesToFail = 4
    };
    Q_ENUM(TestEvent)
    enum class OperatorView { Hidden = 0, RequestOperatorAttention = 1, Listening = 2 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::KeyboardTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::KeyboardTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
