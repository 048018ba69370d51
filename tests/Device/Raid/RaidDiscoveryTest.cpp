/*
 * Checks that a disk found by DeviceManager receives the RAID drives that a loaded back end places
 * behind it. Each test describes emulated disks, scripts the vendor tool, asserts that the back
 * end is present and hands it to RaidControllers directly instead of running the loader. A scan
 * then pairs disks and drives, by SCSI address for Adaptec JBOD drives and by Windows disk path
 * for Marvell virtual disks. A disk without a clear match must keep an empty list.
 */
#include "Device/DeviceManager.h"
#include "Device/Raid/AdaptecSasRaid.h"
#include "Device/Raid/MarvellRaid.h"
#include "Device/Raid/RaidControllers.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

// Discovery on a test machine: the device manager's probes ask the loaded back ends for
// the drives behind each emulated disk.

namespace {

using RaidTestSupport::Data;

// Port, path and LUN are the same for each disk, so only the target tells their addresses apart.
// The serial becomes EMU0, EMU1 and so on, unlike the drive serials the tests expect, so a pairing
// cannot rest on equal serials.
QJsonObject Disk(int number, const char* personality, const char* bus, int target)
{
    return { { "number", number },
             { "personality", personality },
             { "bus", bus },
             { "model", "Emulated" },
             { "serial", QStringLiteral("EMU%1").arg(number) },
             { "sizeBytes", 16 * 1024 * 1024 },
             { "scsiAddress", QJsonObject { { "port", 3 }, { "path", 0 }, { "target", target }, { "lun", 0 } } } };
}

// The RAID drives each discovered disk ended with, by device path.
std::map<std::string, std::vector<Common::DataStructs::StorageDevice>> Discover(RaidControllers& controllers)
{
    DeviceManager manager;
    // Has to be set before scanning starts, since the probes ask these controllers for drives.
    manager.SetRaidControllers(&controllers);
    std::mutex lock;
    std::vector<device_ptr_t> devices;
    manager.RegisterDeviceAddedCallback([&](const device_ptr_t& device) {
        std::lock_guard<std::mutex> guard(lock);
        devices.push_back(device);
    });
    manager.StartActiveScanning(true);
    // Must come before the loop below, which reads devices without the lock, and before the
    // return, which destroys the list the callback writes to.
    manager.StopActiveScanning();
    std::map<std::string, std::vector<Common::DataStructs::StorageDevice>> found;
    for (const device_ptr_t& device : devices)
        found[device->GetStorageDevice().DevicePath] = device->GetStorageDevice().RaidDrives;
    return found;
}

// The rescan answer claims 2 controllers but number 2 is refused, so the report describes the only
// one.
void AdaptecAnswers(FakeRaidTool& tool, const QByteArray& report)
{
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 2\n");
    tool.Add("arcconf", { "getconfig", "1" }, report);
    tool.Add("arcconf", { "getconfig", "2" }, "Invalid controller number.\n");
}

} // namespace

TEST(RaidDiscoveryTest, SasDiskAtAnAdaptecJbodAddressRecordsItsSerial)
{
    TestMachine machine;
    // Target 2 is the address of a JBOD drive in the report. Target 5 belongs to none, so the
    // second disk shows that other SAS disks stay without members.
    StorageDrives::Set(machine, QJsonArray { Disk(0, "scsi", "sas", 2), Disk(1, "scsi", "sas", 5) });
    FakeRaidTool tool(machine);
    tool.Install({ "arcconf" });
    tool.SetAdapterDrivers({ "arcsas" });
    AdaptecAnswers(tool, Data("adaptec-getconfig-1.txt"));
    auto adaptec = std::make_shared<Raid::AdaptecSasRaid>();
    ASSERT_TRUE(adaptec->IsPresent());
    RaidControllers controllers;
    controllers.AddLoadedController(adaptec);

    const auto found = Discover(controllers);
    ASSERT_EQ(found.count("\\\\.\\PhysicalDrive0"), 1u);
    const auto& members = found.at("\\\\.\\PhysicalDrive0");
    ASSERT_EQ(members.size(), 1u);
    // JB0D2 instead of the disk's own EMU0 shows that the entry was taken from the controller
    // report.
    EXPECT_EQ(members[0].Serial, "JB0D2");
    EXPECT_EQ(members[0].Manufacturer, "HGST");
    EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive1").empty());
}

