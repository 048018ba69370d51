#pragma once

#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

namespace zkq::vormish {

// Reports the button releases and wheel turns that reach the object it watches, and lets
// them on.
class MouseEventFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void mouseEvent(QMouseEvent* event);
    void wheelEvent(QWheelEvent* event);
};

} // namespace zkq::vormish
