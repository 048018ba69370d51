/*
 * Checks the drive list, in which each record is one row known by its UUID. Records go in through
 * AddOrUpdateDevice, and the tests read the rows back from the view's model, with
 * BasicDeviceItemDelegate turning a model index into the two lines of text. Choosing and removing
 * are followed through signal spies and SelectedDeviceKey. A record with a known key rewrites its
 * row, so separate rows need separate keys.
 */
#include "Gui/Widgets/DeviceListView.h"

#include "Gui/Widgets/BasicDeviceItemDelegate.h"
#include "Gui/Widgets/DeviceItem.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using Common::DataStructs::StorageDevice;

namespace {

// Model and serial are made from the key, so "a" gives "Model a" and "SN-a" and each row can be
// told from its texts.
StorageDevice Record(const std::string& uuid, const std::string& slot, int transport)
{
    StorageDevice device;
    device.UUID = uuid;
    device.Slot = slot;
    device.Manufacturer = "Maker";
    device.Model = "Model " + uuid;
    device.Serial = "SN-" + uuid;
    // Sizes are shown in decimal units: 500107862016 / 10^9 = 500.107..., which rounds to "500.11
    // GB".
    device.Size = 500107862016ULL;
    device.Transport = transport;
    return device;
}

} // namespace

TEST(DeviceListViewTest, RowsShowTwoLinesFromTheRecord)
{
    DeviceListView view;
    view.AddOrUpdateDevice(Record("a", "", 2));
    view.AddOrUpdateDevice(Record("b", "3", 4));
    view.AddOrUpdateDevice(Record("c", "", 11));
    view.AddOrUpdateDevice(Record("d", "", -1));
    QStandardItemModel* model = view.Model();
    ASSERT_EQ(model->rowCount(), 4);
    const QString bullet = QStringLiteral("  \u2022  ");
    struct Case {
        int row;
        QString first;
        QString second;
    };
    // A slot goes in front of the maker, and an empty one leaves no space behind. Transports 11
    // and -1 have no name, yet the second line keeps its first bullet, so it starts with the
    // separator.
    const Case cases[] = {
        { 0, "Maker, Model a", "SATA" + bullet + "500.11 GB" + bullet + "SN-a" },
        { 1, "3 Maker, Model b", "NVMe" + bullet + "500.11 GB" + bullet + "SN-b" },
        { 2, "Maker, Model c", bullet + "500.11 GB" + bullet + "SN-c" },
        { 3, "Maker, Model d", bullet + "500.11 GB" + bullet + "SN-d" },
    };
    for (const Case& c : cases) {
        const QModelIndex index = model->index(c.row, 0);
        EXPECT_EQ(BasicDeviceItemDelegate::FirstLine(index), c.first) << c.row;
        EXPECT_EQ(BasicDeviceItemDelegate::SecondLine(index), c.second) << c.row;
    }
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "Maker, Model a");
    EXPECT_EQ(BasicDeviceItemDelegate().sizeHint({}, model->index(0, 0)), QSize(260, 54));
    // 0 to 10 all have a name; the rows with 11 and -1 above cover both sides just outside that
    // range.
    for (int t = 0; t <= 10; ++t) {
        EXPECT_FALSE(DeviceItem::TransportName(t).isEmpty()) << t;
    }
    EXPECT_EQ(DeviceItem::TransportName(9), "RAID");

    // The same key refreshes its row in place.
    StorageDevice renamed = Record("a", "", 2);
    renamed.Model = "Renamed";
    view.AddOrUpdateDevice(renamed);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(BasicDeviceItemDelegate::FirstLine(model->index(0, 0)), "Maker, Renamed");
}

TEST(DeviceListViewTest, AnAbsentMakerLeavesNoComma)
{
    DeviceListView view;
    StorageDevice bare = Record("e", "5", 2);
    bare.Manufacturer.clear();
    view.AddOrUpdateDevice(bare);
    StorageDevice unnamed = Record("f", "", 2);
    unnamed.Model.clear();
    view.AddOrUpdateDevice(unnamed);
    QStandardItemModel* model = view.Model();
    ASSERT_EQ(model->rowCount(), 2);
    // The comma stands only between a maker and a model. Here the slot "5" is followed directly by
    // the model, while the tool tip leaves the slot out.
    EXPECT_EQ(BasicDeviceItemDelegate::FirstLine(model->index(0, 0)), "5 Model e");
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "Model e");
    // Without a model the maker stands alone, with no comma after it.
    EXPECT_EQ(BasicDeviceItemDelegate::FirstLine(model->index(1, 0)), "Maker");
    EXPECT_EQ(model->index(1, 0).data(Qt::ToolTipRole).toString(), "Maker");
}

TEST(DeviceListViewTest, ChoosingAndRemoving)
{
    DeviceListView view;
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.AddOrUpdateDevice(Record("a", "", 2));
    view.AddOrUpdateDevice(Record("b", "", 2));
    QSignalSpy chosen(&view, &DeviceListView::DeviceSelected);
    QSignalSpy cleared(&view, &DeviceListView::ClearSelection);

    // Space chooses the current row.
    view.setCurrentIndex(view.Model()->index(1, 0));
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the whole record and not just its key.
    EXPECT_EQ(chosen.at(0).at(0).value<StorageDevice>().UUID, "b");
    EXPECT_EQ(view.SelectedDeviceKey(), "b");

    // Removing the chosen drive forgets it without a signal; unknown keys are skipped.
    view.RemoveDevice("zz");
    view.RemoveDevice("b");
    EXPECT_EQ(view.Model()->rowCount(), 1);
    EXPECT_TRUE(view.SelectedDeviceKey().isEmpty());
    EXPECT_EQ(cleared.count(), 0);

    // The remaining row "a" is disabled, and the unknown "zz" is skipped. Activating a disabled
    // row sends nothing, so the count stays at the 1 from the key press.
    view.EnableDevices(false, { "a", "zz" });
    view.ActivateIndex(view.Model()->index(0, 0));
    EXPECT_EQ(chosen.count(), 1);
}
