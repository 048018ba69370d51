/*
 * Tests the HP controller class at three levels: parsing of configuration dumps, decisions on
 * controllers built by hand, and command sequences against a scripted tool. The parsing tests feed
 * text straight into the parser through a small subclass and need no tool. The fixture tests
 * register replies first, then call IsPresent to fill the records, and then check what
 * Reconfigure, DeleteConfiguration or the HBA calls run and return. Replies tied to a numbered
 * state let a command change what the next dump shows.
 */
#include "Device/Raid/HpSmartArray.h"

#include "RaidTestSupport.h"

#include "common/Utils/String.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using RaidTestSupport::Data;

const QStringList kDump { "ctrl", "all", "show", "config", "detail" };

// The parser's records before they are published.
class HpProbe : public Raid::HpSmartArray {
public:
    // Returns the parser's own list, not a copy. The next call on the same object clears and
    // refills it, so whatever a test wants to check in a result has to be checked before parsing
    // again.
    const Raid::ControllerList& Parse(const std::string& dump)
    {
        // Starting from an empty list keeps the checks on the number of controllers about this
        // dump alone.
        m_controllers.clear();
        ParseConfiguration(Common::Utils::String::Split(dump, '\n'));
        return m_controllers;
    }
};

class HpTest : public ::testing::Test {
protected:
    HpTest()
        : tool(machine)
    {
        // All three tools are installed, but only ssacli gets a rescan reply here; a test that
        // wants another tool to answer must script that one itself.
        tool.Install({ "ssacli", "hpssacli", "hpacucli" });
        tool.SetAdapterDrivers({ "HpSAMD" });
        tool.Add("ssacli", { "rescan" }, "");
    }

    TestMachine machine;
    FakeRaidTool tool;
    Raid::HpSmartArray raid;
};

// The defaults describe a healthy data drive, the kind that gives no reason to reconfigure.
Raid::PhysicalDrive DataDrive(const char* state = "OK", const char* type = "Data Drive")
{
    Raid::PhysicalDrive drive;
    drive.State = state;
    drive.DriveType = type;
    return drive;
}

// Builds the baseline that needs no configuration: RAID mode, one array without unused space, and
// one logical drive on a single data drive. Tests spoil one property at a time, so a reported
// reason can be traced to that change.
Raid::Controller ControllerOk(std::vector<Raid::PhysicalDrive> drives = { DataDrive() })
{
    Raid::Controller controller;
    controller.Status = "OK";
    controller.Mode = Raid::Controller::ModeRaid;
    Raid::LogicalDrive logical;
    logical.Status = "OK";
    logical.Drives = std::move(drives);
    Raid::Array array;
    array.Id = "A";
    // Must be a text that counts as no unused space, or each controller built here would already
    // ask for configuration.
    array.UnusedSpace = "0 MB (0.0%)";
    array.Status = "OK";
    array.LogicalDrives = { logical };
    controller.Arrays = { array };
    return controller;
}

} // namespace

