/*
 * Runs the LSI back end against scripted answers of two command line tools and checks the
 * controllers, volumes and disks it builds from their text. Loading goes through IsPresent, which
 * lists the adapters and then displays them by index; Reconfigure deletes volumes and reads
 * everything again. Scripted answers can depend on a state number that a command advances, which
 * lets a deletion change what later commands report.
 */
#include "Device/Raid/LsiSasRaid.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using RaidTestSupport::Data;

const QByteArray kList = "Index Type  ID   ID    Pci Address\n0 SAS2008 1000h 72h 00:02:00:00\n";
// Answers the display command for index 1. The loader asks for that index even though the list
// names adapter 0 alone, and this text ends the search: no display of index 2 follows.
const QByteArray kNoController = "SAS2IRCU: No Controller Found.\n";

// Both tools are installed for each test, so which one supplies the data depends on the answers a
// test scripts.
class LsiTest : public ::testing::Test {
protected:
    LsiTest()
        : tool(machine)
    {
        tool.Install({ "sas2ircu", "sas3ircu" });
        tool.SetAdapterDrivers({ "lsisas2" });
    }

    // Must stay above the tool member: members are built in declaration order, and the tool is
    // constructed from the machine.
    TestMachine machine;
    FakeRaidTool tool;
    Raid::LsiSasRaid raid;
};

} // namespace

TEST_F(LsiTest, RaidOneOfTwoDisks)
{
    tool.Add("sas2ircu", { "list" }, kList);
    tool.Add("sas2ircu", { "0", "display" }, Data("lsi-display-0.txt"));
    tool.Add("sas2ircu", { "1", "display" }, kNoController);
    ASSERT_TRUE(raid.IsPresent());
    const auto controllers = raid.GetControllers();
    ASSERT_EQ(controllers->size(), 1u);
    const Raid::Controller& c = controllers->front();
    EXPECT_EQ(c.Id, "0");
    EXPECT_EQ(c.Model, "SAS2008");
    EXPECT_EQ(c.Slot, "1");
    EXPECT_EQ(c.Bus, "2");
    EXPECT_EQ(c.Bios, "7.39.00.00");
    ASSERT_EQ(c.Arrays.size(), 1u);
    ASSERT_EQ(c.Arrays[0].LogicalDrives.size(), 1u);
    const Raid::LogicalDrive& volume = c.Arrays[0].LogicalDrives[0];
    EXPECT_EQ(volume.Id, "1");
    // The volume has two numbers that must not be mixed up: its position, 1, and the tool's own
    // volume id, 79.
    EXPECT_EQ(volume.VolumeId, "79");
    EXPECT_EQ(volume.Level, "RAID1");
    EXPECT_EQ(volume.Size, "0.512000");
    ASSERT_EQ(volume.Drives.size(), 2u);
    EXPECT_EQ(volume.Drives[1].Enclosure, "1");
    EXPECT_EQ(volume.Drives[1].Slot, "1");
    EXPECT_EQ(volume.Drives[1].Model, "Unknown");
    // Both disks, volume members included; the enclosure services device is not one.
    ASSERT_EQ(c.UnassignedDrives.size(), 2u);
    EXPECT_EQ(c.UnassignedDrives[0].Serial, "Z3T0AAAA");
    EXPECT_EQ(c.UnassignedDrives[0].Sectors, "976");
    EXPECT_EQ(c.UnassignedDrives[0].Interface, "SATA");
    EXPECT_EQ(c.UnassignedDrives[0].DeviceType, "Hard disk");
    EXPECT_EQ(c.UnassignedDrives[1].Slot, "1");
    std::string reason;
    // Any reported volume is reason enough here; the two disks listed as unassigned are not what
    // the message speaks of.
    EXPECT_TRUE(raid.RequiresConfiguration(reason));
    EXPECT_EQ(reason, "RAID device reported that it has configured virtual drives that can be removed.");
    std::vector<Raid::PhysicalDrive> drives;
    EXPECT_FALSE(raid.GetDrivesForDevice("\\\\.\\PhysicalDrive0", drives));
}

