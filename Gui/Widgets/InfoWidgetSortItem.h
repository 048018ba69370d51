#pragma once

#include <QTableWidgetItem>

// A SMART table cell that orders hexadecimal ("0x...") and decimal texts by their
// numbers, everything else by case-insensitive text.
class InfoWidgetSortItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;

    bool operator<(const QTableWidgetItem& other) const override;
};
