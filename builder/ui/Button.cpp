/*
 * Notes on focus-in whether Tab or Backtab brought the focus, and paints with the style's focus
 * flag replaced by that note.
 */
#include "builder/ui/Button.h"

#include <QFocusEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

Button::Button(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // TabFocus leaves out click focus, so a mouse press does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
}

void Button::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void Button::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QPushButton::focusOutEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state.setFlag(QStyle::State_HasFocus, m_keyboardFocus);
    painter.drawControl(QStyle::CE_PushButton, option);
}