TEST(HpSmartArrayParseTest, Headers)
{
    HpProbe hp;
    // The rows show which line wins. "(HBA Mode)" in the header gives mode 2, but a later
    // "Controller Mode: RAID" turns it into 1. A separate "Slot: 4" changes the slot while the id
    // stays at the header's 3. A header that ends after "in" leaves both empty, and with no mode
    // named the value is 0.
    const struct {
        const char* dump;
        const char* name;
        const char* id;
        const char* slot;
        int mode;
    } cases[] = {
        { "Smart Array P440ar in Slot 0 (Embedded)\n   Controller Status: OK\n", "Smart Array P440ar", "0", "0", 0 },
        { "Smart Array P440ar in Slot 0 (Embedded) (HBA Mode)\n   Controller Status: OK\n", "Smart Array P440ar", "0",
          "0", 2 },
        { "Smart Array P440ar in Slot 0 (Embedded) (HBA Mode)\n   Controller Status: OK\n   Controller Mode: RAID\n",
          "Smart Array P440ar", "0", "0", 1 },
        { "Smart Array P440ar in Slot 0\n   HBA Mode Enabled: True\n", "Smart Array P440ar", "0", "0", 2 },
        { "Smart Array P840 in Slot 3\n   Controller Mode: Mixed\n   Slot: 4\n", "Smart Array P840", "3", "4", 3 },
        { "Dynamic Smart Array B140 in\n   Controller Status: OK\n", "Dynamic Smart Array B140", "", "", 0 },
    };
    for (const auto& c : cases) {
        const auto& controllers = hp.Parse(c.dump);
        ASSERT_EQ(controllers.size(), 1u) << c.dump;
        EXPECT_EQ(controllers[0].Name, c.name) << c.dump;
        // The tool gives a single designation, the text before " in", and it fills both name and
        // model.
        EXPECT_EQ(controllers[0].Model, c.name) << c.dump;
        EXPECT_EQ(controllers[0].Id, c.id) << c.dump;
        EXPECT_EQ(controllers[0].Slot, c.slot) << c.dump;
        EXPECT_EQ(controllers[0].Mode, c.mode) << c.dump;
    }
    // Without a header line (every top-level line holding "in" is one) there is no record.
    EXPECT_TRUE(hp.Parse("   indented only\nERROR: NO CTRL\n\n").empty());
}

