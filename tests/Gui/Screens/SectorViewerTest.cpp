/*
 * Runs the sector viewer in a real window over a real controller and checks that the bytes on show
 * belong to the drive and sector whose offsets are drawn. The fixture writes two disk images in
 * which each sector names itself, publishes them as drives and waits until both are listed. Tests
 * then click rows and buttons, pull drives, or emit the controller's signals themselves. Sector
 * data arrives later through the event loop, so content is judged after waiting for a condition,
 * not straight after a click.
 */
#include "Gui/Screens/SectorViewer.h"

#include "Gui/CentralWidget.h"
#include "Gui/Widgets/DeviceItem.h"
#include "Gui/Widgets/DeviceListView.h"
#include "Gui/Widgets/HexData.h"
#include "Gui/Widgets/HexView.h"
#include "Gui/Widgets/SectorView.h"
#include "common/Hardware/HardwareInfo.h"
#include "eraser/CommunicationSessionWorker.h"
#include "support/controller/ControllerRig.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Used for both the image and the drive description, so the two sizes agree: 2048 sectors of 512
// bytes make an image of 1 MiB.
constexpr int Sectors = 2048;

// The serial, "VD0" or "VD1", is what RowOfDrive searches for, and the sector size must match the
// 512 bytes to which the fixture pads each sector.
QJsonObject Drive(int number)
{
    return QJsonObject { { "number", number },
                         { "personality", "ata" },
                         { "bus", "sata" },
                         { "model", QStringLiteral("Viewer Disk %1").arg(number) },
                         { "serial", QStringLiteral("VD%1").arg(number) },
                         { "sectors", Sectors },
                         { "logicalSectorSize", 512 } };
}

// What sector s of drive d holds: its own name, so bytes shown under the wrong offsets show.
QByteArray SectorText(int drive, std::uint64_t sector)
{
    // The space at the end matters to the prefix comparisons: without it the text for sector 1
    // would also match the start of sector 10 or 12.
    return QStringLiteral("drive %1 sector %2 ").arg(drive).arg(sector).toLatin1();
}

class SectorViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int number : { 0, 1 }) {
            QByteArray image;
            for (int s = 0; s < Sectors; ++s) {
                QByteArray sector = SectorText(number, s);
                // Padding to 512 bytes puts sector s at byte s * 512 of the image, so sector 20
                // starts at 10240.
                sector.resize(512, '.');
                image += sector;
            }
            ASSERT_TRUE(machine.WriteFile(QStringLiteral("images/drive%1.img").arg(number), image));
        }
        // The images are written before the drives that use them are published, and the drives are
        // published before the controller starts.
        StorageDrives::Set(machine, QJsonArray { Drive(0), Drive(1) }, 1000.0);
        controller = &rig.Make();
        central = std::make_unique<CentralWidget>(*controller);
        central->resize(1280, 900);
        viewer = central->GetSectorViewer();
        ASSERT_NE(viewer, nullptr);
        central->ShowScreen(viewer);
        central->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(central.get()));
        controller->Initialize();
        // Being ready is not enough on its own: the tests click rows at once, so both must already
        // be in the list.
        ASSERT_TRUE(WaitUntil([&] {
            return controller->IsReady() && Rows() == 2;
        }));
    }

    int Rows() const { return viewer->DeviceList()->Model()->rowCount(); }

    std::string Uuid(int row) const
    {
        return viewer->DeviceList()->Model()->item(row)->data(DeviceItem::UuidRole).toString().toStdString();
    }

    // Finds the row by serial, so the tests do not depend on the order in which the drives were
    // listed. Gives -1 when the drive is not in the list.
    int RowOfDrive(int number) const
    {
        for (int row = 0; row < Rows(); ++row) {
            const auto* item = dynamic_cast<DeviceItem*>(viewer->DeviceList()->Model()->item(row));
            if (item && item->GetStorageDevice().Serial == "VD" + std::to_string(number)) {
                return row;
            }
        }
        return -1;
    }

    // Item views take mouse input on their viewport, and visualRect is in viewport coordinates, so
    // the click goes there and not to the list itself.
    void ClickRow(int row)
    {
        DeviceListView* list = viewer->DeviceList();
        const QRect rect = list->visualRect(list->Model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    const HexData& Shown() const { return viewer->Panel()->Hex()->Data(); }

    // The bytes drawn belong to the sector whose offsets are drawn.
    bool ShownBytesMatchOffsets(int drive) const
    {
        // Empty data counts as a match, because offsets without bytes are no mismatch. What must
        // not appear is another sector's text under these offsets.
        return Shown().sectorData.isEmpty() || Shown().sectorData.startsWith(SectorText(drive, Shown().shownSector));
    }

    // Stricter than the check above: empty data fails here, since the expected prefix is never
    // empty. That makes it fit as a condition to wait for.
    bool ShowsSector(int drive, std::uint64_t sector) const
    {
        return Shown().shownSector == sector && Shown().sectorData.startsWith(SectorText(drive, sector));
    }

    QPushButton* Button(const QString& text) const
    {
        for (QPushButton* b : viewer->Panel()->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    int SectorViewerEvents() const
    {
        int count = 0;
        for (const StatisticMessage& m : rig.worker.GetQueuedStatistics()) {
            // The label is compared as text, so an event with the same action and another label is
            // left out.
            count += m.action == "sector_viewer" && m.label == "true" ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed in reverse order: the window goes first, then the rig with its
    // controller, then the machine. Moving the window above the rig would let it outlive the
    // controller it refers to.
    TestMachine machine;
    ControllerRig rig { { "--raid-skip" } };
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
    SectorViewer* viewer = nullptr;
};

} // namespace

TEST_F(SectorViewerTest, ChoosingAnEnabledDriveShowsItsSectorZeroAndCountsOnce)
{
    EXPECT_EQ(viewer->Title(), "Devices");
    EXPECT_FALSE(viewer->Panel()->isEnabled());
    const int row = RowOfDrive(0);
    ASSERT_GE(row, 0);

    // A disabled row does nothing: no drive, no usage event.
    emit controller->EnableWipeableDevices(false, { Uuid(row) });
    EXPECT_FALSE(viewer->DeviceList()->Model()->item(row)->isEnabled());
    ClickRow(row);
    // Proving that nothing happens leaves no condition to wait for, so the event loop runs for a
    // fixed time before the checks.
    Spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(viewer->Panel()->isEnabled());
    EXPECT_FALSE(Shown().HasDevice());
    EXPECT_EQ(SectorViewerEvents(), 0);

    // Either signal changes the same enabled state of a row: the one for verifiable devices turns
    // on what the one for wipeable devices turned off.
    emit controller->EnableVerifiableDevices(true, { Uuid(row) });
    ClickRow(row);
    // The panel is enabled as soon as the row is clicked, while the bytes come later; hence a
    // plain check here and a wait below.
    EXPECT_TRUE(viewer->Panel()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(0, 0);
    }));
    EXPECT_EQ(viewer->DeviceList()->SelectedDeviceKey().toStdString(), Uuid(row));

    // Choosing again, and the other drive, queue the event again; the queue keeps one.
    ClickRow(row);
    ClickRow(RowOfDrive(1));
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(1, 0);
    }));
    EXPECT_EQ(SectorViewerEvents(), 1);
}

