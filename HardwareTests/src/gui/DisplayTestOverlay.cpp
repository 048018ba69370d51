/*
 * Paints one colour from a fixed list over the widget and moves m_index through the list on mouse
 * presses.
 */
#include "HardwareTests/src/gui/DisplayTestOverlay.h"

#include <QMouseEvent>
#include <QPainter>

namespace zkq::vormish {

DisplayTestOverlay::DisplayTestOverlay(QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
    , m_colours { QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 255, 255) }
{
    setAttribute(Qt::WA_MouseTracking);
}

void DisplayTestOverlay::mousePressEvent(QMouseEvent* event)
{
    // With five colours, a left press at index 4 gives 5 and emits completed() without moving; a
    // right press at index 0 gives -1 and is ignored, as is any other button, whose step is 0.
    const int step = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? -1 : 0;
    const int next = m_index + step;
    if (next >= m_colours.size()) {
        emit completed();
        return;
    }
    if (next >= 0 && next != m_index) {
        m_index = next;
        repaint();
    }
}

void DisplayTestOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_colours.at(m_index));
}

} // namespace zkq::vormish
