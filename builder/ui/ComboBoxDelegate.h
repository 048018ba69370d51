#pragma once

#include <QStyledItemDelegate>

// Draws a combo box entry's icon in its selected colouring while the entry is highlighted.
class ComboBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
