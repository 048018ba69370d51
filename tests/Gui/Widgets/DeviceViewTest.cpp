/*
 * Runs the view that holds a DeviceWidget for each drive, in its card grid, its bay table and its
 * list. Drives from the fixture go in and out through DeviceAdded and DeviceRemoved, while
 * selection, enabling and progress packets reach the cards through the view. Cards are found by
 * the drive's key, so SetUp gives each drive one before a view sees it. In the bay table a card is
 * deleted when another takes its cell, so the tests watch such cards through QPointer.
 */
#include "Gui/Widgets/DeviceView.h"

#include "Gui/Widgets/DeviceCardFixture.h"
#include "Gui/Widgets/DeviceWidget.h"
#include "common/Hardware/HardwareInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DeviceViewTest : public DeviceCardFixture {
protected:
    // The device manager gives a drive its key only when it finds it itself.
    void SetUp() override
    {
        // The base has to run first, since it fills devices_, which the loop below goes through.
        DeviceCardFixture::SetUp();
        for (auto& [kind, device] : devices_) {
            // The key is written into the device's own record, so views, packets and GetUuid calls
            // that follow all work with it.
            device->GetStorageDevice().UUID = "uuid-" + EraseTestDrives::Name(kind).toStdString();
        }
    }

    // The drives of the fixture, each with a slot text of its own.
    std::vector<device_ptr_t> WithSlots(const std::vector<std::string>& slotTexts)
    {
        std::vector<device_ptr_t> devices;
        std::size_t i = 0;
        for (Kind kind : EraseTestDrives::AllKinds()) {
            // Texts are paired with the kinds in the order of AllKinds. With more texts than kinds
            // the result is shorter than the list given, so a test that needs all of them checks
            // the size.
            if (i == slotTexts.size()) {
                break;
            }
            device_ptr_t device = Device(kind);
            device->GetStorageDevice().Slot = slotTexts[i++];
            devices.push_back(device);
        }
        return devices;
    }

    // The point is (column, row), x first, which is the reverse of cellWidget's argument order.
    // (-1, -1) means that the card is in no cell of the table.
    static QPoint CellOf(DeviceView& view, DeviceWidget* card)
    {
        QTableWidget* table = view.BayTable();
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->cellWidget(r, c) == card) {
                    return { c, r };
                }
            }
        }
        return { -1, -1 };
    }
};

} // namespace

