#include "Gui/Widgets/NavPopup.h"

#include <QKeyEvent>

NavPopup::NavPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_Hover);
    setFrameStyle(QFrame::Panel | QFrame::Plain);
    setFocusPolicy(Qt::NoFocus);
}

void NavPopup::keyPressEvent(QKeyEvent* event)
{
    if (isVisible() && event->key() == Qt::Key_Escape) {
        event->ignore();
        emit close();
        return;
    }
    QFrame::keyPressEvent(event);
}
