/*
 * Checks what RAID back ends inherit from their base class, using a stub whose controller list the
 * test sets by hand. A test fills that list, calls Reload, which goes through the stub's
 * LoadConfiguration, and then asks for drives by device name or problem state. Where helper tools
 * or a disk's SCSI address matter, a TestMachine stands in for the computer. The last test covers
 * the separate container that hands out copies of its list of back ends.
 */
#include "Device/Raid/IRaid.h"
#include "Device/Raid/RaidControllers.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordRaid : public Raid::IRaid {
public:
    // Copies the prepared list instead of moving it, so the same setup survives another Reload. An
    // empty list counts as a failed load.
    bool LoadConfiguration() override
    {
        ++loads;
        m_controllers = configured;
        return !m_controllers.empty();
    }
    std::string GetName() override { return "Record Raid"; }
    bool IsPresent() override { return true; }
    // Makes the slot count visible, since GetHelperToolPath gives an empty string both for an
    // unfilled slot and for an index past the end.
    std::size_t ToolSlots() const { return m_helperToolPaths.size(); }

    std::vector<Raid::Controller> configured;
    int loads = 0;
};

Raid::PhysicalDrive RaidDrive(const char* serial, const char* message = "")
{
    Raid::PhysicalDrive drive;
    drive.Serial = serial;
    drive.Message = message;
    return drive;
}

// The device name sits on the logical drive, where the lookup by device path has to find it; the
// physical drives carry none.
Raid::Controller ControllerWith(const std::string& deviceName, std::vector<Raid::PhysicalDrive> drives)
{
    Raid::LogicalDrive logical;
    logical.DeviceName = deviceName;
    logical.Drives = std::move(drives);
    Raid::Array array;
    array.LogicalDrives.push_back(logical);
    Raid::Controller controller;
    controller.Arrays.push_back(array);
    return controller;
}

} // namespace

TEST(IRaidTest, BaseAnswersForOptionalOperations)
{
    RecordRaid raid;
    std::string text;
    bool reboot = false;
    bool powerOff = false;
    EXPECT_FALSE(raid.DetectControllers(0));
    EXPECT_FALSE(raid.RequiresConfiguration(text));
    EXPECT_FALSE(raid.RequiresHbaMode(text));
    EXPECT_FALSE(raid.Reconfigure(text));
    EXPECT_FALSE(raid.SetHbaMode(reboot, powerOff));
    EXPECT_FALSE(raid.SetRaidMode(reboot, powerOff));
    EXPECT_TRUE(raid.SupportsDriveLookup());
    Raid::Controller fresh;
    EXPECT_EQ(fresh.ScsiHost, -1);
    EXPECT_EQ(fresh.Mode, 0);
}

TEST(IRaidTest, HelperToolSlotsAndPaths)
{
    RecordRaid raid;
    // A failed search still grows the list up to the index asked for: index 3 gives slots 0 to 3,
    // so four, all empty. The loop below also reads 4 and 5, past the end, and expects empty
    // strings there too.
    EXPECT_FALSE(raid.FindHelperTool("no-such-raid-tool-xyz", 3));
    EXPECT_EQ(raid.ToolSlots(), 4u);
    for (std::uint64_t index = 0; index < 6; ++index)
        EXPECT_TRUE(raid.GetHelperToolPath(index).empty()) << index;
    // The machine's tools/ folder stands for the search path; this computer's PATH, where
    // a real vendor tool could act on real controllers, is never searched.
    EXPECT_FALSE(raid.FindHelperTool("sh", 1));
    TestMachine machine;
    const QString tool = machine.AddTool("vendortool", "exit 0");
    // Index 1 lies within the four existing slots, so it is filled in place and the count stays 4.
    ASSERT_TRUE(raid.FindHelperTool("vendortool", 1));
    EXPECT_EQ(raid.ToolSlots(), 4u);
    EXPECT_EQ(raid.GetHelperToolPath(1), tool.toStdString());
}

