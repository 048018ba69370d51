#include "Gui/Widgets/NavItem.h"

#include <QAction>
#include <QActionEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

NavItem::NavItem(QWidget* parent)
    : QToolButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void NavItem::SetCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    setToolButtonStyle(collapsed ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    UpdateToolTip();
}

void NavItem::UpdateToolTip()
{
    QAction* action = defaultAction();
    setToolTip(collapsed_ && action ? action->toolTip() : QString());
}

void NavItem::actionEvent(QActionEvent* event)
{
    QToolButton::actionEvent(event);
    if (event->type() != QEvent::ActionAdded && event->type() != QEvent::ActionChanged) {
        return;
    }
    QAction* action = event->action();
    if (!action || action != defaultAction()) {
        return;
    }
    setIcon(action->icon());
    setText(action->text());
    setVisible(action->isVisible());
    setEnabled(action->isEnabled());
    setCheckable(action->isCheckable());
    setChecked(action->isChecked());
    UpdateToolTip();
    setIconSize(QSize(24, 24));
    // A screen chosen from the open pop-up closes it.
    if (event->type() == QEvent::ActionChanged && !collapsed_ && isChecked()) {
        emit actionTriggered();
    }
}

void NavItem::focusInEvent(QFocusEvent* event)
{
    if (collapsed_ && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)) {
        emit focusReceived(this);
    }
    QToolButton::focusInEvent(event);
}

void NavItem::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);

    if (option.state & (QStyle::State_Sunken | QStyle::State_On | QStyle::State_Raised)) {
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect box = rect().adjusted(frame, frame, -frame, -frame);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        box.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                      style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }

    QIcon::Mode mode = QIcon::Normal;
    if (!isEnabled()) {
        mode = QIcon::Disabled;
    } else if ((option.state & QStyle::State_MouseOver) && autoRaise()) {
        mode = QIcon::Active;
    }
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = icon().pixmap(iconSize(), mode, state);

    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
        flags |= Qt::TextHideMnemonic;
    } else {
        flags |= Qt::TextShowMnemonic;
    }
    const QPalette::ColorRole textRole = QPalette::ButtonText;

    if (toolButtonStyle() == Qt::ToolButtonTextOnly || icon().isNull()) {
        const QRect textBox = QStyle::visualRect(layoutDirection(), rect(), box.adjusted(10, 0, 0, 0));
        style()->drawItemText(&painter, textBox, flags, palette(), isEnabled(), text(), textRole);
        return;
    }
    if (toolButtonStyle() == Qt::ToolButtonIconOnly) {
        style()->drawItemPixmap(&painter, box, Qt::AlignCenter, pixmap);
        return;
    }
    const QRect iconBox(box.left() + 10, box.top(), iconSize().width(), box.height());
    const QRect textBox(iconBox.right() + 1 + 10, box.top(), box.right() - iconBox.right() - 10, box.height());
    style()->drawItemPixmap(&painter, QStyle::visualRect(layoutDirection(), rect(), iconBox), Qt::AlignCenter, pixmap);
    style()->drawItemText(&painter, QStyle::visualRect(layoutDirection(), rect(), textBox), flags, palette(),
                          isEnabled(), text(), textRole);
}
