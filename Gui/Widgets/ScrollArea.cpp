/*
 * Moves the scroll bars from the keyboard and keeps two things in step with them: a "tabFocus"
 * style property on both bars, and the area's own focus policy. The property is set when focus
 * arrives by Tab or Backtab and cleared on focus loss. The policy is worked out again after the
 * base class has handled a resize or show, since it depends on which bars are visible by then.
 */
#include "Gui/Widgets/ScrollArea.h"

#include "Gui/Utils/Initialization.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

ScrollArea::ScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::TabFocus);
}

void ScrollArea::focusInEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        Gui::Utils::SetStyleProperty(verticalScrollBar(), "tabFocus", true);
        Gui::Utils::SetStyleProperty(horizontalScrollBar(), "tabFocus", true);
    }
    QScrollArea::focusInEvent(event);
}

void ScrollArea::focusOutEvent(QFocusEvent* event)
{
    // Cleared whatever the reason for the focus loss, so the mark does not outlive the focus that
    // set it.
    Gui::Utils::SetStyleProperty(verticalScrollBar(), "tabFocus", QVariant());
    Gui::Utils::SetStyleProperty(horizontalScrollBar(), "tabFocus", QVariant());
    QScrollArea::focusOutEvent(event);
}

void ScrollArea::keyPressEvent(QKeyEvent* event)
{
    // QScrollBar::setValue clamps to the bar's range.
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Left:
        // From value 10 a step of 20 asks for -10 and ends at the bar's minimum, 0.
        horizontal->setValue(horizontal->value() - arrowStep_);
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + arrowStep_);
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - arrowStep_);
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + arrowStep_);
        break;
    case Qt::Key_PageUp:
        vertical->setValue(vertical->value() - vertical->pageStep());
        break;
    case Qt::Key_PageDown:
        vertical->setValue(vertical->value() + vertical->pageStep());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        break;
    }
}

void ScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    UpdateFocusPolicy();
}

void ScrollArea::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    UpdateFocusPolicy();
}

void ScrollArea::UpdateFocusPolicy()
{
    // A child counts as visible only while its ancestors are shown, so a resize before the first
    // show yields NoFocus; showEvent corrects that.
    const bool canScroll = verticalScrollBar()->isVisible() || horizontalScrollBar()->isVisible();
    setFocusPolicy(canScroll ? Qt::TabFocus : Qt::NoFocus);
}
