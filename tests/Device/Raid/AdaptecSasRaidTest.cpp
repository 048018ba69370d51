/*
 * Drives the arcconf-based RAID class against a scripted command-line tool and checks both the
 * records it parses and the exact commands it sends. A test first registers the replies, then
 * calls IsPresent, which rescans and reads one configuration report per controller number. Later
 * calls such as Reconfigure, SetHbaMode and SetRaidMode decide from those records, so the replies
 * must be in place before IsPresent. Tests that check a command sequence note the number of lines
 * run so far and compare only what follows.
 */
#include "Device/Raid/AdaptecSasRaid.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using RaidTestSupport::Data;

// This reply ends the enumeration: the class asks for controller 1, 2 and so on until the number
// is refused.
const QByteArray kInvalid = "Invalid controller number.\n";

// Builds a report for one healthy controller without logical drives. The mode text goes in
// unchanged, and the device blocks, if given, land in the physical section; without them the
// controller has no drives.
QByteArray Report(const QByteArray& mode, const QByteArray& devices = {})
{
    return "Controller information\n"
           "   Controller Status                        : Optimal\n"
           "   Controller Mode                          : "
        + mode + "\nPhysical Device information\n" + devices;
}

// The device number also serves as the address on channel 0, so device 3 becomes "0,3(3:0)". The
// state decides how the class files the drive: "Ready" ends up among the unassigned drives and
// "JBOD" among the JBOD drives.
QByteArray AdaptecPhysical(int device, const char* state, const char* serial)
{
    return "      Device #" + QByteArray::number(device) + "\n         Device is a Hard drive\n"
        + "         State                              : " + state + "\n"
        + "         Reported Channel,Device(T:L)       : 0," + QByteArray::number(device) + "("
        + QByteArray::number(device) + ":0)\n" + "         Serial number                      : " + serial + "\n";
}

class AdaptecTest : public ::testing::Test {
protected:
    AdaptecTest()
        : tool(machine)
    {
        tool.Install({ "arcconf" });
        tool.SetAdapterDrivers({ "arcsas" });
    }

    // Scripts exactly one controller: number 1 answers with the given report and number 2 is
    // refused, which stops the reading there.
    void Configure(const QByteArray& first)
    {
        tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 1\n");
        tool.Add("arcconf", { "getconfig", "1" }, first);
        tool.Add("arcconf", { "getconfig", "2" }, kInvalid);
    }

    // Declared before the tool, which is constructed from it and so needs it alive first and
    // destroyed last.
    TestMachine machine;
    FakeRaidTool tool;
    Raid::AdaptecSasRaid raid;
};

} // namespace

TEST_F(AdaptecTest, NoControllersFoundRunsNoGetconfig)
{
    // A count of zero ends the search by itself; no reply to getconfig is scripted, and none may
    // be asked for.
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 0\n");
    EXPECT_FALSE(raid.IsPresent());
    EXPECT_EQ(tool.Runs("arcconf"), (QList<QStringList> { { "rescan", "all" } }));
}

TEST_F(AdaptecTest, NoDriverNoToolRun)
{
    tool.SetAdapterDrivers({ "storahci" });
    // The tool would answer in full, so an empty run list can only come from the check of the
    // adapter driver.
    Configure(Data("adaptec-getconfig-1.txt"));
    EXPECT_FALSE(raid.IsPresent());
    EXPECT_TRUE(tool.Runs("arcconf").isEmpty());
}

