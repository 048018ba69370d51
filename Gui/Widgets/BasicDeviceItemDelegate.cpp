/*
 * Draws a device row in two steps: the style paints the empty item, then the two text lines go on
 * top, from the bottom up. The texts come solely from the index's DeviceItem roles, so the model
 * has to fill those.
 */
#include "Gui/Widgets/BasicDeviceItemDelegate.h"

#include "Gui/Widgets/DeviceItem.h"
#include "common/Utils/TextJoin.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

QString BasicDeviceItemDelegate::FirstLine(const QModelIndex& index)
{
    QString slot = index.data(DeviceItem::SlotRole).toString();
    // The space is added only behind a slot, so a device without one starts flush left.
    if (!slot.isEmpty()) {
        slot += QLatin1Char(' ');
    }
    return slot
        + Common::Utils::String::QJoinPresent(
               { index.data(DeviceItem::ManufacturerRole).toString(), index.data(DeviceItem::ModelRole).toString() },
               QStringLiteral(", "));
}

QString BasicDeviceItemDelegate::SecondLine(const QModelIndex& index)
{
    return QStringLiteral("%1  \u2022  %2  \u2022  %3")
        .arg(index.data(DeviceItem::TransportRole).toString(), index.data(DeviceItem::SizeRole).toString(),
             index.data(DeviceItem::SerialRole).toString());
}

void BasicDeviceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // The style sheet draws background, selection and focus; the text is ours.
    item.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);

    const QRect textRect = option.rect.adjusted(10, 10, -10, -10);
    // drawText takes the baseline. In a row 54 high starting at y 0, the text area ends at 43 and
    // the lower baseline lies at 41.
    QPoint anchor = textRect.bottomLeft() - QPoint(0, 2);

    // The view's painter is shared by the rows, so clip, pen and font must be restored.
    painter->save();
    painter->setClipRect(textRect);
    painter->setPen(QColor(0x4c, 0x4c, 0x4c));
    QFont font = painter->font();
    // pixelSize is -1 for a font set in points; such a font keeps its size on both lines.
    if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() - 2);
    }
    painter->setFont(font);
    painter->drawText(anchor, SecondLine(index));
    // Still measured with the smaller font of the lower line: a height of 15 moves the baseline up
    // by 20.
    anchor.ry() -= QFontMetrics(font).height() + 5;
    font.setBold(true);
    if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() + 2);
    }
    painter->setFont(font);
    painter->drawText(anchor, FirstLine(index));
    painter->restore();
}

QSize BasicDeviceItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 260, 54 };
}