TEST(IRaidTest, DrivesForDeviceByExactDeviceName)
{
    RecordRaid raid;
    // Two controllers share a name, and only the drives of the first, A and B, may come back. The
    // unnamed one proves that an empty path is refused even when an empty device name exists.
    raid.configured = { ControllerWith("", { RaidDrive("E") }),
                        ControllerWith("\\\\.\\PhysicalDrive1", { RaidDrive("A"), RaidDrive("B") }),
                        ControllerWith("\\\\.\\PhysicalDrive1", { RaidDrive("C") }) };
    ASSERT_TRUE(raid.Reload());
    std::vector<Raid::PhysicalDrive> drives { RaidDrive("stale") };
    ASSERT_TRUE(raid.GetDrivesForDevice("\\\\.\\PhysicalDrive1", drives));
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].Serial, "A");
    const char* misses[] = { "\\\\.\\PhysicalDrive10", "\\\\.\\physicaldrive1", "" };
    for (const char* path : misses) {
        // Refilled on each pass, because a miss has to empty the list and an already empty one
        // would prove nothing.
        drives = { RaidDrive("stale") };
        EXPECT_FALSE(raid.GetDrivesForDevice(path, drives)) << path;
        EXPECT_TRUE(drives.empty()) << path;
    }
}

TEST(IRaidTest, ProblemDrivesInControllerOrder)
{
    RecordRaid raid;
    Raid::Controller first;
    first.ProblemDrives = { RaidDrive("P1", "failed"), RaidDrive("P2", "unsupported") };
    Raid::Controller second;
    Raid::Controller third;
    third.ProblemDrives = { RaidDrive("P3", "foreign") };
    raid.configured = { second };
    ASSERT_TRUE(raid.Reload());
    EXPECT_FALSE(raid.HasProblemDrives());
    raid.configured = { first, second, third };
    ASSERT_TRUE(raid.Reload());
    // One load per Reload; the query in between caused no other.
    EXPECT_EQ(raid.loads, 2);
    ASSERT_TRUE(raid.HasProblemDrives());
    const auto problems = raid.GetProblemDrives();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].Serial, "P1");
    EXPECT_EQ(problems[2].Message, "foreign");
    EXPECT_EQ(raid.GetControllers()->size(), 3u);
}

TEST(IRaidTest, ScsiAddressOfADisk)
{
    TestMachine machine;
    QJsonObject drive { { "number", 0 },
                        { "personality", "ata" },
                        { "bus", "sata" },
                        { "sizeBytes", 8 * 1024 * 1024 },
                        { "scsiAddress",
                          QJsonObject { { "port", 2 }, { "path", 0 }, { "target", 1 }, { "lun", 0 } } } };
    StorageDrives::Set(machine, QJsonArray { drive });
    RecordRaid raid;
    Raid::ScsiDeviceInfo info;
    ASSERT_TRUE(raid.GetScsiDeviceInfo("\\\\.\\PhysicalDrive0", info));
    EXPECT_EQ(info.Host, 2);
    EXPECT_EQ(info.Channel, 0);
    EXPECT_EQ(info.Id, 1);
    EXPECT_EQ(info.Lun, 0);
    Raid::ScsiDeviceInfo untouched;
    // No disk 5 exists on the machine, and a failed lookup leaves the default host of -1 in place.
    EXPECT_FALSE(raid.GetScsiDeviceInfo("\\\\.\\PhysicalDrive5", untouched));
    EXPECT_EQ(untouched.Host, -1);
}

TEST(RaidControllersTest, CopiesOfTheLoadedList)
{
    RaidControllers controllers;
    EXPECT_TRUE(controllers.GetLoadedControllers().empty());
    auto raid = std::make_shared<RecordRaid>();
    controllers.AddLoadedController(raid);
    // A null pointer is dropped, so the list holds one entry and not two.
    controllers.AddLoadedController(nullptr);
    auto copy = controllers.GetLoadedControllers();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], raid);
    copy.clear();
    EXPECT_EQ(controllers.GetLoadedControllers().size(), 1u);
}
