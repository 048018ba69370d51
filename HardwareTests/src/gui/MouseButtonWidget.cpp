/*
 * Draws one part of the mouse picture from two pixmaps loaded at construction, and swaps between
 * them when its state is set. It does not react to input itself: the owner calls setActive().
 */
#include "HardwareTests/src/gui/MouseButtonWidget.h"

#include "HardwareTests/src/gui/TestIcons.h"

#include <QLabel>
#include <QTransform>
#include <QVBoxLayout>

namespace zkq::vormish {

namespace {

// In MouseWidget two keys stand side by side, and 2 x 74 gives the 148 pixel width of the base
// below them.
const QSize KeySize(74, 96);
const QSize WheelSize(28, 57);

QPixmap mirrored(const QPixmap& pixmap)
{
    // A scale of -1 across flips left and right only; the fast mode copies pixels without
    // smoothing.
    return pixmap.transformed(QTransform::fromScale(-1, 1), Qt::FastTransformation);
}

} // namespace

MouseButtonWidget::MouseButtonWidget(Qt::MouseButton button, QWidget* parent)
    : QWidget(parent)
    , m_button(button)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (button == Qt::MiddleButton) {
        m_activePixmap = loadIcon(TestIcons::MouseWheelActive, WheelSize);
        m_inactivePixmap = loadIcon(TestIcons::MouseWheelInactive, WheelSize);
    } else {
        m_activePixmap = loadIcon(TestIcons::MouseKeyActive, KeySize);
        m_inactivePixmap = loadIcon(TestIcons::MouseKeyInactive, KeySize);
        // The right key is the left one seen in a mirror.
        if (button == Qt::RightButton) {
            m_activePixmap = mirrored(m_activePixmap);
            m_inactivePixmap = mirrored(m_inactivePixmap);
        }
    }
    m_picture = new QLabel;
    m_picture->setPixmap(m_inactivePixmap);
    layout->addWidget(m_picture);
}

void MouseButtonWidget::setActive(bool active)
{
    m_active = active;
    m_picture->setPixmap(active ? m_activePixmap : m_inactivePixmap);
}

} // namespace zkq::vormish