TEST(RaidDiscoveryTest, TwoControllersAtTheSameJbodAddressGiveNone)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { Disk(0, "scsi", "sas", 2) });
    FakeRaidTool tool(machine);
    tool.Install({ "arcconf" });
    tool.SetAdapterDrivers({ "arcsas" });
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 2\n");
    tool.Add("arcconf", { "getconfig", "1" }, Data("adaptec-getconfig-1.txt"));
    // The same report for both controllers puts a drive with the same address behind each. The
    // disk at target 2, paired in the test above, now has two candidates and must get neither.
    tool.Add("arcconf", { "getconfig", "2" }, Data("adaptec-getconfig-1.txt"));
    tool.Add("arcconf", { "getconfig", "3" }, "Invalid controller number.\n");
    auto adaptec = std::make_shared<Raid::AdaptecSasRaid>();
    ASSERT_TRUE(adaptec->IsPresent());
    // Confirms that both reports were loaded; with one controller there would be no clash to test.
    ASSERT_EQ(adaptec->GetControllers()->size(), 2u);
    RaidControllers controllers;
    controllers.AddLoadedController(adaptec);

    const auto found = Discover(controllers);
    ASSERT_EQ(found.count("\\\\.\\PhysicalDrive0"), 1u);
    EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive0").empty());
}

TEST(RaidDiscoveryTest, MarvellVirtualDiskGivesTheEmulatedDiskItsMembers)
{
    TestMachine machine;
    // Disk 0 is a plain SATA disk and has to come out empty; disk 1 is the one the virtual disk
    // appears as.
    StorageDrives::Set(machine, QJsonArray { Disk(0, "ata", "sata", 0), Disk(1, "raid", "raid", 1) });
    FakeRaidTool tool(machine);
    tool.Install({ "mvsetup" });
    tool.SetAdapterDrivers({ "oem0" });
    tool.Add("mvsetup", { "adapter" }, "Total number of adapters: 1\n");
    tool.Add("mvsetup", { "info", "-o", "hba" }, "Adapter ID: 0\nProduct: 1b4b-9230\n");
    tool.Add("mvsetup", { "info", "-o", "pd" }, Data("marvell-pd.txt"));
    tool.Add("mvsetup", { "info", "-o", "vd" }, Data("marvell-vd.txt"));
    // Links the two sides: virtual disk 0 of the controller is PhysicalDrive1 in Windows, so its
    // members are expected on that disk.
    tool.Add("mvsetup", { "devmap", "-o", "vd", "-i", "0" }, "Magic Number: \\\\.\\PhysicalDrive1\n");
    auto marvell = std::make_shared<Raid::MarvellRaid>();
    ASSERT_TRUE(marvell->IsPresent());
    RaidControllers controllers;
    controllers.AddLoadedController(marvell);

    const auto found = Discover(controllers);
    ASSERT_EQ(found.count("\\\\.\\PhysicalDrive1"), 1u);
    const auto& members = found.at("\\\\.\\PhysicalDrive1");
    ASSERT_EQ(members.size(), 2u);
    // The members are compared by position, so a change in the order the back end gives them in
    // fails here.
    EXPECT_EQ(members[0].Serial, "CVDA4131024Q");
    EXPECT_EQ(members[1].Serial, "CVDA4131099Q");
    EXPECT_EQ(members[0].Model, "SSDSC2BW240A4");
    EXPECT_EQ(members[0].Transport, 2); // "SATA PD": ATA
    EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive0").empty());
}
