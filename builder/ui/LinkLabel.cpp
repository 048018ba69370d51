#include "builder/ui/LinkLabel.h"

#include <QFocusEvent>
#include <QKeyEvent>

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    // The label's own focus step selects its first or last link.
    if (event->reason() == Qt::TabFocusReason)
        focusNextPrevChild(true);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(false);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        QKeyEvent returnPress(QEvent::KeyPress, Qt::Key_Return, event->modifiers());
        QLabel::keyPressEvent(&returnPress);
        return;
    }
    QLabel::keyPressEvent(event);
}
