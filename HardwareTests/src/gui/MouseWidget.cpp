/*
 * Composes the mouse picture from two overlaid columns, the body with its keys and the wheel with
 * its arrows, and updates it from events handed in from outside. A button release lights the
 * matching part, which stays lit until resetButtons(). Turning the wheel only shows an arrow,
 * which a single-shot timer hides; the wheel itself lights on a middle-button release.
 */
#include "HardwareTests/src/gui/MouseWidget.h"

#include "HardwareTests/src/gui/MouseButtonWidget.h"
#include "HardwareTests/src/gui/TestIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zkq::vormish {

namespace {

const QSize ArrowSize(20, 20);
const QSize BaseSize(148, 140);

QLabel* arrow(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(loadIcon(QString::fromLatin1(name), ArrowSize));
    // Keeps the arrow's place in the column while it is hidden, so the wheel does not jump when an
    // arrow comes or goes.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

QWidget* transparentColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setAutoFillBackground(false);
    column->setStyleSheet(QStringLiteral("background-color: transparent"));
    return column;
}

} // namespace

MouseWidget::MouseWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* wheel = new MouseButtonWidget(Qt::MiddleButton);
    auto* left = new MouseButtonWidget(Qt::LeftButton);
    auto* right = new MouseButtonWidget(Qt::RightButton);
    m_buttons = { wheel, left, right };

    // The wheel and its arrows, laid over the body.
    QWidget* wheelColumn = transparentColumn(this);
    auto* wheelLayout = new QVBoxLayout(wheelColumn);
    wheelLayout->setSpacing(0);
    wheelLayout->setContentsMargins(2, 0, 0, 0);
    m_upArrow = arrow(TestIcons::ArrowUp, wheelColumn);
    m_downArrow = arrow(TestIcons::ArrowDown, wheelColumn);
    wheelLayout->addWidget(m_upArrow, 0, Qt::AlignHCenter);
    wheelLayout->addSpacing(20);
    wheelLayout->addWidget(wheel, 0, Qt::AlignHCenter);
    wheelLayout->addSpacing(24);
    wheelLayout->addWidget(m_downArrow, 0, Qt::AlignHCenter);
    wheelLayout->addStretch();

    QWidget* bodyColumn = transparentColumn(this);
    auto* bodyLayout = new QVBoxLayout(bodyColumn);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Starts the keys 26 pixels down, the arrow height of 20 plus 6, which leaves the up arrow
    // clear room above them.
    bodyLayout->addSpacing(ArrowSize.height() + 6);
    auto* keys = new QHBoxLayout;
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(0);
    keys->addStretch();
    keys->addWidget(left);
    keys->addWidget(right);
    keys->addStretch();
    bodyLayout->addLayout(keys);
    auto* base = new QHBoxLayout;
    base->setContentsMargins(0, 0, 0, 0);
    auto* body = new QLabel;
    body->setPixmap(loadIcon(TestIcons::MouseBase, BaseSize));
    base->addStretch();
    base->addWidget(body);
    base->addStretch();
    bodyLayout->addLayout(base);
    bodyLayout->addStretch();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Both columns share cell 0, 0, so the grid lays them over each other instead of side by side;
    // raise() then puts the wheel column on top.
    grid->addWidget(bodyColumn, 0, 0);
    grid->addWidget(wheelColumn, 0, 0);
    wheelColumn->raise();

    m_arrowTimer = new QTimer(this);
    m_arrowTimer->setInterval(ArrowMs);
    m_arrowTimer->setSingleShot(true);
    // One timeout hides both arrows, so it need not know which one is showing.
    connect(m_arrowTimer, &QTimer::timeout, m_upArrow, &QWidget::hide);
    connect(m_arrowTimer, &QTimer::timeout, m_downArrow, &QWidget::hide);
}

void MouseWidget::resetButtons()
{
    for (MouseButtonWidget* button : std::as_const(m_buttons))
        button->setActive(false);
}

// Buttons already lit are passed over, and a button with no part in the picture, such as a back
// key, changes nothing.
void MouseWidget::onMouseEvent(QMouseEvent* mouseEvent)
{
    for (MouseButtonWidget* button : std::as_const(m_buttons)) {
        if (button->button() == mouseEvent->button() && !button->isActive()) {
            button->setActive(true);
            return;
        }
    }
}

void MouseWidget::onWheelEvent(QWheelEvent* wheelEvent)
{
    const bool up = wheelEvent->angleDelta().y() > 0;
    m_upArrow->setVisible(up);
    m_downArrow->setVisible(!up);
    // Starting a running timer begins its interval anew, so the arrow goes 750 ms after the last
    // turn: turns at 0 and 500 ms keep it up until 1250 ms.
    m_arrowTimer->start();
}

} // namespace zkq::vormish