TEST_F(LsiTest, SecondToolAnswersWhenTheFirstDoesNot)
{
    // Three ways for the first tool to be of no use: text too short to be a list, an error line,
    // and a plain statement that there is no controller. Each must lead on to the second tool.
    const struct {
        const char* name;
        QByteArray list;
    } silent[] = { { "short", "abc\n" }, { "error", "MPTLib2 Error 1\n" }, { "none", kNoController } };
    for (const auto& c : silent) {
        tool.Clear();
        tool.SetAdapterDrivers({ "lsisas3" });
        tool.Add("sas2ircu", { "list" }, c.list);
        tool.Add("sas3ircu", { "list" }, kList);
        tool.Add("sas3ircu", { "0", "display" }, Data("lsi-display-0-novolume.txt"));
        tool.Add("sas3ircu", { "1", "display" }, kNoController);
        // A new object per case, so that controllers found in one pass cannot make the next one
        // succeed.
        Raid::LsiSasRaid lsi;
        ASSERT_TRUE(lsi.IsPresent()) << c.name;
        EXPECT_EQ(lsi.GetControllers()->size(), 1u) << c.name;
        EXPECT_TRUE(lsi.GetControllers()->at(0).Arrays.empty()) << c.name;
    }
    tool.Clear();
    tool.SetAdapterDrivers({ "lsisas3" });
    // With both tools unusable there is nothing left to try, and the back end reports itself
    // absent.
    tool.Add("sas2ircu", { "list" }, "abc\n");
    tool.Add("sas3ircu", { "list" }, "MPTLib2 Error 1\n");
    Raid::LsiSasRaid none;
    EXPECT_FALSE(none.IsPresent());
}

TEST_F(LsiTest, ReconfigureDeletesVolumesAndRereads)
{
    tool.Add("sas2ircu", { "list" }, kList);
    // State 0 shows the volume and state 1 does not. The delete command below moves from 0 to 1,
    // so the re-read finds the volume gone and Reconfigure can report success.
    tool.AddIn(0, "sas2ircu", { "0", "display" }, Data("lsi-display-0.txt"));
    tool.AddIn(1, "sas2ircu", { "0", "display" }, Data("lsi-display-0-novolume.txt"));
    tool.Add("sas2ircu", { "1", "display" }, kNoController);
    FakeRaidTool::Answer deleted { "sas2ircu",
                                   { "0", "delete", "noprompt" },
                                   "SAS2IRCU: Command DELETE Completed Successfully.\n" };
    deleted.advance = true;
    tool.Add(deleted);
    ASSERT_TRUE(raid.IsPresent());
    const qsizetype before = tool.RunLines().size();
    std::string reason = "untouched";
    EXPECT_TRUE(raid.Reconfigure(reason));
    // On success the reason text is left as the caller passed it.
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(
        tool.RunLines().mid(before),
        (QStringList { "sas2ircu 0 delete noprompt", "sas2ircu list", "sas2ircu 0 display", "sas2ircu 1 display" }));
    EXPECT_FALSE(raid.RequiresConfiguration(reason));

    // Nothing left to delete: no delete command, one re-read, true.
    const qsizetype second = tool.RunLines().size();
    EXPECT_TRUE(raid.Reconfigure(reason));
    EXPECT_EQ(tool.RunLines().mid(second),
              (QStringList { "sas2ircu list", "sas2ircu 0 display", "sas2ircu 1 display" }));
}

TEST_F(LsiTest, VolumeThatStaysFailsAndProtectedVolumesAreKept)
{
    tool.Add("sas2ircu", { "list" }, kList);
    tool.Add("sas2ircu", { "0", "display" }, Data("lsi-display-0.txt"));
    tool.Add("sas2ircu", { "1", "display" }, kNoController);
    ASSERT_TRUE(raid.IsPresent());
    std::string reason;
    // No delete answer is scripted and the display keeps showing the volume, so the call fails,
    // with no reason given.
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_TRUE(reason.empty());

    raid.SetProtectedDisks({ { "\\\\.\\PhysicalDrive0", true } });
    // The attempt above may have logged a delete command, so only lines after this point are
    // examined.
    const qsizetype before = tool.RunLines().size();
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "The controller holds a disk that the system needs; it was not reconfigured.");
    for (const QString& line : tool.RunLines().mid(before))
        EXPECT_FALSE(line.contains("delete")) << line.toStdString();
}