TEST_F(DeviceViewTest, CardColumnsFollowTheWidth)
{
    struct Case {
        int width;
        int columns;
    };
    // 1099 and 1120 lie on either side of the step from two columns to three. A width of 300 still
    // gives one column, the same as 360.
    for (const Case& c : { Case { 1099, 2 }, Case { 1120, 3 }, Case { 300, 1 }, Case { 360, 1 }, Case { 740, 2 } }) {
        EXPECT_EQ(DeviceView::ColumnCount(c.width), c.columns) << c.width;
    }
    DeviceView view(1, LayoutStyle::Card, Options::Global());
    view.resize(1120, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (Kind kind : EraseTestDrives::AllKinds()) {
        view.DeviceAdded(Device(kind));
    }
    EXPECT_EQ(view.Columns(), 3);
    view.resize(1099, 800);
    // The new column count is read only after pending events have run, so that the resize has
    // reached the layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Columns(), 2);
    int index = 0;
    for (DeviceWidget* card : view.Cards()) {
        int row = 0, column = 0, rs = 0, cs = 0;
        view.Grid()->getItemPosition(view.Grid()->indexOf(card), &row, &column, &rs, &cs);
        // The cards fill the grid row by row: with two columns, index 3 is in row 3 / 2 = 1 and
        // column 3 % 2 = 1.
        EXPECT_EQ(row, index / 2);
        EXPECT_EQ(column, index % 2);
        ++index;
    }
}

TEST_F(DeviceViewTest, BayTablePlacesMappedDrivesAndListsTheRest)
{
    DeviceView view(1, LayoutStyle::Appliance, Options::Global());
    ASSERT_NE(view.BayTable(), nullptr);
    EXPECT_EQ(view.BayTable()->rowCount(), 6);
    EXPECT_EQ(view.BayTable()->columnCount(), 4);
    EXPECT_TRUE(view.UnmappedLabel()->isHidden());
    // Bays count from 1, row by row, up to 6 * 4 = 24. Slot "5" is index 4, so row 4 / 4 = 1 and
    // column 4 % 4 = 0. "0" and "25" are outside the range, and "" and "x" are no numbers, so
    // these four drives go below the table.
    const std::vector<device_ptr_t> drives = WithSlots({ "5", "0", "", "x", "25" });
    ASSERT_EQ(drives.size(), 5u);
    for (const device_ptr_t& drive : drives) {
        view.DeviceAdded(drive);
    }
    ASSERT_EQ(view.Cards().size(), 5u);
    EXPECT_EQ(CellOf(view, view.Cards()[0]), QPoint(0, 1));
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(CellOf(view, view.Cards()[i]), QPoint(-1, -1)) << i;
        EXPECT_EQ(view.Cards()[i]->GetLayoutStyle(), LayoutStyle::List) << i;
    }
    EXPECT_FALSE(view.UnmappedLabel()->isHidden());
    EXPECT_TRUE(view.HasUnmappedDevices());

    // Removing the mapped drive leaves its bay, empty; the others go one by one.
    QPointer<DeviceWidget> bay = view.Cards()[0];
    view.DeviceRemoved(drives[0]->GetUuid());
    QCoreApplication::processEvents();
    ASSERT_TRUE(bay);
    EXPECT_EQ(CellOf(view, bay), QPoint(0, 1));
    EXPECT_TRUE(bay->GetUuid().empty());
    for (std::size_t i = 1; i < 5; ++i) {
        // Checked before each removal: the label has to stay until the last unmapped drive is
        // gone.
        EXPECT_FALSE(view.UnmappedLabel()->isHidden()) << i;
        view.DeviceRemoved(drives[i]->GetUuid());
    }
    EXPECT_TRUE(view.UnmappedLabel()->isHidden());
    // The emptied bay card remains in Cards() with an empty key, so one card is left although no
    // drive is.
    EXPECT_EQ(view.Cards().size(), 1u);
}

