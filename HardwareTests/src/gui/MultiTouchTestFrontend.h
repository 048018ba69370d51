#pragma once

#include <QList>
#include <QObject>
#include <QPointF>

namespace zkq::vormish {

// What the multi-touch test asks of its operator side: touch points in coordinates of
// the surface (0 to 1 across and down), presses and the operator's choices.
class MultiTouchTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted,
        OperatorCompletedMultiTouch,
        OperatorCompletedPress,
        OperatorCompletedTouchCoverage,
        OperatorSkipsTest,
        OperatorChoosesToFail
    };
    Q_ENUM(TestEvent)
    enum OperatorView { Hidden, MultiTouchCheck, PressCheck, TouchCoverage };
    Q_ENUM(OperatorView)

    using QObject::QObject;

    // Whether the surface can be pressed; without, the press check is left out.
    virtual bool supportsPressCheck() const = 0;

signals:
    void operatorAction(zkq::vormish::MultiTouchTestFrontend::TestEvent action);
    void areaTouched(const QList<QPointF>& touches);
    void areaPressed();

public slots:
    virtual void show(zkq::vormish::MultiTouchTestFrontend::OperatorView view) = 0;
    virtual void onAbort() = 0;
    virtual void updateTouchedSlots(const QList<bool>& touchedSlots) = 0;
};

} // namespace zkq::vormish
