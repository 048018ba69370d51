/*
 * Loads RAID back ends through RaidControllers against scripted tools and driver lists, and checks
 * which families remain, in which order, and what is logged about missing tools. The later tests
 * go one step further: DeviceManager scans emulated disks with a pointer to the same
 * RaidControllers object, and the disks found are checked for the RAID drives attached to them.
 * One of these scans runs while another thread is still loading.
 */
#include "Device/DeviceManager.h"
#include "Device/Raid/RaidControllers.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

using RaidTestSupport::Data;

// Tests compare the number of "Tool not found" messages with the size of this list, 11, so it has
// to name every tool the back ends look for, once each.
const QStringList kAllTools { "arcconf",   "ssacli",    "hpssacli", "hpacucli", "sas2ircu", "sas3ircu",
                              "storcli64", "perccli64", "storcli",  "perccli",  "mvsetup" };

QStringList Names(const std::vector<std::shared_ptr<Raid::IRaid>>& list)
{
    QStringList names;
    for (const auto& raid : list)
        names << QString::fromStdString(raid->GetName());
    return names;
}

// sleepMs delays only the configuration dump, not the rescan. That keeps a load in progress long
// enough for a scan to run beside it.
void HpAnswers(FakeRaidTool& tool, int sleepMs = 0)
{
    tool.Add("ssacli", { "rescan" }, "");
    FakeRaidTool::Answer dump { "ssacli", { "ctrl", "all", "show", "config", "detail" }, Data("hp-config-raid.txt") };
    dump.sleepMs = sleepMs;
    tool.Add(dump);
}

} // namespace

TEST(RaidControllersLoadTest, PresentFamiliesStayInCreationOrder)
{
    TestMachine machine;
    FakeRaidTool tool(machine);
    // Tools and drivers are listed with the MegaRAID ones first, yet Adaptec is expected first in
    // the result, so the order cannot come from these lists.
    tool.Install({ "storcli64", "arcconf" });
    tool.SetAdapterDrivers({ "percsas3i", "arcsas" });
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 1\n");
    tool.Add("arcconf", { "getconfig", "1" }, Data("adaptec-getconfig-1.txt"));
    tool.Add("arcconf", { "getconfig", "2" }, "Invalid controller number.\n");
    tool.Add("storcli64", { "show", "j" }, Data("megaraid/show-it.json"));
    tool.Add("storcli64", { "/c1", "show", "j" }, Data("megaraid/c1-show.json"));

    RaidControllers controllers;
    // The capture has to exist before loading starts, or the two helper counts would be missed.
    LogCapture log;
    EXPECT_TRUE(controllers.LoadRaidControllers());
    EXPECT_EQ(Names(controllers.GetLoadedControllers()), (QStringList { "Adaptec SAS Raid", "MegaRAID SAS" }));
    EXPECT_TRUE(log.Contains("5 RAID controller helpers loaded"));
    EXPECT_TRUE(log.Contains("2 RAID controller helpers remaining after presence check"));
}

TEST(RaidControllersLoadTest, NoToolsAnywhere)
{
    TestMachine machine;
    FakeRaidTool tool(machine);
    // Drivers for all five families are listed but no tool is installed, so each family searches
    // and fails.
    tool.SetAdapterDrivers({ "arcsas", "hpsamd", "lsisas", "oem0", "lsi_sas2i" });
    {
        // The scope ends the first capture before the second part counts its own messages.
        RaidControllers controllers;
        LogCapture log;
        EXPECT_FALSE(controllers.LoadRaidControllers());
        EXPECT_TRUE(controllers.GetLoadedControllers().empty());
        EXPECT_EQ(log.Count("Tool not found"), kAllTools.size());
        // The blank after the name keeps "storcli" from also matching the message for "storcli64".
        for (const QString& name : kAllTools)
            EXPECT_EQ(log.Count("Tool not found " + name + " "), 1) << name.toStdString();
        EXPECT_TRUE(log.Contains("0 RAID controller helpers remaining after presence check"));
    }
    // Only the families whose driver is listed look for their tools.
    tool.SetAdapterDrivers({ "oem0" });
    LogCapture only;
    EXPECT_FALSE(RaidControllers().LoadRaidControllers());
    EXPECT_EQ(only.Count("Tool not found"), 1);
    EXPECT_TRUE(only.Contains("Tool not found mvsetup"));
}

TEST(RaidControllersLoadTest, FailingPnputilLetsEveryFamilyLook)
{
    TestMachine machine;
    // Without a usable driver list no family can be ruled out, so all 11 tools are looked for,
    // against 1 when only oem0 is listed.
    machine.AddTool("pnputil", "echo 'Failed to enumerate devices'\nexit 5");
    RaidControllers controllers;
    LogCapture log;
    EXPECT_FALSE(controllers.LoadRaidControllers());
    EXPECT_EQ(log.Count("Tool not found"), kAllTools.size());
}