// A drive coming back to its bay replaces the empty bay card, and a second drive naming a
// taken bay goes below the table: the cards the table deleted are never touched again.
TEST_F(DeviceViewTest, ReplacingBayCardsForgetsTheDeletedOnes)
{
    DeviceView view(1, LayoutStyle::Appliance, Options::Global());
    const std::vector<device_ptr_t> drives = WithSlots({ "3", "3" });
    // Slot "3" is index 2, so row 0 and column 2. The bay has a card of its own even before a
    // drive is added.
    QPointer<QWidget> emptyBay = view.BayTable()->cellWidget(0, 2);
    view.DeviceAdded(drives[0]);
    // Deferred deletions happen only when their events are delivered, so they are sent here before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(emptyBay.isNull());
    view.DeviceAdded(drives[1]);
    ASSERT_EQ(view.Cards().size(), 2u);
    EXPECT_EQ(CellOf(view, view.Cards()[0]), QPoint(2, 0));
    EXPECT_EQ(CellOf(view, view.Cards()[1]), QPoint(-1, -1));
    EXPECT_FALSE(view.UnmappedLabel()->isHidden());

    view.DeviceRemoved(drives[0]->GetUuid());
    // After the removal the first card is the emptied one in bay 3, which the returning drive has
    // to replace.
    QPointer<DeviceWidget> kept = view.Cards()[0];
    EXPECT_TRUE(kept->GetUuid().empty());
    view.DeviceRemoved(drives[1]->GetUuid());
    view.DeviceAdded(drives[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
    // The second drive was removed and the emptied card replaced, so only the new card may be left
    // in the list.
    ASSERT_EQ(view.Cards().size(), 1u);
    EXPECT_EQ(view.Cards()[0]->GetUuid(), drives[0]->GetUuid());
    // These calls go through all the cards of the view, so a deleted card still in its list would
    // be touched here.
    view.ToggleDeviceSelection(false);
    view.ToggleDeviceSelection(true);
    EXPECT_EQ(view.GetChosenStorageDevices().size(), 1u);
    view.UpdateProgress({ Packet(drives[0], 10, 100) });
    EXPECT_TRUE(view.Cards()[0]->IsRunning());
    EXPECT_EQ(view.GetCancelableDeviceKeys(), std::vector<std::string> { drives[0]->GetUuid() });
}

TEST_F(DeviceViewTest, RoutingAndReports)
{
    DeviceView view(1, LayoutStyle::List, Options::Global());
    QSignalSpy cancelable(&view, &DeviceView::SetCancelable);
    QSignalSpy ready(&view, &DeviceView::SetReadyForOperation);
    QSignalSpy all(&view, &DeviceView::AllDevicesSelected);
    view.ToggleDeviceSelection(true);
    // No cards: nothing to cancel or start, and all selected.
    EXPECT_FALSE(cancelable.last().at(0).toBool());
    EXPECT_FALSE(ready.last().at(0).toBool());
    EXPECT_TRUE(all.last().at(0).toBool());

    const device_ptr_t a = Device(Kind::AtaSsd);
    const device_ptr_t b = Device(Kind::NvmeSsd);
    view.DeviceAdded(a);
    view.DeviceAdded(b);
    view.ToggleDeviceSelection(true);
    EXPECT_TRUE(ready.last().at(0).toBool());

    // The computer's key alone stands for every card.
    const std::string computer = Common::Hardware::HardwareInfo::Instance().GetComputer().UUID;
    view.OnEnableDevices(false, { computer });
    EXPECT_FALSE(view.Cards()[0]->isEnabled());
    EXPECT_FALSE(view.Cards()[1]->isEnabled());
    view.OnEnableDevices(true, { computer });
    EXPECT_TRUE(view.Cards()[1]->isEnabled());
    // The card was selected before it was disabled, and enabling it is enough to have it selected
    // again.
    EXPECT_TRUE(view.Cards()[0]->IsSelected());

    // A self-test packet reaches the erasure view; a verification one does not.
    auto verify = Packet(a, 40, 10);
    // Packet sets type 1, so the type is changed afterwards to get the other kinds.
    verify.Type = 2;
    view.UpdateProgress({ verify });
    EXPECT_FALSE(view.Cards()[0]->IsRunning());
    auto selfTest = Packet(a, 40, 10);
    selfTest.Type = 5;
    view.UpdateProgress({ selfTest });
    EXPECT_TRUE(view.Cards()[0]->IsRunning());
    EXPECT_TRUE(cancelable.last().at(0).toBool());

    // Among other keys the computer's is an ordinary key.
    view.OnEnableDevices(false, { computer, b->GetUuid() });
    EXPECT_FALSE(view.Cards()[1]->IsSelected());
    view.OnEnableDevices(true, { b->GetUuid() });
    // No selection call lies in between: disabling took the card out of the selection, and
    // enabling puts it back.
    EXPECT_TRUE(view.Cards()[1]->IsSelected());

    // Taking the chosen cards queues them; the running one is not taken.
    const auto taken = view.TakeChosenDevicesForOperation();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].first.UUID, b->GetUuid());
    EXPECT_TRUE(view.Cards()[1]->IsQueued());
    // A queued card no longer counts as chosen, so the same drive is not offered for a second
    // operation.
    EXPECT_TRUE(view.GetChosenCards().empty());
}
