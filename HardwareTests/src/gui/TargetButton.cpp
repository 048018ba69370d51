#include "HardwareTests/src/gui/TargetButton.h"

#include <QMouseEvent>

namespace zkq::vormish {

void TargetButton::mousePressEvent(QMouseEvent* event)
{
    // A push button knows only the left button; the right one counts here too.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit pressed();
    QPushButton::mousePressEvent(event);
}

} // namespace zkq::vormish