TEST_F(SectorViewerTest, QuickForwardClicksNeverShowBytesUnderAnotherSector)
{
    ClickRow(RowOfDrive(1));
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(1, 0);
    }));
    QPushButton* forward = Button(">");
    ASSERT_NE(forward, nullptr);
    QSignalSpy requests(viewer, &SectorViewer::ReadDataRequest);
    // Ten requests before any answer is delivered, then again with answers in between.
    for (int i = 0; i < 10; ++i) {
        forward->click();
    }
    // Collects the result of every look at the panel. One mismatch keeps it false, even if the
    // panel has corrected itself by the time the wait ends.
    bool matched = true;
    for (int i = 0; i < 10; ++i) {
        forward->click();
        QCoreApplication::processEvents();
        matched = matched && ShownBytesMatchOffsets(1);
    }
    EXPECT_TRUE(WaitUntil([&] {
        matched = matched && ShownBytesMatchOffsets(1);
        // The panel starts at sector 0, and 10 clicks followed by 10 more end at sector 20.
        return ShowsSector(1, 20);
    }));
    EXPECT_TRUE(matched);
    EXPECT_EQ(viewer->Panel()->Hex()->CurrentSector(), 20u);
    // Requests the panel moved past were never sent.
    EXPECT_LT(requests.count(), 20);
    // The spy was created after sector 0 had been read, so it sees only the requests caused by the
    // 20 clicks. Some may be skipped, but the last must ask for sector 20.
    EXPECT_EQ(requests.constLast().at(1).toULongLong(), 20u);
}

// Pulls the drive on show first and the other one later, so the panel is seen both while a row
// remains and when the list is empty.
TEST_F(SectorViewerTest, PullingDrivesShowsTheReadErrorThenDisablesThePanel)
{
    ClickRow(RowOfDrive(1));
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(1, 0);
    }));
    ASSERT_TRUE(StorageDrives::SetPresent(1, false));
    ASSERT_TRUE(WaitUntil([&] {
        return Rows() == 1;
    }));
    // The panel keeps the pulled drive; its next read comes back empty at once.
    EXPECT_TRUE(viewer->Panel()->isEnabled());
    Button(">")->click();
    ASSERT_TRUE(WaitUntil([&] {
        return Shown().sectorData.startsWith("ERROR READING!!!");
    }));
    // The error text is shown under the sector that was asked for, 1, and not under the last one
    // that could be read.
    EXPECT_EQ(Shown().shownSector, 1u);

    // The next drive read answers again: a lost answer would leave a read in flight forever.
    ClickRow(RowOfDrive(0));
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(0, 0);
    }));

    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    ASSERT_TRUE(WaitUntil([&] {
        return Rows() == 0;
    }));
    // An empty list disables the panel. With one row left it had stayed enabled, although its own
    // drive was gone.
    EXPECT_FALSE(viewer->Panel()->isEnabled());

    ASSERT_TRUE(StorageDrives::SetPresent(1, true));
    ASSERT_TRUE(WaitUntil([&] {
        return Rows() == 1;
    }));
    EXPECT_EQ(RowOfDrive(1), 0);
}

TEST_F(SectorViewerTest, DisablingTheCurrentRowDropsThePanelsDrive)
{
    const int row = RowOfDrive(0);
    ClickRow(row);
    ASSERT_TRUE(WaitUntil([&] {
        return ShowsSector(0, 0);
    }));
    QSignalSpy cleared(viewer->DeviceList(), &DeviceListView::ClearSelection);
    emit controller->EnableWipeableDevices(false, { Uuid(row) });
    // Enable signals take effect before emit returns, so the count is checked without waiting,
    // unlike the removal in the last test.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(Shown().HasDevice());

    // The computer's key alone reaches every row.
    const std::string computer = Common::Hardware::HardwareInfo::Instance().GetComputer().UUID;
    emit controller->EnableWipeableDevices(false, { computer });
    for (int r = 0; r < Rows(); ++r) {
        EXPECT_FALSE(viewer->DeviceList()->Model()->item(r)->isEnabled()) << r;
    }
    emit controller->EnableVerifiableDevices(true, { computer });
    for (int r = 0; r < Rows(); ++r) {
        EXPECT_TRUE(viewer->DeviceList()->Model()->item(r)->isEnabled()) << r;
    }
}

// A removal reaches the screen after the event that emitted it, even on the GUI thread.
TEST_F(SectorViewerTest, RemovalIsQueuedEvenFromTheGuiThread)
{
    // Only the signal is emitted and the drive stays present. Two rows directly after the emit and
    // one after the event loop has run show that delivery is queued.
    emit controller->DeviceRemoved(Uuid(0));
    EXPECT_EQ(Rows(), 2);
    ASSERT_TRUE(WaitUntil([&] {
        return Rows() == 1;
    }));
}
