#pragma once

#include <QObject>

namespace zkq::vormish {

// What the mouse test asks of its operator side.
class MouseTestFrontend : public QObject {
    Q_OBJECT

public:
    enum class TestEvent { Start = 0, Skip = 1, Fail = 2, Pass = 3 };
    Q_ENUM(TestEvent)
    enum class OperatorView { Hidden = 0, TestPrompt = 1 };
    Q_ENUM(OperatorView)

    using QObject::QObject;

signals:
    void operatorAction(zkq::vormish::MouseTestFrontend::TestEvent action);

public slots:
    virtual void show(zkq::vormish::MouseTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
};

} // namespace zkq::vormish
