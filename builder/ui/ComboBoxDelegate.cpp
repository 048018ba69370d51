/*
 * Lets the base class paint the whole entry and then, for a hovered or selected entry with an
 * icon, paints the icon's selected variant over it.
 */
#include "builder/ui/ComboBoxDelegate.h"

#include <QApplication>
#include <QPainter>

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!(option.state & (QStyle::State_MouseOver | QStyle::State_Selected)))
        return;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull())
        return;
    QStyleOptionViewItem item = option;
    // The style needs the entry's icon and text in the option to work out where the decoration
    // lies.
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, item.widget);
    if (area.isValid())
        painter->drawPixmap(area, icon.pixmap(area.size(), QIcon::Selected, QIcon::Off));
}