TEST(HpSmartArrayParseTest, TwoControllersKeepTheirOwnRecords)
{
    HpProbe hp;
    const std::string first = Data("hp-config-raid.txt").toStdString();
    // The second controller has a drive but no array, so an array or drive left over from the
    // first would show up in its record.
    const std::string second = "Smart Array P840 in Slot 3\n   Controller Status: OK\n   Serial Number: SECOND\n\n"
                               "   unassigned\n\n      physicaldrive 2I:1:9\n         Port: 2I\n         Box: 1\n"
                               "         Bay: 9\n         Serial Number: NINE\n\n";
    // Both dumps go through one parse, as the tool prints all controllers in a single answer; the
    // second header has to close the first record.
    const auto& controllers = hp.Parse(first + second);
    ASSERT_EQ(controllers.size(), 2u);
    const Raid::Controller& a = controllers[0];
    EXPECT_EQ(a.Serial, "PDNLH0BRH7V2KQ");
    EXPECT_EQ(a.Bus, "PCI");
    EXPECT_EQ(a.Firmware, "6.60");
    ASSERT_EQ(a.Arrays.size(), 1u);
    EXPECT_EQ(a.Arrays[0].Id, "A");
    EXPECT_EQ(a.Arrays[0].Interface, "SAS");
    const Raid::LogicalDrive& logical = a.Arrays[0].LogicalDrives.at(0);
    EXPECT_EQ(logical.DeviceName, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(logical.Level, "1");
    EXPECT_EQ(logical.Size, "558.9");
    ASSERT_EQ(logical.Drives.size(), 2u);
    EXPECT_EQ(logical.Drives[0].Vendor, "HP");
    EXPECT_EQ(logical.Drives[0].Model, "EG0600FBVFP");
    EXPECT_EQ(logical.Drives[0].Port, "1I");
    EXPECT_EQ(logical.Drives[0].Enclosure, "1");
    EXPECT_EQ(logical.Drives[1].Slot, "2");
    ASSERT_EQ(a.UnassignedDrives.size(), 2u);
    // The vendor is empty because "ATA" in front of a SATA model is not a maker's name and is
    // dropped.
    EXPECT_EQ(a.UnassignedDrives[0].Vendor, "");
    EXPECT_EQ(a.UnassignedDrives[0].Model, "MB2000GCWDA");
    EXPECT_EQ(a.UnassignedDrives[0].Size, "2000.000000");
    const Raid::Controller& b = controllers[1];
    EXPECT_EQ(b.Serial, "SECOND");
    EXPECT_TRUE(b.Arrays.empty());
    // The drive NINE belongs here alone; the first controller's count of two unassigned drives
    // above shows that it was not filed there as well.
    ASSERT_EQ(b.UnassignedDrives.size(), 1u);
    EXPECT_EQ(b.UnassignedDrives[0].Serial, "NINE");
}

TEST(HpSmartArrayParseTest, ProblemsNoticesAndDriveFiling)
{
    HpProbe hp;
    // A problem block keeps its text and no status; the next controller gets a record of its own.
    const auto& problem = hp.Parse("Smart Array P440ar in Slot 0\n   PROBLEM DETECTED: Cache module failed\n"
                                   "      Replace the module.\n\nSmart Array P840 in Slot 3\n"
                                   "   Controller Status: OK\n");
    ASSERT_EQ(problem.size(), 2u);
    // The indented line that follows belongs to the problem and is joined to it with one blank.
    EXPECT_EQ(problem[0].ProblemText, "Cache module failed Replace the module.");
    EXPECT_TRUE(problem[0].Status.empty());
    EXPECT_EQ(problem[1].Id, "3");
    EXPECT_TRUE(problem[1].ProblemText.empty());
    std::string reason;
    // The controller's own problem text is handed on as the reason, in place of one of the fixed
    // messages.
    EXPECT_TRUE(hp.ControllerRequiresConfiguration(reason, problem[0]));
    EXPECT_EQ(reason, "Cache module failed Replace the module.");

    // Everything after the notice up to a short line is passed over.
    const auto& notice = hp.Parse("FIRMWARE UPGRADE REQUIRED: the firmware in Slot 1 is old\n"
                                  "   Smart Array Fake in Slot 9\nIgnored line in notice\n\n"
                                  "Smart Array P440ar in Slot 0\n   Controller Status: OK\n");
    // The notice line and "Ignored line in notice" both stand at top level and contain "in", so
    // without the skipping they would be taken for controller headers. The blank line ends the
    // notice, and the header after it counts again.
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0].Id, "0");

    // The first drive has no port, box or bay and so cannot be addressed; it is left out in either
    // mode. The second has a full address but is unsupported, and where it is filed depends on the
    // controller's mode.
    const std::string drives = "   unassigned\n\n      physicaldrive 1I:1:5\n         Serial Number: NOWHERE\n"
                               "         Drive Type: Unassigned Drive\n\n"
                               "   Unsupported Drives\n\n      physicaldrive 1I:1:7\n         Port: 1I\n"
                               "         Box: 1\n         Bay: 7\n         Drive Type: Unsupported Drive\n\n";
    const auto& raidMode = hp.Parse("Smart Array P440ar in Slot 0\n   Controller Status: OK\n\n" + drives);
    ASSERT_EQ(raidMode.size(), 1u);
    // This header names no mode, which is enough not to count as HBA: the unsupported drive
    // becomes a problem drive with its drive type as the message.
    EXPECT_TRUE(raidMode[0].UnassignedDrives.empty());
    ASSERT_EQ(raidMode[0].ProblemDrives.size(), 1u);
    EXPECT_EQ(raidMode[0].ProblemDrives[0].Message, "Unsupported Drive");
    // The same drives under an HBA header: the unsupported drive is now an ordinary unassigned
    // one. This call also refills the list that the earlier references point to.
    const auto& hbaMode = hp.Parse("Smart Array P440ar in Slot 0 (HBA Mode)\n   Controller Status: OK\n\n" + drives);
    EXPECT_TRUE(hbaMode[0].ProblemDrives.empty());
    ASSERT_EQ(hbaMode[0].UnassignedDrives.size(), 1u);
    // The tool's "Bay" value is kept as the slot.
    EXPECT_EQ(hbaMode[0].UnassignedDrives[0].Slot, "7");
}

