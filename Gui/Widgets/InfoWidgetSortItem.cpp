#include "Gui/Widgets/InfoWidgetSortItem.h"

namespace {

bool LessText(const QString& left, const QString& right)
{
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
}

} // namespace

bool InfoWidgetSortItem::operator<(const QTableWidgetItem& other) const
{
    const QString left = text();
    const QString right = other.text();
    if (left.isEmpty() || right.isEmpty()) {
        return LessText(left, right);
    }
    const QLatin1String hex("0x");
    if (left.startsWith(hex) && right.startsWith(hex)) {
        return left.mid(2).toULongLong(nullptr, 16) < right.mid(2).toULongLong(nullptr, 16);
    }
    if (left.front().isDigit() && right.front().isDigit()) {
        // A text that is not a whole number reads as 0.
        return left.toLongLong() < right.toLongLong();
    }
    return LessText(left, right);
}
