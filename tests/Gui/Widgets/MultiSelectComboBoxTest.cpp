/*
 * Tests a combo box whose entries are check boxes and whose line edit shows the checked names
 * joined by commas. The fixture fills, shows and focuses one box; the tests then change the checks
 * directly, by text, by key or by mouse, and compare GetText with the line edit. The two differ
 * when nothing is checked: the line edit shows the empty text while GetText returns an empty
 * string.
 */
#include "Gui/Widgets/MultiSelectComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MultiSelectComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests address entries by row: 0 is Alpha, 1 is Beta, 2 is Gamma.
        box.AddItems({ "Alpha", "Beta", "Gamma" });
        box.SetEmptyText("None");
        box.resize(200, 25);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.activateWindow();
        box.setFocus();
    }

    // Relies on the view being a QListWidget that carries a check box as the item widget of each
    // row.
    QCheckBox* Entry(int row)
    {
        auto* list = qobject_cast<QListWidget*>(box.view());
        return qobject_cast<QCheckBox*>(list->itemWidget(list->item(row)));
    }

    MultiSelectComboBox box;
};

TEST_F(MultiSelectComboBoxTest, ShownTextFollowsTheChecks)
{
    EXPECT_EQ(box.lineEdit()->text(), "None");
    EXPECT_EQ(box.GetText(), "");
    // Row 2 is checked before row 0, yet the text must read "Alpha,Gamma": it follows row order,
    // not the order of checking.
    Entry(2)->setChecked(true);
    Entry(0)->setChecked(true);
    EXPECT_EQ(box.lineEdit()->text(), "Alpha,Gamma");
    EXPECT_EQ(box.GetText(), "Alpha,Gamma");
    EXPECT_EQ(box.lineEdit()->toolTip(), "Alpha,Gamma");
    Entry(0)->setChecked(false);
    Entry(2)->setChecked(false);
    EXPECT_EQ(box.GetText(), "");
    EXPECT_TRUE(box.lineEdit()->toolTip().isEmpty());
}

TEST_F(MultiSelectComboBoxTest, SetCurrentTextChecksNamedEntriesAndNeverUnchecks)
{
    struct Case {
        QStringList calls;
        QString expected;
    };
    // An empty part between commas is skipped, unknown names and other letter case match nothing,
    // and a second call adds to the first. "Beta" then "Gamma" gives both, and a final empty text
    // leaves "Gamma,Alpha" checked.
    const Case cases[] = {
        { { "Alpha,,Gamma" }, "Alpha,Gamma" },
        { { "Delta" }, "" },
        { { "alpha" }, "" },
        { { "Beta", "Gamma" }, "Beta,Gamma" },
        { { "Gamma,Alpha", "" }, "Alpha,Gamma" },
    };
    for (const Case& c : cases) {
        // setCurrentText does not uncheck, so the checks of the previous case have to be cleared
        // by hand.
        for (int row = 0; row < 3; ++row) {
            Entry(row)->setChecked(false);
        }
        for (const QString& call : c.calls) {
            box.setCurrentText(call);
        }
        EXPECT_EQ(box.GetText(), c.expected) << c.calls.join('|').toStdString();
    }
}

TEST_F(MultiSelectComboBoxTest, OnlySpaceOpensAndNoKeyChangesTheChoice)
{
    box.setCurrentText("Beta");
    for (Qt::Key key : { Qt::Key_A, Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Return }) {
        QTest::keyClick(&box, key);
        EXPECT_FALSE(box.view()->isVisible()) << key;
        EXPECT_EQ(box.GetText(), "Beta") << key;
    }
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_TRUE(box.view()->isVisible());
    // The pointer is moved off the box before hidePopup, so closing is tested with the pointer
    // elsewhere.
    QCursor::setPos(box.mapToGlobal(QPoint(-50, -50)));
    box.hidePopup();
    EXPECT_FALSE(box.view()->isVisible());
}

TEST_F(MultiSelectComboBoxTest, ClickOnAnEntryTogglesItAndKeepsThePopupOpen)
{
    box.showPopup();
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(view->isVisible());
    const QRect rect = view->visualRect(view->model()->index(1, 0));
    const QPoint inView = rect.center();
    QCursor::setPos(view->viewport()->mapToGlobal(inView));
    // The pop-up ignores a release right after it opened.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseMove(view->viewport(), inView);
    // The click is addressed to the viewport, not to the check box, and the check box in row 1
    // must still follow.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inView);
    EXPECT_TRUE(Entry(1)->isChecked());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(box.GetText(), "Beta");

    QCursor::setPos(box.mapToGlobal(QPoint(box.width() + 40, 0)));
    box.hidePopup();
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MultiSelectComboBoxTest, NewEmptyTextAppearsOnTheNextShow)
{
    box.SetEmptyText("Nothing chosen");
    // The box is already visible from SetUp, so it is hidden and shown again to bring up the new
    // text.
    box.hide();
    box.show();
    EXPECT_EQ(box.lineEdit()->text(), "Nothing chosen");
    EXPECT_EQ(box.GetText(), "");
}

TEST_F(MultiSelectComboBoxTest, ClearRemovesEverything)
{
    box.setCurrentText("Alpha");
    box.clear();
    EXPECT_EQ(box.count(), 0);
    // With no entries left the line edit is blank; the empty text "None" does not come back.
    EXPECT_TRUE(box.lineEdit()->text().isEmpty());
}

} // namespace
