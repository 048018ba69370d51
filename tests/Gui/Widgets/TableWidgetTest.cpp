/*
 * Tests TableWidget, a read-only table that selects whole rows and restores its selected row when
 * focus returns, and StatCardWidget, a form of label and value rows. The table fixture adds a line
 * edit purely as a second place for focus, so the tests can move it away, change the table and
 * move it back. Header and card tests need no focus and build their widgets directly.
 */
#include "Gui/Widgets/TableWidget.h"

#include "Gui/Widgets/StatCardWidget.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class TableWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        table = new TableWidget;
        other = new QLineEdit;
        layout->addWidget(table);
        layout->addWidget(other);
        // The headers create the columns, so they come before Fill: QTableWidget ignores an item
        // set outside its current columns.
        table->SetColumnHeaders({ "Name", "Value" });
        Fill(5);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }

    // Can be called again with another count. The table owns its items and deletes one that is
    // replaced or whose row is removed.
    void Fill(int rows)
    {
        table->setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
            table->setItem(r, 1, new QTableWidgetItem("v"));
        }
    }

    QWidget window;
    TableWidget* table = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(TableWidgetTest, RemembersTheRowAcrossFocusChanges)
{
    table->setFocus(Qt::TabFocusReason);
    // On an empty list, value(0) gives an invalid index with row -1, so a missing selection fails
    // the check and does not crash.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);
    table->setCurrentCell(3, 0);
    other->setFocus(Qt::TabFocusReason);
    // These changes happen while the table lacks focus. They must not replace row 3, which was
    // current when focus left.
    table->clearSelection();
    table->setCurrentCell(1, 1);
    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 3);
    EXPECT_EQ(table->currentRow(), 3);
    EXPECT_EQ(table->currentColumn(), 0);
}

TEST_F(TableWidgetTest, FewerRowsThanRememberedSelectRowZeroAndEmptySelectsNothing)
{
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(4, 0);
    other->setFocus(Qt::TabFocusReason);
    table->clearContents();
    // Row 4 was remembered but only rows 0 and 1 remain, so selection falls back to the first row.
    Fill(2);
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0);

    other->setFocus(Qt::TabFocusReason);
    // With no rows even the fallback to row 0 has no target, so focus must arrive without
    // selecting anything.
    table->setRowCount(0);
    table->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}

TEST_F(TableWidgetTest, ReadOnlyRowSelection)
{
    EXPECT_EQ(table->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    // With this on, Tab would walk from cell to cell and not move on to the next widget.
    EXPECT_FALSE(table->tabKeyNavigation());
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_FALSE(table->showGrid());
}

TEST(TableWidgetHeadersTest, ColumnsAndTheLastStretches)
{
    TableWidget table;
    table.SetColumnHeaders({});
    EXPECT_EQ(table.columnCount(), 0);
    table.SetColumnHeaders({ "Only" });
    EXPECT_EQ(table.columnCount(), 1);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    // The same table is reused on purpose. Section 0 was stretched as the only column and must go
    // back to fitting its contents now that section 2 is last.
    table.SetColumnHeaders({ "A", "B", "C" });
    EXPECT_EQ(table.columnCount(), 3);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_EQ(table.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "B");
    EXPECT_EQ(table.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignLeft | Qt::AlignVCenter);
}

TEST(StatCardWidgetTest, RowsOfBoldLabelAndValue)
{
    StatCardWidget card;
    card.AddRow("Serial", "S123");
    auto* form = qobject_cast<QFormLayout*>(card.layout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->contentsMargins(), QMargins(10, 10, 10, 10));
    ASSERT_EQ(form->rowCount(), 1);
    auto* label = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    auto* value = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget());
    EXPECT_EQ(label->text(), "Serial");
    EXPECT_EQ(label->property("bold"), QVariant(true));
    EXPECT_EQ(value->text(), "S123");
}

} // namespace
