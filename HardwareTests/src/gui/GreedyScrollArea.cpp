/*
 * Scrolls from the keyboard and keeps the area's place in the tab order in step with its
 * scrollbars. Both the resize and the show event let the base class work first and then end in
 * updateFocusPolicy(). Gaining focus by Tab puts a property on both bars, and losing focus takes
 * it off, so a style sheet can draw the focus there.
 */
#include "HardwareTests/src/gui/GreedyScrollArea.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace zkq::vormish {

namespace {

// The style sheets mark keyboard focus through this property of the scrollbars.
constexpr const char* TabFocusProperty = "tabFocus";

} // namespace

GreedyScrollArea::GreedyScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::TabFocus);
}

QSize GreedyScrollArea::sizeHint() const
{
    // With no content widget there is nothing to ask, so the base class's hint stands.
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

void GreedyScrollArea::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // Steps past either end are harmless, as setValue() clamps to the bar's range. Only keys not
    // listed here reach the base class.
    switch (event->key()) {
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - ScrollStep);
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + ScrollStep);
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - ScrollStep);
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + ScrollStep);
        break;
    case Qt::Key_PageUp:
        vertical->setValue(vertical->value() - vertical->pageStep());
        break;
    case Qt::Key_PageDown:
        vertical->setValue(vertical->value() + vertical->pageStep());
        break;
    default:
        QScrollArea::keyPressEvent(event);
    }
}

void GreedyScrollArea::focusInEvent(QFocusEvent* event)
{
    // Focus gained by a click or from code leaves the bars unmarked.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        markTabFocus(true);
    QScrollArea::focusInEvent(event);
}

void GreedyScrollArea::focusOutEvent(QFocusEvent* event)
{
    // Setting an invalid QVariant removes the dynamic property, where false would leave it set.
    markTabFocus(QVariant());
    QScrollArea::focusOutEvent(event);
}

void GreedyScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateFocusPolicy();
}

void GreedyScrollArea::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    updateFocusPolicy();
}

void GreedyScrollArea::markTabFocus(const QVariant& value)
{
    horizontalScrollBar()->setProperty(TabFocusProperty, value);
    verticalScrollBar()->setProperty(TabFocusProperty, value);
}

void GreedyScrollArea::updateFocusPolicy()
{
    // The bars the area is about to show: their visibility follows a range change only
    // at the next turn of the event loop.
    const auto shows = [](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
        // A range of 0 to 0 means that everything fits; 0 to 40 means 40 pixels are out of sight.
        return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
    };
    const bool scrollable = shows(horizontalScrollBar(), horizontalScrollBarPolicy())
        || shows(verticalScrollBar(), verticalScrollBarPolicy());
    setFocusPolicy(scrollable ? Qt::TabFocus : Qt::NoFocus);
}

} // namespace zkq::vormish
