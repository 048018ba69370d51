/*
 * Reports through close that it should go away, on focus loss or on Escape or Tab, and leaves the
 * hiding and deleting to the receiver.
 */
#include "Gui/Widgets/StatusPopup.h"

#include <QKeyEvent>

StatusPopup::StatusPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    // Without this attribute Qt sends no HoverLeave, which StatusContainer's event filter waits
    // for.
    setAttribute(Qt::WA_Hover);
    setFrameStyle(QFrame::Panel | QFrame::Plain);
}

void StatusPopup::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    emit close();
}

void StatusPopup::keyPressEvent(QKeyEvent* event)
{
    if (isVisible() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab)) {
        event->ignore();
        emit close();
        return;
    }
    QFrame::keyPressEvent(event);
}