TEST(HpSmartArrayParseTest, TextHelpers)
{
    // The marker tells an overwritten vendor from one left alone: two words replace it, "ATA"
    // empties it, and a single word keeps it while the model is only trimmed.
    std::string vendor = "kept";
    std::string model = "HP      EG0600FBVFP";
    Raid::HpSmartArray::SplitVendorModel(vendor, model);
    EXPECT_EQ(vendor, "HP");
    EXPECT_EQ(model, "EG0600FBVFP");
    vendor = "kept";
    model = "ATA     MB2000GCWDA";
    Raid::HpSmartArray::SplitVendorModel(vendor, model);
    EXPECT_EQ(vendor, "");
    EXPECT_EQ(model, "MB2000GCWDA");
    vendor = "kept";
    model = " SINGLE ";
    Raid::HpSmartArray::SplitVendorModel(vendor, model);
    EXPECT_EQ(vendor, "kept");
    EXPECT_EQ(model, "SINGLE");

    // A small remainder such as 35 MB does not count as unused, nor does an empty text. An amount
    // in GB counts even when the percentage is blank or absent.
    const struct {
        const char* text;
        bool unused;
    } spaces[] = { { "0 MB (0.0%)", false }, { "35 MB (0.1%)", false }, { "120.5 GB (12.5%)", true }, { "", false },
                   { "5 GB ()", true },      { "7 GB", true } };
    for (const auto& c : spaces)
        EXPECT_EQ(Raid::HpSmartArray::HasUnusedSpace(c.text), c.unused) << c.text;
}

TEST(HpSmartArrayParseTest, ConfigurationReasons)
{
    HpProbe hp;
    // Each controller below differs from the good baseline in one respect, named by its variable,
    // so a wrong reason points to a single rule.
    Raid::Controller notReady = ControllerOk();
    notReady.Status = "Failed";
    Raid::Controller hbaMasked = ControllerOk();
    hbaMasked.Mode = Raid::Controller::ModeHba;
    // In HBA mode, an unassigned drive matters only if it still carries RAID configuration data,
    // which "True" in the masked field signals.
    hbaMasked.UnassignedDrives = { DataDrive() };
    hbaMasked.UnassignedDrives[0].MaskedInfo = "True";
    // Differs from the masked case only in that field. It expects no reason, so unassigned drives
    // as such are normal in HBA mode, although they are a reason in RAID mode.
    Raid::Controller hbaClean = hbaMasked;
    hbaClean.UnassignedDrives[0].MaskedInfo.clear();
    Raid::Controller mixed = ControllerOk();
    mixed.Mode = Raid::Controller::ModeMixed;
    Raid::Controller unassigned = ControllerOk();
    unassigned.UnassignedDrives = { DataDrive() };
    Raid::Controller unused = ControllerOk();
    unused.Arrays[0].UnusedSpace = "120.5 GB (12.5%)";
    // An array status that tells of a failed drive has its own message, while a logical drive that
    // is not OK, as in the next case, is reported as not ready.
    Raid::Controller failed = ControllerOk();
    failed.Arrays[0].Status = "Failed Physical Drive";
    Raid::Controller logicalNotOk = ControllerOk();
    logicalNotOk.Arrays[0].LogicalDrives[0].Status = "Interim Recovery Mode";
    // Both drives are healthy; the reason is their number, since the wanted layout has one
    // physical drive in each logical drive.
    const Raid::Controller twoDrives = ControllerOk({ DataDrive(), DataDrive() });
    const Raid::Controller driveFailed = ControllerOk({ DataDrive("Failed") });
    // A predicted failure is tolerated because the drive still works, while the state "Failed"
    // just above is not.
    const Raid::Controller predictive = ControllerOk({ DataDrive("Predictive Failure") });
    const Raid::Controller spare = ControllerOk({ DataDrive("OK", "Spare Drive") });

    const struct {
        const char* name;
        Raid::Controller controller;
        const char* reason; // null: no configuration needed
    } cases[] = {
        { "not ready", notReady, "RAID device reported that it is not ready." },
        { "hba masked", hbaMasked, "HBA device needs to remove config info from drives." },
        { "hba clean", hbaClean, nullptr },
        { "mixed", mixed, "RAID device is in Mixed Mode and has multiple physical drives in a virtual drive." },
        { "unassigned", unassigned, "RAID device reported that it contains unassigned drives." },
        { "unused space", unused, "RAID device reported that it contains unused space." },
        { "failed", failed, "RAID device reported that it contains failed drives." },
        { "logical not ok", logicalNotOk, "RAID device reported that it is not ready." },
        { "two drives", twoDrives, "RAID device is not currently configured in the desired manner." },
        { "drive failed", driveFailed, "RAID device reported that it is not ready." },
        { "predictive failure", predictive, nullptr },
        { "spare", spare, "RAID device reported that it contains spare drives." },
        { "single data drives", ControllerOk(), nullptr },
    };
    for (const auto& c : cases) {
        // If no configuration is needed, the reason must keep this marker, so the test also
        // catches a text written together with a false result.
        std::string reason = "untouched";
        EXPECT_EQ(hp.ControllerRequiresConfiguration(reason, c.controller), c.reason != nullptr) << c.name;
        EXPECT_EQ(reason, c.reason ? c.reason : "untouched") << c.name;
    }
}