TEST_F(AdaptecTest, ReadsOneControllerUntilInvalidNumber)
{
    Configure(Data("adaptec-getconfig-1.txt"));
    ASSERT_TRUE(raid.IsPresent());
    EXPECT_EQ(tool.Runs("arcconf"),
              (QList<QStringList> { { "rescan", "all" }, { "getconfig", "1" }, { "getconfig", "2" } }));
    const auto controllers = raid.GetControllers();
    ASSERT_EQ(controllers->size(), 1u);
    const Raid::Controller& c = controllers->front();
    EXPECT_EQ(c.Id, "1");
    EXPECT_EQ(c.Model, "Adaptec ASR8805");
    EXPECT_EQ(c.Name, "50000D1109C7A300");
    EXPECT_EQ(c.Slot, "2");
    EXPECT_EQ(c.Bus, "PCIe 3.0");
    EXPECT_EQ(c.Mode, Raid::Controller::ModeRaid);
    ASSERT_EQ(c.Arrays.size(), 1u);
    const Raid::LogicalDrive& logical = c.Arrays[0].LogicalDrives.at(0);
    EXPECT_EQ(c.Arrays[0].Id, "0");
    EXPECT_EQ(c.Arrays[0].Status, "Optimal");
    EXPECT_EQ(logical.VolumeName, "Data");
    EXPECT_EQ(logical.Size, "285.568000");
    EXPECT_EQ(logical.ControllerId, "1");
    ASSERT_EQ(logical.Drives.size(), 2u);
    // The segment entries are overwritten by the full drive records of the same address.
    EXPECT_EQ(logical.Drives[1].Serial, "S0M1B");
    EXPECT_EQ(logical.Drives[1].Vendor, "SEAGATE");
    EXPECT_EQ(logical.Drives[1].Size, "286.102000");
    ASSERT_EQ(c.JbodDrives.size(), 1u);
    EXPECT_EQ(c.JbodDrives[0].Serial, "JB0D2");
    EXPECT_EQ(c.JbodDrives[0].Channel, "0");
    EXPECT_EQ(c.JbodDrives[0].Device, "2");
    ASSERT_EQ(c.UnassignedDrives.size(), 1u);
    EXPECT_EQ(c.UnassignedDrives[0].Serial, "FREE3");
    EXPECT_EQ(c.UnassignedDrives[0].Size, "1200.000000");
    std::string reason;
    // The array is optimal and the JBOD drive raises no objection; the one free drive, FREE3, is
    // enough to ask for configuration.
    EXPECT_TRUE(raid.RequiresConfiguration(reason));
    EXPECT_EQ(reason, "RAID device reported that it contains unassigned drives.");
}

TEST_F(AdaptecTest, ControllerModes)
{
    // Two of the texts begin with "RAID" yet map to different modes, 3 and 1, so the part in
    // brackets has to be read as well.
    const struct {
        const char* value;
        int mode;
    } cases[] = {
        { "RAID (Expose RAW)", 3 }, { "HBA", 2 }, { "Auto Volume", 4 }, { "Simple Volume", 5 }, { "RAID (Hide RAW)", 1 }
    };
    for (const auto& c : cases) {
        tool.Clear();
        tool.SetAdapterDrivers({ "arcsas" });
        Configure(Report(c.value));
        // A new parser for each mode text, so that no records carry over from the round before.
        Raid::AdaptecSasRaid parser;
        ASSERT_TRUE(parser.IsPresent()) << c.value;
        EXPECT_EQ(parser.GetControllers()->at(0).Mode, c.mode) << c.value;
    }
}

