/*
 * Sets up a read-only table that selects single whole rows and takes part in the Tab order as one
 * stop. It stores the current row when focus leaves and selects it again when focus returns.
 */
#include "Gui/Widgets/TableWidget.h"

#include <QHeaderView>

TableWidget::TableWidget(QWidget* parent)
    : QTableWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSortingEnabled(false);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab moves on to the next widget instead of to the next cell.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
}

void TableWidget::SetColumnHeaders(const QStringList& texts)
{
    if (texts.isEmpty()) {
        return;
    }
    setColumnCount(static_cast<int>(texts.size()));
    setHorizontalHeaderLabels(texts);
    for (int column = 0; column < columnCount(); ++column) {
        // The alignment is stored in the header items, which the labels set above have created, so
        // this must come after them.
        model()->setHeaderData(column, Qt::Horizontal, QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter),
                               Qt::TextAlignmentRole);
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    horizontalHeader()->setSectionResizeMode(columnCount() - 1, QHeaderView::Stretch);
}

void TableWidget::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // Rows may have gone since the focus left: a remembered row 5 in a table of 3 falls back to
    // row 0.
    if (rememberedRow_ >= 0 && rememberedRow_ < rowCount()) {
        clearSelection();
        selectRow(rememberedRow_);
        setCurrentCell(rememberedRow_, 0);
    } else if (rowCount() > 0) {
        selectRow(0);
    }
}

void TableWidget::focusOutEvent(QFocusEvent* event)
{
    // With no current row, the row remembered earlier is kept.
    if (currentRow() >= 0 && currentRow() < rowCount()) {
        rememberedRow_ = currentRow();
    }
    QTableWidget::focusOutEvent(event);
}