TEST_F(HpTest, DumpAfterTheWarningIsReadAndTheFirstAnsweringToolIsUsed)
{
    // An answer without a controller does not end the search: the class goes on to hpssacli, and
    // hpacucli is not tried once that one has delivered.
    tool.Add("ssacli", kDump, "No controllers detected.\n");
    tool.Add("hpssacli", { "rescan" }, "");
    // The warning stands in front of the real dump and itself contains "in Slot 9". The check for
    // a single controller with id 0 proves that it creates no record.
    tool.Add("hpssacli", kDump,
             "Warning: data on Smart Array P1 in Slot 9 may be overwritten and potentially lost.\n"
                 + Data("hp-config-raid.txt"));
    ASSERT_TRUE(raid.IsPresent());
    const auto controllers = raid.GetControllers();
    ASSERT_EQ(controllers->size(), 1u);
    EXPECT_EQ(controllers->at(0).Id, "0");
    std::vector<Raid::PhysicalDrive> drives;
    // The Windows device name leads to the logical drive and from there to its two member drives.
    ASSERT_TRUE(raid.GetDrivesForDevice("\\\\.\\PhysicalDrive1", drives));
    EXPECT_EQ(drives.size(), 2u);
    EXPECT_TRUE(tool.Runs("hpacucli").isEmpty());
}

TEST_F(HpTest, NoHeaderNoController)
{
    // The tool does answer, but a dump without a header line yields no records, and without
    // records there is no controller.
    tool.Add("ssacli", kDump, "   Nothing but indented text\n");
    EXPECT_FALSE(raid.IsPresent());
}

TEST_F(HpTest, DeleteConfigurationRetriesWithOverride)
{
    tool.Add("ssacli", kDump, Data("hp-config-raid.txt"));
    // An error text makes the class repeat the deletion with "override"; empty output, as in the
    // next reply, counts as success.
    tool.Add("ssacli", { "ctrl", "slot=0", "delete", "forced" }, "Error: the array is in use.\n");
    tool.Add("ssacli", { "ctrl", "slot=0", "delete", "forced", "override" }, "");
    ASSERT_TRUE(raid.IsPresent());
    EXPECT_TRUE(raid.DeleteConfiguration(raid.GetControllers()->at(0)));
    // Skips the four runs made by IsPresent, since reading the configuration takes two rounds of
    // rescan and dump.
    EXPECT_EQ(tool.Runs("ssacli").mid(4),
              (QList<QStringList> { { "ctrl", "slot=0", "delete", "forced" },
                                    { "ctrl", "slot=0", "delete", "forced", "override" } }));
}