TEST_F(AdaptecTest, SegmentsAndReportedAddresses)
{
    // Segment values with and without blanks after the commas, and a drive section whose
    // address is 0,2(2:0); a segment without an address keeps only its serial.
    const QByteArray report = "Controller information\n"
                              "   Controller Status                        : Optimal\n"
                              "Logical device information\n"
                              "Logical Device number 7\n"
                              "   Segment 0                                : Present (Controller:1, Channel:0, "
                              "Device:2) S1234\n"
                              "   Segment 1                                : Present (Controller:1,Channel:0,"
                              "Device:5) S5678\n"
                              "Physical Device information\n"
        + AdaptecPhysical(2, "Online", "FULL2") + AdaptecPhysical(5, "Online", "FULL5");
    Configure(report);
    ASSERT_TRUE(raid.IsPresent());
    const Raid::Controller& c = raid.GetControllers()->at(0);
    const auto& members = c.Arrays.at(0).LogicalDrives.at(0).Drives;
    ASSERT_EQ(members.size(), 2u);
    // Segment 0 gave channel 0 and device 2, which matches the reported address 0,2 of device 2,
    // so the full record replaces the segment's serial S1234.
    EXPECT_EQ(members[0].Serial, "FULL2");
    EXPECT_EQ(members[0].Channel, "0");
    EXPECT_EQ(members[0].Device, "2");
    // Segment 1 has no blanks after its commas and no address is taken from it. With nothing to
    // match by, it keeps its own serial and an empty channel.
    EXPECT_EQ(members[1].Serial, "S5678");
    EXPECT_TRUE(members[1].Channel.empty());
    // Device 5 is "Online" but no segment claims its address, so it counts as unassigned. That in
    // turn is what makes the controller ask for configuration below.
    ASSERT_EQ(c.UnassignedDrives.size(), 1u);
    EXPECT_EQ(c.UnassignedDrives[0].Serial, "FULL5");
    std::string reason;
    EXPECT_TRUE(raid.ControllerRequiresConfiguration(reason, c));
    EXPECT_EQ(reason, "RAID device reported that it contains unassigned drives.");
}

TEST_F(AdaptecTest, ReconfigureLeavesExactCommandsAndRereads)
{
    // State 0: one RAID 1 and a free drive; deleting moves to state 1 (all free), the
    // JBOD creation to state 2 (all JBOD).
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 1\n");
    tool.Add("arcconf", { "getconfig", "2" }, kInvalid);
    tool.AddIn(0, "arcconf", { "getconfig", "1" }, Data("adaptec-getconfig-1.txt"));
    // The final true moves the fake on to the next state once this command has run, so later
    // commands see the changed controller.
    tool.AddIn(0, "arcconf", { "delete", "1", "logicaldrive", "all", "noprompt" }, "Command completed successfully.\n",
               true);
    // Scripted for state 1 because the logical drives are deleted first, and that deletion has
    // already left state 0.
    tool.AddIn(1, "arcconf", { "delete", "1", "jbod", "all", "noprompt" }, "Command completed successfully.\n");
    const QByteArray allFree
        = Report("RAID (Hide RAW)",
                 AdaptecPhysical(0, "Ready", "S0M1A") + AdaptecPhysical(1, "Ready", "S0M1B")
                     + AdaptecPhysical(2, "Ready", "JB0D2") + AdaptecPhysical(3, "Ready", "FREE3"));
    tool.AddIn(1, "arcconf", { "getconfig", "1" }, allFree);
    // The numbers after "jbod" are channel and device pairs: 0 0, 0 1, 0 2 and 0 3, one for each
    // of the four drives freed before.
    tool.AddIn(1, "arcconf", { "create", "1", "jbod", "0", "0", "0", "1", "0", "2", "0", "3", "noprompt" },
               "Command completed successfully.\n", true);
    tool.AddIn(2, "arcconf", { "getconfig", "1" },
               Report("RAID (Hide RAW)",
                      AdaptecPhysical(0, "JBOD", "S0M1A") + AdaptecPhysical(1, "JBOD", "S0M1B")
                          + AdaptecPhysical(2, "JBOD", "JB0D2") + AdaptecPhysical(3, "JBOD", "FREE3")));
    ASSERT_TRUE(raid.IsPresent());
    const qsizetype before = tool.RunLines().size();
    // A marker text: a successful run must leave the caller's reason as it was, and an empty
    // string could not show that.
    std::string reason = "untouched";
    ASSERT_TRUE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "untouched");
    // The re-read between deleting and creating is essential. The first report lists only FREE3 as
    // unassigned; the two array members and the old JBOD drive become free through the deletion,
    // so a create based on the old records would miss three drives. The last re-read lets the
    // records show the final state.
    EXPECT_EQ(tool.RunLines().mid(before),
              (QStringList { "arcconf delete 1 logicaldrive all noprompt", "arcconf delete 1 jbod all noprompt",
                             "arcconf rescan all", "arcconf getconfig 1", "arcconf getconfig 2",
                             "arcconf create 1 jbod 0 0 0 1 0 2 0 3 noprompt", "arcconf rescan all",
                             "arcconf getconfig 1", "arcconf getconfig 2" }));
    const Raid::Controller& c = raid.GetControllers()->at(0);
    EXPECT_TRUE(c.UnassignedDrives.empty());
    EXPECT_EQ(c.JbodDrives.size(), 4u);
    EXPECT_FALSE(raid.RequiresConfiguration(reason));
}

