#include "startup/qml/Corvane/Controls/MultiselectComboBoxListModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Rows = QList<int>;

struct Spies {
    explicit Spies(MultiselectComboBoxListModel& model)
        : data(&model, &QAbstractItemModel::dataChanged)
        , count(&model, &MultiselectComboBoxListModel::selectedCountChanged)
        , selection(&model, &MultiselectComboBoxListModel::selectionChanged)
        , strings(&model, &MultiselectComboBoxListModel::stringListChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
    {
    }

    // The three notifications of one change of the choice, in their order.
    void expectSelectionNotified(int first, int last, int selectedCount) const
    {
        ASSERT_EQ(data.count(), 1);
        EXPECT_EQ(data.at(0).at(0).toModelIndex().row(), first);
        EXPECT_EQ(data.at(0).at(1).toModelIndex().row(), last);
        EXPECT_EQ(data.at(0).at(2).value<QList<int>>(), QList<int> { MultiselectComboBoxListModel::SelectedRole });
        ASSERT_EQ(count.count(), 1);
        EXPECT_EQ(count.at(0).at(0).toInt(), selectedCount);
        EXPECT_EQ(selection.count(), 1);
    }

    QSignalSpy data;
    QSignalSpy count;
    QSignalSpy selection;
    QSignalSpy strings;
    QSignalSpy reset;
};

TEST(MultiselectComboBoxListModel, RolesAndData)
{
    MultiselectComboBoxListModel model({ "A", "b" });
    const QHash<int, QByteArray> roles { { 257, "selected" }, { 258, "text" } };
    EXPECT_EQ(model.roleNames(), roles);
    model.setSelectedStrings({ "B" });
    EXPECT_EQ(model.data(model.index(0), 258).toString(), "A");
    EXPECT_FALSE(model.data(model.index(1), 257).toBool()) << "the choice is compared case-sensitively";
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0), Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(model.index(2), 258).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), 258).isValid());
}

// Each operation from a starting choice: the choice after it, in choice order.
struct SelectionCase {
    const char* name;
    QStringList rows;
    QStringList before;
    std::function<void(MultiselectComboBoxListModel&)> operation;
    QStringList after;
    Rows selectedRows;
    int first;
    int last;
};

class SelectionOperations : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionOperations, ChangeAndNotify)
{
    const SelectionCase& c = GetParam();
    MultiselectComboBoxListModel model(c.rows);
    model.setSelectedStrings(c.before);
    Spies spies(model);
    c.operation(model);
    EXPECT_EQ(model.getSelectedStrings(), c.after);
    EXPECT_EQ(model.selectedCount(), c.after.size());
    EXPECT_EQ(model.getSelectedIndexes(), c.selectedRows);
    spies.expectSelectionNotified(c.first, c.last, static_cast<int>(c.after.size()));
}

const auto toggle = [](int index) {
    return [index](MultiselectComboBoxListModel& m) {
        m.toggleSelectItemAtIndex(index);
    };
};
const auto toggleAll = [](MultiselectComboBoxListModel& m) {
    m.toggleSelectAllItems();
};
const auto invert = [](MultiselectComboBoxListModel& m) {
    m.invertSelection();
};
const QStringList abc { "A", "B", "C" };

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionOperations,
    testing::Values(
        SelectionCase { "ToggleOn", abc, {}, toggle(1), { "B" }, { 1 }, 1, 1 },
        SelectionCase { "ToggleOff", abc, { "C", "B" }, toggle(2), { "B" }, { 1 }, 2, 2 },
        SelectionCase { "ToggleAllFromOne", abc, { "B" }, toggleAll, abc, { 0, 1, 2 }, 0, 2 },
        SelectionCase { "ToggleAllClears", abc, abc, toggleAll, {}, {}, 0, 2 },
        // All three ticked in another order is not the row list: the first call reorders.
        SelectionCase { "ToggleAllReordersFirst", abc, { "C", "B", "A" }, toggleAll, abc, { 0, 1, 2 }, 0, 2 },
        SelectionCase { "Invert", abc, { "A" }, invert, { "B", "C" }, { 1, 2 }, 0, 2 },
        SelectionCase { "InvertKeepsStrangers", abc, { "Z", "A", "A" }, invert, { "Z", "B", "C" }, { 1, 2 }, 0, 2 },
        // Two rows of one string: both count as chosen, the choice holds it once.
        SelectionCase { "DuplicateRows", { "X", "X" }, {}, toggle(0), { "X" }, { 0, 1 }, 0, 0 },
        SelectionCase { "DuplicateRowsOff", { "X", "X" }, { "X" }, toggle(1), {}, {}, 1, 1 },
        // Writing the same choice still notifies.
        SelectionCase { "SameSelectionWritten",
                        abc,
                        { "A" },
                        [](MultiselectComboBoxListModel& m) {
                            m.setSelectedStrings({ "A" });
                        },
                        { "A" },
                        { 0 },
                        0,
                        2 },
        SelectionCase { "DuplicatesWrittenKept",
                        abc,
                        {},
                        [](MultiselectComboBoxListModel& m) {
                            m.setSelectedStrings({ "A", "A", "Q" });
                        },
                        { "A", "A", "Q" },
                        { 0 },
                        0,
                        2 }),
    [](const testing::TestParamInfo<SelectionCase>& info) {
        return std::string(info.param.name);
    });

TEST(MultiselectComboBoxListModel, ToggleOutsideTheRowsSendsNothing)
{
    for (const int index : { -1, 3 }) {
        MultiselectComboBoxListModel model(abc);
        model.setSelectedStrings({ "A" });
        Spies spies(model);
        model.toggleSelectItemAtIndex(index);
        EXPECT_EQ(model.getSelectedStrings(), QStringList { "A" }) << index;
        EXPECT_EQ(spies.data.count() + spies.count.count() + spies.selection.count(), 0) << index;
    }
}

// New rows keep the choice, even strings they no longer have; no choice signal is sent.
TEST(MultiselectComboBoxListModel, RowsChangedKeepTheChoice)
{
    MultiselectComboBoxListModel model(abc);
    model.setSelectedStrings({ "B" });
    Spies spies(model);
    model.setProperty("stringList", QStringList { "C", "D" });
    ASSERT_EQ(spies.strings.count(), 1);
    EXPECT_EQ(spies.strings.at(0).at(0).toStringList(), (QStringList { "C", "D" }));
    EXPECT_EQ(spies.reset.count(), 1);
    EXPECT_EQ(spies.count.count() + spies.selection.count(), 0);
    EXPECT_EQ(model.selectedCount(), 1);
    EXPECT_TRUE(model.getSelectedIndexes().isEmpty());
    EXPECT_EQ(model.getSelectedStrings(), QStringList { "B" });
    model.setStringList({ "C", "D" });
    EXPECT_EQ(spies.strings.count(), 1) << "the same rows again change nothing";
    EXPECT_EQ(spies.reset.count(), 1);
}

TEST(MultiselectComboBoxListModel, EmptyRowsStillNotify)
{
    MultiselectComboBoxListModel model;
    Spies spies(model);
    model.toggleSelectAllItems();
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_EQ(spies.count.count(), 1);
    EXPECT_EQ(spies.selection.count(), 1);
}

} // namespace
