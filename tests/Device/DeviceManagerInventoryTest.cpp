/*
 * Runs a real scan over three simulated drives and follows each one through the manager's
 * callbacks into the hardware cache. The cache is a process-wide instance and is read only after a
 * Refresh, both after the scan and after a removal.
 */
#include "Device/DeviceManager.h"

#include "common/Hardware/HardwareInfo.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using Common::Hardware::HardwareInfo;

// The device manager's callbacks feed the inventory cache, which lists the drives by their
// number, whatever order their new UUIDs and their probes' ends come in.
TEST(DeviceManagerInventoryTest, CallbacksFillStorageDevicesInDiskOrder)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    QJsonArray drives;
    for (int number : { 0, 1, 2 })
        drives.append(QJsonObject { { "number", number },
                                    { "personality", "ata" },
                                    { "bus", "sata" },
                                    { "model", QString("Disk %1").arg(number) },
                                    { "serial", QString("SN%1").arg(number) },
                                    { "sizeBytes", 8 * 1024 * 1024 } });
    StorageDrives::Set(machine, drives);

    HardwareInfo& cache = HardwareInfo::Instance();
    DeviceManager manager;
    // The callbacks have to be registered before scanning starts, or the drives found by the first
    // pass would not reach the cache.
    manager.RegisterDeviceAddedCallback([&](device_ptr_t device) {
        cache.AddDevice(device);
    });
    manager.RegisterDeviceUpdatedCallback([&](device_ptr_t device) {
        cache.UpdateDevice(device);
    });
    manager.RegisterDeviceRemovedCallback([&](device_key_t key) {
        cache.RemoveDevice(key);
    });
    ASSERT_TRUE(manager.StartActiveScanning(true));
    cache.Refresh();
    manager.StopActiveScanning();

    const auto listed = cache.GetHardware().StorageDevices;
    ASSERT_EQ(listed.size(), 3u);
    std::vector<std::string> uuids;
    std::set<std::int32_t> ids;
    std::vector<std::string> serials;
    for (const auto& device : listed) {
        uuids.push_back(device.UUID);
        // Collected in a set, so three entries at the end mean that no two drives share an id.
        ids.insert(device.EntityId);
        serials.push_back(device.Serial);
        EXPECT_GT(device.EntityId, 0);
    }
    EXPECT_EQ(ids.size(), 3u);
    // The serials carry the drive numbers, which makes this the check of the order; the UUIDs say
    // nothing about it.
    EXPECT_EQ(serials, (std::vector<std::string> { "SN0", "SN1", "SN2" }));

    // A removal through the callback leaves the others in place.
    cache.RemoveDevice(uuids[1]);
    // The list is read again after another refresh; the two remaining drives must keep their UUIDs
    // and their order.
    cache.Refresh();
    const auto after = cache.GetHardware().StorageDevices;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].UUID, uuids[0]);
    EXPECT_EQ(after[1].UUID, uuids[2]);
}