TEST_F(AdaptecTest, ReconfigureFallsBackToVolumesAndReportsRemainingDrives)
{
    Configure(Report("RAID (Hide RAW)", AdaptecPhysical(3, "Ready", "FREE3")));
    // Having nothing to delete counts as success for both delete calls, as the two direct checks
    // below show; otherwise an empty controller could not be configured.
    tool.Add("arcconf", { "delete", "1", "logicaldrive", "all", "noprompt" },
             "No logical devices scheduled for deletion\n");
    tool.Add("arcconf", { "delete", "1", "jbod", "all", "noprompt" }, "No JBODs scheduled for deletion\n");
    // The refused JBOD creation makes the class try a simple volume on the same channel and
    // device, 0 3.
    tool.Add("arcconf", { "create", "1", "jbod", "0", "3", "noprompt" }, "Command failed.\n");
    ASSERT_TRUE(raid.IsPresent());
    // A copy, so the record stays usable whatever later calls do to the class's own list.
    const Raid::Controller c = raid.GetControllers()->at(0);
    EXPECT_TRUE(raid.DeleteJbods(c));
    EXPECT_TRUE(raid.DeleteLogicalDrives(c));
    std::string reason;
    // The scripted report goes on showing FREE3 as "Ready" after both attempts, so a free drive
    // remains and the call must fail.
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_TRUE(tool.RunLines().contains("arcconf create 1 logicaldrive max volume 0 3 noprompt"));
}

TEST_F(AdaptecTest, ModeCommands)
{
    Configure(Report("RAID (Hide RAW)"));
    // The numbers sent to arcconf are not the modes kept in the records: HBA is 2 in both, but
    // mixed mode is sent as 0, and RAID, read as 1, is sent as 3.
    tool.Add("arcconf", { "setcontrollermode", "1", "2" }, "Command completed successfully.\n");
    tool.Add("arcconf", { "setcontrollermode", "1", "0" }, "Command completed successfully.\n");
    ASSERT_TRUE(raid.IsPresent());
    const Raid::Controller c = raid.GetControllers()->at(0);
    EXPECT_TRUE(raid.SetControllerMode(c, Raid::Controller::ModeHba));
    EXPECT_TRUE(raid.SetControllerMode(c, Raid::Controller::ModeMixed));
    EXPECT_FALSE(raid.SetControllerMode(c, 6));
    // Skips the three runs made by IsPresent: the rescan, getconfig 1 and getconfig 2. The exact
    // list also proves that the unknown mode 6 was turned down without running anything.
    EXPECT_EQ(tool.Runs("arcconf").mid(3),
              (QList<QStringList> { { "setcontrollermode", "1", "2" }, { "setcontrollermode", "1", "0" } }));

    // Both flags start as true so that the checks for false prove the call wrote them; the Adaptec
    // switch asks for neither restart nor power-off.
    bool reboot = true;
    bool powerOff = true;
    const qsizetype before = tool.RunLines().size();
    // The clearing commands have no scripted replies in this test, yet the call succeeds: the
    // outcome rests on the mode command.
    EXPECT_TRUE(raid.SetHbaMode(reboot, powerOff));
    EXPECT_FALSE(reboot);
    EXPECT_FALSE(powerOff);
    EXPECT_EQ(
        tool.RunLines().mid(before),
        (QStringList { "arcconf delete 1 logicaldrive all noprompt", "arcconf delete 1 jbod all noprompt",
                       "arcconf task start 1 device all uninitialize noprompt", "arcconf setcontrollermode 1 2" }));
    // The records still show RAID mode, so there is nothing to switch back.
    EXPECT_FALSE(raid.SetRaidMode(reboot, powerOff));
}

