#include "Gui/Widgets/FooterPopup.h"

#include <QKeyEvent>
#include <QMouseEvent>

FooterPopup::FooterPopup(const QRect& anchor, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , anchor_(anchor)
{
    setAttribute(Qt::WA_Hover);
    setFrameStyle(QFrame::Panel | QFrame::Plain);
    setMouseTracking(true);
}

void FooterPopup::mouseMoveEvent(QMouseEvent* event)
{
    if (isVisible() && !anchor_.contains(event->globalPosition().toPoint())) {
        event->ignore();
        emit close();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void FooterPopup::keyPressEvent(QKeyEvent* event)
{
    if (isVisible() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab)) {
        event->ignore();
        emit close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FooterPopup::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    emit close();
}
