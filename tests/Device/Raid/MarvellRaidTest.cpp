/*
 * Runs the Marvell back end against scripted mvsetup answers and checks how adapters, physical
 * disks and virtual disks are joined into controllers. Loading starts with the adapter query,
 * reads the adapter, physical disk and virtual disk lists, and then asks devmap for the device
 * path behind a disk. That path, called the magic number in the tool's text, links a virtual disk
 * to the system's disk names, both for drive lookup and for protection. Deletion tests use
 * numbered states to change what the tool reports after each command.
 */
#include "Device/Raid/MarvellRaid.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using RaidTestSupport::Data;

// Shapes a devmap answer; the path after the label is what the loader stores as the device name.
QByteArray Magic(const char* path)
{
    return QByteArray("Magic Number:           ") + path + "\n";
}

class MarvellTest : public ::testing::Test {
protected:
    MarvellTest()
        : tool(machine)
    {
        tool.Install({ "mvsetup" });
        tool.SetAdapterDrivers({ "oem0" });
        // The count of 1 does not limit the result: with the two-adapter fixture the tests still
        // expect two controllers.
        tool.Add("mvsetup", { "adapter" }, "Total number of adapters: 1\n");
        // Keeps the pause between repeated devmap calls short, as tests without a usable magic
        // number run through the retries.
        raid.SetRetryWait(1);
    }

    // Sets the two disk lists together; the physical list stays the same, so a test varies the
    // virtual disks alone.
    void Disks(const QByteArray& virtualDisks)
    {
        tool.Add("mvsetup", { "info", "-o", "pd" }, Data("marvell-pd.txt"));
        tool.Add("mvsetup", { "info", "-o", "vd" }, virtualDisks);
    }

    TestMachine machine;
    FakeRaidTool tool;
    Raid::MarvellRaid raid;
};

} // namespace

TEST_F(MarvellTest, TwoAdaptersBothMixed)
{
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks("No virtual disk is found.\n");
    ASSERT_TRUE(raid.IsPresent());
    const auto controllers = raid.GetControllers();
    ASSERT_EQ(controllers->size(), 2u);
    EXPECT_EQ(controllers->at(0).Id, "0");
    EXPECT_EQ(controllers->at(1).Id, "1");
    EXPECT_EQ(controllers->at(1).Model, "1b4b-9235");
    EXPECT_EQ(controllers->at(1).Slot, "3");
    EXPECT_EQ(controllers->at(0).Mode, Raid::Controller::ModeMixed);
    EXPECT_EQ(controllers->at(1).Mode, Raid::Controller::ModeMixed);
}

// Without virtual disks, devmap is asked per physical disk (-o pd), and each disk gets its own
// path. Both disks land on the first controller and none on the second.
TEST_F(MarvellTest, NoVirtualDiskLeavesDisksUnassignedWithTheirMagicNumbers)
{
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks("No virtual disk is found.\n");
    tool.Add("mvsetup", { "devmap", "-o", "pd", "-i", "0" }, Magic("\\\\.\\PhysicalDrive3"));
    tool.Add("mvsetup", { "devmap", "-o", "pd", "-i", "1" }, Magic("\\\\.\\PhysicalDrive4"));
    ASSERT_TRUE(raid.IsPresent());
    const Raid::Controller& c = raid.GetControllers()->at(0);
    ASSERT_EQ(c.UnassignedDrives.size(), 2u);
    EXPECT_EQ(c.UnassignedDrives[0].DeviceName, "\\\\.\\PhysicalDrive3");
    EXPECT_EQ(c.UnassignedDrives[1].DeviceName, "\\\\.\\PhysicalDrive4");
    EXPECT_EQ(c.UnassignedDrives[0].Vendor, "INTEL");
    EXPECT_EQ(c.UnassignedDrives[0].Model, "SSDSC2BW240A4");
    EXPECT_EQ(c.UnassignedDrives[0].Port, "PORT 0");
    EXPECT_EQ(c.UnassignedDrives[0].Size, "244.198000");
    EXPECT_EQ(c.UnassignedDrives[0].MediaType, "SSD");
    EXPECT_TRUE(raid.GetControllers()->at(1).UnassignedDrives.empty());
    std::string reason;
    // Mixed mode by itself asks for no configuration; it takes a virtual disk with several drives,
    // as in the next test.
    EXPECT_FALSE(raid.ControllerRequiresConfiguration(reason, c));
}

TEST_F(MarvellTest, VirtualDiskCarriesCopiesOfItsDisks)
{
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks(Data("marvell-vd.txt"));
    tool.Add("mvsetup", { "devmap", "-o", "vd", "-i", "0" }, Magic("\\\\.\\PhysicalDrive1"));
    ASSERT_TRUE(raid.IsPresent());
    const Raid::Controller& c = raid.GetControllers()->at(0);
    ASSERT_EQ(c.Arrays.size(), 1u);
    EXPECT_EQ(c.Arrays[0].Id, "0");
    EXPECT_EQ(c.Arrays[0].Status, "functional");
    const Raid::LogicalDrive& vd = c.Arrays[0].LogicalDrives.at(0);
    EXPECT_EQ(vd.Level, "RAID1");
    EXPECT_EQ(vd.Size, "228.872000");
    // The members are filled in from the physical disk list, which is how the serial number gets
    // here. Disks used this way no longer count as unassigned.
    ASSERT_EQ(vd.Drives.size(), 2u);
    EXPECT_EQ(vd.Drives[1].Serial, "CVDA4131099Q");
    EXPECT_TRUE(c.UnassignedDrives.empty());
    std::string reason;
    EXPECT_TRUE(raid.RequiresConfiguration(reason));
    EXPECT_EQ(reason, "Raid device is in Mixed Mode and has multiple physical drives in a virtual drive.");
    std::vector<Raid::PhysicalDrive> drives;
    // Works because devmap gave virtual disk 0 this path; the lookup then returns its two members.
    ASSERT_TRUE(raid.GetDrivesForDevice("\\\\.\\PhysicalDrive1", drives));
    EXPECT_EQ(drives.size(), 2u);
}