TEST_F(AdaptecTest, MixedAndAutoModesForHba)
{
    Configure(Report("RAID (Expose RAW)"));
    ASSERT_TRUE(raid.IsPresent());
    const qsizetype before = tool.RunLines().size();
    bool reboot = false;
    bool powerOff = false;
    EXPECT_FALSE(raid.SetHbaMode(reboot, powerOff));
    // The drives are cleared before the mode is considered, so the three clearing commands run
    // here although no mode command follows. With no controller switched, the result is false.
    EXPECT_EQ(tool.RunLines().mid(before),
              (QStringList { "arcconf delete 1 logicaldrive all noprompt", "arcconf delete 1 jbod all noprompt",
                             "arcconf task start 1 device all uninitialize noprompt" }));
    std::string prompt;
    EXPECT_FALSE(raid.RequiresHbaMode(prompt));
}

TEST_F(AdaptecTest, HbaControllerSwitchesBackToRaid)
{
    Configure(Report("HBA"));
    // The switch back depends on the recorded mode: this controller was read as HBA, whereas one
    // already in RAID mode is left alone and gives false.
    tool.Add("arcconf", { "setcontrollermode", "1", "3" }, "Command completed successfully.\n");
    ASSERT_TRUE(raid.IsPresent());
    bool reboot = true;
    bool powerOff = true;
    EXPECT_TRUE(raid.SetRaidMode(reboot, powerOff));
    EXPECT_FALSE(reboot);
    EXPECT_EQ(tool.Runs("arcconf").last(), (QStringList { "setcontrollermode", "1", "3" }));
}

TEST_F(AdaptecTest, ProtectedControllerGetsNoDestructiveCommand)
{
    // Gives Windows disk 0 the serial of the report's JBOD drive, JB0D2, and a SCSI target equal
    // to its device number 2, so the protected disk can be traced to this controller.
    QJsonObject disk { { "number", 0 },
                       { "personality", "scsi" },
                       { "bus", "sas" },
                       { "sizeBytes", 8 * 1024 * 1024 },
                       { "serial", "JB0D2" },
                       { "scsiAddress", QJsonObject { { "port", 3 }, { "path", 0 }, { "target", 2 }, { "lun", 0 } } } };
    StorageDrives::Set(machine, QJsonArray { disk });
    Configure(Data("adaptec-getconfig-1.txt"));
    ASSERT_TRUE(raid.IsPresent());
    raid.SetProtectedDisks({ { "\\\\.\\PhysicalDrive0", false } });
    const qsizetype before = tool.RunLines().size();
    std::string reason;
    // The free drive FREE3 would normally lead to a reconfiguration; the protected disk has to win
    // over that.
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "The controller holds a disk that the system needs; it was not reconfigured.");
    bool reboot = false;
    bool powerOff = false;
    EXPECT_FALSE(raid.SetHbaMode(reboot, powerOff));
    // Reading is still allowed. Any other arcconf line would change the controller, so the test
    // lists what may run and refuses the rest.
    for (const QString& line : tool.RunLines().mid(before))
        EXPECT_TRUE(line == "arcconf rescan all" || line.startsWith("arcconf getconfig")) << line.toStdString();

    // A RAID volume seen by Windows may be an Adaptec logical drive, which carries no name.
    Raid::AdaptecSasRaid other;
    // The true flag marks the disk as a RAID volume. Nothing ties PhysicalDrive7 to a record, so
    // the flag alone must protect the controller, even in an object that has read no configuration
    // itself.
    other.SetProtectedDisks({ { "\\\\.\\PhysicalDrive7", true } });
    EXPECT_TRUE(other.IsProtected(raid.GetControllers()->at(0)));
}
