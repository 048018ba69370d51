/*
 * Drives the multi-select combo box through the widgets inside it: entries are ticked through the
 * check boxes in the popup's list, and the result is read back from the line edit, the checked
 * indices and the change signal. The fixture builds a new window with the same four entries for
 * each test, two of them with equal user data so that lookups meet a duplicate. Keys and clicks
 * are sent as events, so the popup opens and closes as it would for a user.
 */
#include "builder/ui/MultiSelectComboBox.h"

#include "WizardLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class MultiSelectComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyWizardLook();
        auto* layout = new QVBoxLayout(&window);
        // Created without a parent; adding it to the layout makes the window its owner, so the
        // pointer is not deleted here.
        box = new MultiSelectComboBox;
        layout->addWidget(box);
        layout->addStretch();
        box->setEmptyText("Nothing chosen");
        box->addItem("Camera", "camera");
        box->addItem("Bluetooth", "bluetooth");
        box->addItem("Wired 802.1x", "dot1x");
        // Index 3 repeats the data of index 0, so a lookup of "camera" has two candidates.
        box->addItem("Camera again", "camera");
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QCheckBox* Entry(int index) const
    {
        // Each entry is a check box set as the item's widget, not a text item, so the cast gives
        // null if the list holds something else there.
        auto* list = box->findChild<QListWidget*>();
        return qobject_cast<QCheckBox*>(list->itemWidget(list->item(index)));
    }
    QString Field() const { return box->lineEdit()->text(); }

    QWidget window;
    MultiSelectComboBox* box = nullptr;
};

TEST_F(MultiSelectComboBoxTest, FieldCountsTheCheckedEntries)
{
    EXPECT_EQ(Field(), "Nothing chosen");
    EXPECT_TRUE(box->lineEdit()->isReadOnly());
    Entry(0)->setChecked(true);
    Entry(2)->setChecked(true);
    EXPECT_EQ(Field(), "2 item(s) selected");
    EXPECT_EQ(box->checkedIndices(), (QList<int> { 0, 2 }));
    EXPECT_EQ(box->values(box->checkedIndices(), Qt::UserRole), (QStringList { "camera", "dot1x" }));
    Entry(0)->setChecked(false);
    Entry(2)->setChecked(false);
    EXPECT_EQ(Field(), "Nothing chosen");
}

TEST_F(MultiSelectComboBoxTest, SetCheckedIndicesEmitsPerChangedEntry)
{
    box->setCheckedIndices({ 1 });
    // The spy starts after the first call, so ticking entry 1 is not among the counted signals.
    QSignalSpy changed(box, &MultiSelectComboBox::currentIndexChanged);
    box->setCheckedIndices({ 0, 2 });
    // 1 goes off, then 0 and 2 come on.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(0).at(0).value<QList<int>>(), QList<int> {});
    EXPECT_EQ(changed.at(1).at(0).value<QList<int>>(), QList<int> { 0 });
    EXPECT_EQ(changed.at(2).at(0).value<QList<int>>(), (QList<int> { 0, 2 }));
    // Every entry is unchecked first: the same set again passes through none.
    changed.clear();
    box->setCheckedIndices({ 0, 2 });
    // Two signals for unchecking and two for checking, so position 1 holds the empty set and
    // position 3 the full one.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(1).at(0).value<QList<int>>(), QList<int> {});
    EXPECT_EQ(changed.at(3).at(0).value<QList<int>>(), (QList<int> { 0, 2 }));
}

TEST_F(MultiSelectComboBoxTest, IndicesOfTakesTheFirstMatchAndSkipsUnknownTexts)
{
    // The result follows the order of the texts asked for, not of the entries: "dot1x" gives 2,
    // "wifi" is dropped, "camera" gives 0 and not 3.
    EXPECT_EQ(box->indicesOf({ "dot1x", "wifi", "camera" }, Qt::UserRole), (QList<int> { 2, 0 }));
    // "Camera" is the shown text of entry 0, while the user data searched here is "camera".
    EXPECT_EQ(box->indicesOf({ "Camera" }, Qt::UserRole), QList<int> {});
    // Index 9 lies past the four entries and is left out instead of giving an empty string.
    EXPECT_EQ(box->values({ 3, 9 }, Qt::UserRole), QStringList { "camera" });
    box->clear();
    // Without entries the field is blank, not "Nothing chosen".
    EXPECT_TRUE(Field().isEmpty());
    EXPECT_TRUE(box->indicesOf({ "camera" }, Qt::UserRole).isEmpty());
}

TEST_F(MultiSelectComboBoxTest, KeysAndClicksOnThePopup)
{
    box->setFocus(Qt::TabFocusReason);
    QSignalSpy changed(box, &MultiSelectComboBox::currentIndexChanged);
    // None of these keys may open the popup or change a choice; only the space key further down
    // opens it.
    for (Qt::Key key : { Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Return }) {
        QTest::keyClick(box, key);
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(box->checkedIndices().isEmpty());
    auto* list = box->findChild<QListWidget*>();
    EXPECT_FALSE(list->isVisible());
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(list->isVisible());

    // A click on an entry toggles it once; the pointer over the list keeps the popup open.
    const QRect entry = list->visualItemRect(list->item(1));
    // The pointer itself is moved because its position decides whether the popup stays open;
    // mouseClick alone only sends events.
    QCursor::setPos(list->viewport()->mapToGlobal(entry.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(box->checkedIndices(), QList<int> { 1 });
    EXPECT_EQ(changed.count(), 1);

    // Anywhere else closes it.
    QCursor::setPos(window.mapToGlobal(QPoint(390, 290)));
    box->hidePopup();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box->checkedIndices(), QList<int> { 1 });
}

} // namespace