TEST_F(HpTest, ReconfigureMakesOneRaid0PerUnassignedDrive)
{
    // State 0 lasts until the deletion, state 1 until the first create, state 2 until the second,
    // and state 3 shows the finished layout. The rescan reply from the fixture is not tied to a
    // state and serves them all.
    tool.AddIn(0, "ssacli", kDump, Data("hp-config-unassigned.txt"));
    tool.AddIn(0, "ssacli", { "ctrl", "slot=0", "delete", "forced" }, "", true);
    tool.AddIn(1, "ssacli", kDump, Data("hp-config-unassigned.txt"));
    tool.AddIn(1, "ssacli", { "ctrl", "slot=0", "create", "type=ld", "1I:1:3", "raid=0", "forced" }, "", true);
    // State 2 has no dump reply, so the class must not read the configuration between the two
    // creates; it takes both drives from the list read after the deletion.
    tool.AddIn(2, "ssacli", { "ctrl", "slot=0", "create", "type=ld", "1I:1:4", "raid=0", "forced" }, "", true);
    tool.AddIn(3, "ssacli", kDump, Data("hp-config-raid0only.txt"));
    ASSERT_TRUE(raid.IsPresent());
    const qsizetype before = tool.RunLines().size();
    std::string reason = "untouched";
    EXPECT_TRUE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "untouched");
    const QString dump = "ssacli ctrl all show config detail";
    // Each reading appears as two rounds of rescan and dump. One reading must follow the deletion,
    // so that the creates use current records, and one must follow the creates, so that the result
    // is judged on the new layout.
    EXPECT_EQ(tool.RunLines().mid(before),
              (QStringList { "ssacli ctrl slot=0 delete forced", "ssacli rescan", dump, "ssacli rescan", dump,
                             "ssacli ctrl slot=0 create type=ld 1I:1:3 raid=0 forced",
                             "ssacli ctrl slot=0 create type=ld 1I:1:4 raid=0 forced", "ssacli rescan", dump,
                             "ssacli rescan", dump }));
    const Raid::Controller& c = raid.GetControllers()->at(0);
    EXPECT_TRUE(c.UnassignedDrives.empty());
    // Two arrays from two drives: a RAID 0 for each, which is the layout that needs no further
    // configuration.
    EXPECT_EQ(c.Arrays.size(), 2u);
}

TEST_F(HpTest, FailingHbaSwitchGivesNoRebootFlag)
{
    tool.Add("ssacli", kDump, Data("hp-config-raid.txt"));
    tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=on", "forced" },
             "Error: This operation is not supported.\nReason: Not supported\n");
    ASSERT_TRUE(raid.IsPresent());
    // Both flags start as true to show that a failed switch resets them, so a caller is not told
    // to restart for nothing.
    bool reboot = true;
    bool powerOff = true;
    EXPECT_FALSE(raid.SetHbaMode(reboot, powerOff));
    EXPECT_FALSE(reboot);
    EXPECT_FALSE(powerOff);

    // The query with "?" lists the possible values. An empty answer offers no "on", so HBA mode is
    // not proposed.
    tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=?", "forced" }, "");
    std::string prompt;
    EXPECT_FALSE(raid.RequiresHbaMode(prompt));
}

TEST_F(HpTest, SuccessfulHbaSwitchAsksForAReboot)
{
    tool.Add("ssacli", kDump, Data("hp-config-raid.txt"));
    // Here the query offers "on", which is what lets RequiresHbaMode propose the switch and fill
    // in the prompt.
    tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=?", "forced" }, "Available options are: on, off\n");
    tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=on", "forced" }, "");
    ASSERT_TRUE(raid.IsPresent());
    std::string prompt;
    ASSERT_TRUE(raid.RequiresHbaMode(prompt));
    EXPECT_NE(prompt.find("Proceed with reconfiguration?"), std::string::npos);
    // The start values are the opposite of the expected ones, so each flag must really be written.
    // Unlike the Adaptec switch, this one takes effect after a reboot.
    bool reboot = false;
    bool powerOff = true;
    EXPECT_TRUE(raid.SetHbaMode(reboot, powerOff));
    EXPECT_TRUE(reboot);
    EXPECT_FALSE(powerOff);
}

