/*
 * Paints the header's sections itself and puts a check box into section 0. paintSection() records
 * where it drew the box and mousePressEvent() tests presses against that record, so the box reacts
 * only once it has been painted. A press does not change the check state here: it emits
 * checkBoxClicked, and the state changes through setCheckState().
 */
#include "builder/ui/CheckBoxHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

const QColor Background(0xFA, 0xFA, 0xFA);
const QColor SeparatorColor(0xF0, 0xF0, 0xF0);
const QColor Text(0x4C, 0x4C, 0x4C);

} // namespace

CheckBoxHeader::CheckBoxHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void CheckBoxHeader::mousePressEvent(QMouseEvent* event)
{
    if (orientation() == Qt::Horizontal && m_checkBoxRect.contains(event->position().toPoint())) {
        emit checkBoxClicked();
        // Repaints after the directly connected receivers have run, so that a state they set is
        // shown; setCheckState() itself does not repaint.
        updateSection(0);
    }
    QHeaderView::mousePressEvent(event);
}

void CheckBoxHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, Background);
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    if (logicalIndex != 0 || orientation() != Qt::Horizontal) {
        painter->setFont(bold);
        painter->setPen(Text);
        painter->drawText(rect.translated(10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }
    painter->setPen(SeparatorColor);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    QStyleOptionButton option;
    option.initFrom(this);
    // The three flags are cleared first, so that exactly one of them is set afterwards.
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    option.state |= m_checkState == 2 ? QStyle::State_On
        : m_checkState == 1           ? QStyle::State_NoChange
                                      : QStyle::State_Off;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    option.rect = QRect(QPoint(rect.left() + 10, rect.center().y() - indicator.height() / 2), indicator.size());
    m_checkBoxRect = option.rect;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
    painter->setFont(bold);
    painter->setPen(Text);
    // QRect::right() is the last pixel inside, hence the + 1. In a section from 0 to 99 a 13 pixel
    // box covers 10 to 22 and the text 29 to 99.
    const QRect textRect(option.rect.right() + 1 + 6, rect.top(), rect.right() - option.rect.right() - 6,
                         rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}