TEST_F(MarvellTest, EmptyMagicNumberIsAskedFourTimes)
{
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks(Data("marvell-vd.txt"));
    tool.Add("mvsetup", { "devmap", "-o", "vd", "-i", "0" }, "Magic Number:\n");
    ASSERT_TRUE(raid.IsPresent());
    // One first call and three repeats, after which the loader gives up. The controller is still
    // present and the device name simply stays empty.
    EXPECT_EQ(tool.Runs("mvsetup").count(QStringList { "devmap", "-o", "vd", "-i", "0" }), 4);
    EXPECT_TRUE(raid.GetControllers()->at(0).Arrays.at(0).LogicalDrives.at(0).DeviceName.empty());

    // A magic number on the third run ends the asking there.
    tool.Clear();
    tool.SetAdapterDrivers({ "oem0" });
    tool.Add("mvsetup", { "adapter" }, "Total number of adapters: 1\n");
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks(Data("marvell-vd.txt"));
    // Valid in states 0 and 1 and advancing each time: the first run moves 0 to 1, the second 1 to
    // 2, and the third meets the real path scripted for state 2. Hence three runs and not four.
    FakeRaidTool::Answer empty { "mvsetup", { "devmap", "-o", "vd", "-i", "0" }, "Magic Number:\n" };
    empty.states = { 0, 1 };
    empty.advance = true;
    tool.Add(empty);
    tool.AddIn(2, "mvsetup", { "devmap", "-o", "vd", "-i", "0" }, Magic("\\\\.\\PhysicalDrive2"));
    Raid::MarvellRaid again;
    again.SetRetryWait(1);
    // The first half ran the same command, so counting starts from here.
    const qsizetype before = tool.Runs("mvsetup").size();
    ASSERT_TRUE(again.IsPresent());
    EXPECT_EQ(tool.Runs("mvsetup").mid(before).count(QStringList { "devmap", "-o", "vd", "-i", "0" }), 3);
    EXPECT_EQ(again.GetControllers()->at(0).Arrays.at(0).LogicalDrives.at(0).DeviceName, "\\\\.\\PhysicalDrive2");
}

TEST_F(MarvellTest, ReconfigureDeletesEveryVirtualDisk)
{
    // Two virtual disks with one member each, physical disks 0 and 1.
    const QByteArray twoDisks = "id: 0\nstatus: functional\nPD RAID setup: 0\n\nid: 1\nstatus: functional\n"
                                "PD RAID setup: 1\n";
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    tool.Add("mvsetup", { "info", "-o", "pd" }, Data("marvell-pd.txt"));
    // Each delete advances the state by one, so the list is empty only in state 2, after both
    // deletions. Reading it again after the first would still show two disks.
    tool.AddIn(0, "mvsetup", { "info", "-o", "vd" }, twoDisks);
    tool.AddIn(1, "mvsetup", { "info", "-o", "vd" }, twoDisks);
    tool.AddIn(2, "mvsetup", { "info", "-o", "vd" }, "No virtual disk is found.\n");
    for (const char* id : { "0", "1" }) {
        FakeRaidTool::Answer erase { "mvsetup",
                                     { "delete", "-o", "vd", "-i", id, "-f", "--waiveconfirmation" },
                                     "Delete virtual disk successfully.\n" };
        erase.advance = true;
        tool.Add(erase);
    }
    ASSERT_TRUE(raid.IsPresent());
    ASSERT_EQ(raid.GetControllers()->at(0).Arrays.size(), 2u);
    const qsizetype before = tool.RunLines().size();
    std::string reason = "untouched";
    EXPECT_TRUE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "untouched");
    const QStringList runs = tool.RunLines().mid(before);
    // Guards the three indexed reads below; the re-read issues further commands whose number is
    // not fixed here.
    ASSERT_GE(runs.size(), 3);
    EXPECT_EQ(runs[0], "mvsetup delete -o vd -i 0 -f --waiveconfirmation");
    EXPECT_EQ(runs[1], "mvsetup delete -o vd -i 1 -f --waiveconfirmation");
    // The adapter query marks the start of the re-read, so both deletions came before it.
    EXPECT_EQ(runs[2], "mvsetup adapter");
    EXPECT_FALSE(raid.RequiresConfiguration(reason));
    // With the virtual disks gone, their former members show up as unassigned.
    EXPECT_EQ(raid.GetControllers()->at(0).UnassignedDrives.size(), 2u);
}

TEST_F(MarvellTest, ProtectedVirtualDiskIsKept)
{
    tool.Add("mvsetup", { "info", "-o", "hba" }, Data("marvell-hba-two.txt"));
    Disks(Data("marvell-vd.txt"));
    tool.Add("mvsetup", { "devmap", "-o", "vd", "-i", "0" }, Magic("\\\\.\\PhysicalDrive1"));
    ASSERT_TRUE(raid.IsPresent());
    // Protection goes by device path, here the one devmap reports for virtual disk 0.
    raid.SetProtectedDisks({ { "\\\\.\\PhysicalDrive1", true } });
    std::string reason;
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "The controller holds a disk that the system needs; it was not reconfigured.");
    // The whole log can be searched, because loading must not delete anything either.
    for (const QString& line : tool.RunLines())
        EXPECT_FALSE(line.contains("delete")) << line.toStdString();
}