TEST_F(HpTest, UnsafeOrMissingWordsRunNoCommand)
{
    const struct {
        const char* name;
        QByteArray header;
        QByteArray drive;
        // Lines holding this must not run; for a bad controller word no changing command at all.
        const char* forbidden;
    } cases[] = {
        { "no id", "Smart Array P440ar in \n", "1I:1:3", "ctrl " },
        { "id with &", "Smart Array P440ar in Slot 0&del\n", "1I:1:3", "ctrl " },
        { "id with blank", "Smart Array P440ar in Slot 0 1\n", "1I:1:3", "ctrl " },
        { "drive with &", "Smart Array P440ar in Slot 0\n", "1I&:1:3", "create" },
        { "drive with blank", "Smart Array P440ar in Slot 0\n", "1I:1 2:3", "create" },
    };
    for (const auto& c : cases) {
        tool.Clear();
        tool.SetAdapterDrivers({ "HpSAMD" });
        tool.Add("ssacli", { "rescan" }, "");
        // Only the Port, Box and Bay lines get the odd characters: "1I&:1:3" becomes port "1I&",
        // box 1 and bay 3, while the drive's heading keeps the plain 1I:1:3.
        const QList<QByteArray> parts = c.drive.split(':');
        tool.Add("ssacli", kDump,
                 c.header + "   Controller Status: OK\n\n   unassigned\n\n      physicaldrive 1I:1:3\n         Port: "
                     + parts[0] + "\n         Box: " + parts[1] + "\n         Bay: " + parts[2] + "\n\n");
        Raid::HpSmartArray hp;
        // A controller with an unusable id is still found and listed; it is the commands for it
        // that must not run.
        ASSERT_TRUE(hp.IsPresent()) << c.name;
        const qsizetype before = tool.RunLines().size();
        std::string reason;
        bool reboot = false;
        bool powerOff = false;
        // The return values are left aside on purpose of this check: what counts is which lines
        // were run.
        hp.Reconfigure(reason);
        hp.SetHbaMode(reboot, powerOff);
        // The dump command itself contains "ctrl " and needs the exemption. With a bad drive word
        // the controller's id is still usable, so other commands may run and only "create" is
        // forbidden.
        for (const QString& line : tool.RunLines().mid(before))
            EXPECT_TRUE(line == "ssacli ctrl all show config detail" || !line.contains(c.forbidden))
                << c.name << ": " << line.toStdString();
    }
}

TEST_F(HpTest, ProtectedDiskKeepsItsController)
{
    tool.Add("ssacli", kDump, Data("hp-config-raid.txt"));
    ASSERT_TRUE(raid.IsPresent());
    // This is the device name that the dump gives for the controller's logical drive, so
    // protecting it has to protect the whole controller.
    raid.SetProtectedDisks({ { "\\\\.\\PhysicalDrive1", true } });
    const qsizetype before = tool.RunLines().size();
    std::string reason;
    EXPECT_FALSE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "The controller holds a disk that the system needs; it was not reconfigured.");
    bool reboot = false;
    bool powerOff = false;
    EXPECT_FALSE(raid.SetHbaMode(reboot, powerOff));
    // Rescans and dumps may still run; the three words cover the commands that would delete
    // arrays, create them or switch the mode.
    for (const QString& line : tool.RunLines().mid(before))
        EXPECT_FALSE(line.contains("delete") || line.contains("create") || line.contains("modify"))
            << line.toStdString();
}
