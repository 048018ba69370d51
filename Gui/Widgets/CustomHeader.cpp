#include "Gui/Widgets/CustomHeader.h"

#include "Gui/Utils/Initialization.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

CustomHeader::CustomHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
    , addPixmap_(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-plus-white.svg"), 400))
{
    setFocusPolicy(Qt::TabFocus);
    setSectionsClickable(true);
    setMouseTracking(true);
}

void CustomHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, QColor(250, 250, 250));
    painter->setPen(QColor(240, 240, 240));
    painter->drawLine(rect.left(), rect.bottom() - 2, rect.right(), rect.bottom());
    if (logicalIndex == AddSection) {
        // A styled button drawn in place: the header owns no child widgets.
        QPushButton look;
        look.setObjectName(QStringLiteral("ReverseIconCircle"));
        look.setIconSize(QSize(24, 24));
        look.setFixedSize(28, 28);
        look.ensurePolished();
        QStyleOptionButton option;
        option.initFrom(&look);
        option.rect = rect.adjusted(11, 6, -11, -6);
        option.icon = QIcon(addPixmap_);
        option.iconSize = QSize(24, 24);
        option.state = QStyle::State_Enabled;
        if (hovered_) {
            option.state |= QStyle::State_MouseOver;
        }
        if (pressed_) {
            option.state |= QStyle::State_Sunken;
        }
        look.style()->drawControl(QStyle::CE_PushButton, &option, painter, &look);
        addButton_ = option.rect;
    } else {
        QFont font = painter->font();
        font.setBold(true);
        font.setPixelSize(12);
        painter->setFont(font);
        painter->setPen(QColor(76, 76, 76));
        const bool centred = logicalIndex == 0 || (logicalIndex >= 5 && logicalIndex <= 7);
        painter->drawText(rect.adjusted(2, 0, 0, 0), (centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter),
                          model() ? model()->headerData(logicalIndex, orientation()).toString() : QString());
    }
    painter->restore();
}

void CustomHeader::RepaintAddSection()
{
    viewport()->update(sectionViewportPosition(AddSection), 0, sectionSize(AddSection), height());
}

void CustomHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (logicalIndexAt(at) == AddSection) {
        const bool over = addButton_.contains(at);
        if (over != hovered_) {
            hovered_ = over;
            RepaintAddSection();
        }
    }
    QHeaderView::mouseMoveEvent(event);
}

void CustomHeader::leaveEvent(QEvent* event)
{
    if (hovered_) {
        hovered_ = false;
        RepaintAddSection();
    }
    QHeaderView::leaveEvent(event);
}

void CustomHeader::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (logicalIndexAt(at) == AddSection && addButton_.contains(at)) {
        pressed_ = true;
        RepaintAddSection();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void CustomHeader::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (logicalIndexAt(at) == AddSection && addButton_.contains(at) && pressed_) {
        emit AddFieldClicked();
    }
    pressed_ = false;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}