TEST(RaidControllersLoadTest, ProtectedDisksReachEveryBackEnd)
{
    TestMachine machine;
    FakeRaidTool tool(machine);
    tool.Install({ "ssacli" });
    tool.SetAdapterDrivers({ "hpsamd" });
    HpAnswers(tool);
    RaidControllers controllers;
    // Comes before LoadRaidControllers, so the list is there when the back ends are loaded.
    // PhysicalDrive1 is the disk that the logical drive in the HP dump belongs to.
    controllers.SetProtectedDisks({ { "\\\\.\\PhysicalDrive1", false } });
    ASSERT_TRUE(controllers.LoadRaidControllers());
    const auto loaded = controllers.GetLoadedControllers();
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0]->GetProtectedDisks().size(), 1u);
    std::string reason;
    EXPECT_FALSE(loaded[0]->Reconfigure(reason));
    // A refusal returned after the array was already deleted would pass the check above, so the
    // commands themselves are searched.
    for (const QString& line : tool.RunLines())
        EXPECT_FALSE(line.contains("delete")) << line.toStdString();
}

namespace {

QJsonObject RaidDisk(int number)
{
    return { { "number", number },
             { "personality", "raid" },
             { "bus", "raid" },
             { "model", "LOGICAL VOLUME" },
             { "serial", QStringLiteral("LV%1").arg(number) },
             { "sizeBytes", 16 * 1024 * 1024 } };
}

// Returns copies of the RAID drives by device path, usable after the manager is gone. The callback
// refers to lock and devices, which are destroyed before manager, so scanning must have stopped
// before this function returns.
std::map<std::string, std::vector<Common::DataStructs::StorageDevice>> Scan(RaidControllers& controllers)
{
    DeviceManager manager;
    manager.SetRaidControllers(&controllers);
    std::mutex lock;
    std::vector<device_ptr_t> devices;
    manager.RegisterDeviceAddedCallback([&](const device_ptr_t& device) {
        // The callback may run on a scanning thread, so the list is guarded.
        std::lock_guard<std::mutex> guard(lock);
        devices.push_back(device);
    });
    manager.StartActiveScanning(true);
    manager.StopActiveScanning();
    std::map<std::string, std::vector<Common::DataStructs::StorageDevice>> found;
    // Reads the list without the lock, which relies on no callback adding devices after
    // StopActiveScanning.
    for (const device_ptr_t& device : devices)
        found[device->GetStorageDevice().DevicePath] = device->GetStorageDevice().RaidDrives;
    return found;
}

} // namespace

TEST(RaidControllersLoadTest, HpLogicalDriveGivesItsDiskTheMembers)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { RaidDisk(0), RaidDisk(1) });
    FakeRaidTool tool(machine);
    tool.Install({ "ssacli" });
    tool.SetAdapterDrivers({ "hpsamd" });
    HpAnswers(tool);
    RaidControllers controllers;
    ASSERT_TRUE(controllers.LoadRaidControllers());

    const auto found = Scan(controllers);
    // at() throws for a missing key, so the path is checked first.
    ASSERT_EQ(found.count("\\\\.\\PhysicalDrive1"), 1u);
    const auto& members = found.at("\\\\.\\PhysicalDrive1");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].Manufacturer, "HP");
    EXPECT_EQ(members[0].Model, "EG0600FBVFP");
    EXPECT_EQ(members[0].Serial, "S0M2AAAA");
    EXPECT_EQ(members[0].EnclosureNumber, "1");
    EXPECT_EQ(members[1].Slot, "2");
    EXPECT_EQ(members[0].Transport, 1); // SAS
    EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive0").empty());
}

TEST(RaidControllersLoadTest, DiscoveryWhileTheLoaderIsBusy)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { RaidDisk(0), RaidDisk(1), RaidDisk(2) });
    FakeRaidTool tool(machine);
    tool.Install({ "ssacli" });
    tool.SetAdapterDrivers({ "hpsamd" });
    HpAnswers(tool, 400);
    // Each round starts with an empty RaidControllers, so the scan meets a load in progress three
    // times and not a finished one.
    for (int round = 0; round < 3; ++round) {
        RaidControllers controllers;
        std::thread loader([&controllers] {
            controllers.LoadRaidControllers();
        });
        const auto found = Scan(controllers);
        // Joined before the first assertion: a failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the program.
        loader.join();
        ASSERT_EQ(found.size(), 3u);
        EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive0").empty());
        EXPECT_TRUE(found.at("\\\\.\\PhysicalDrive2").empty());
        const auto& members = found.at("\\\\.\\PhysicalDrive1");
        // The scan may ask before or after the load is done, so no members and both members are
        // correct. A single one would mean that a half-loaded state was seen.
        EXPECT_TRUE(members.empty() || (members.size() == 2 && members[1].Serial == "S0M2BBBB")) << members.size();
        EXPECT_EQ(controllers.GetLoadedControllers().size(), 1u);
    }
}
