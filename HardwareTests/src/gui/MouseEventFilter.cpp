/*
 * Turns button releases and wheel turns into signals carrying the live event, which is valid only
 * during the call, so receivers should connect directly.
 */
#include "HardwareTests/src/gui/MouseEventFilter.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace zkq::vormish {

bool MouseEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        emit mouseEvent(static_cast<QMouseEvent*>(event));
    else if (event->type() == QEvent::Wheel)
        emit wheelEvent(static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

} // namespace zkq::vormish
