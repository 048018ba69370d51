#pragma once

#include <QStyledItemDelegate>

// Paints a device list row as two lines: slot, manufacturer and model in bold above
// transport, size and serial.
class BasicDeviceItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QString FirstLine(const QModelIndex& index);
    static QString SecondLine(const QModelIndex& index);
};
