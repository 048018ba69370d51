#include "common/Hardware/HardwareInfo.h"

#include <algorithm>

namespace Common::Hardware {

HardwareInfo& HardwareInfo::Instance()
{
    static HardwareInfo instance;
    return instance;
}

DataStructs::Hardware HardwareInfo::GetHardware() const
{
    std::lock_guard<std::mutex> guard(disksMutex_);
    return hardware;
}

// Gathering belongs to the inventory readers; until they exist nothing is gathered.
void HardwareInfo::Refresh() {}

DataStructs::Computer HardwareInfo::GetComputer() const
{
    std::lock_guard<std::mutex> guard(disksMutex_);
    return hardware.Computer;
}

void HardwareInfo::AddDisk(DataStructs::StorageDevice& device)
{
    StoreDisk(device);
}

void HardwareInfo::UpdateDisk(DataStructs::StorageDevice& device)
{
    StoreDisk(device);
}

void HardwareInfo::StoreDisk(DataStructs::StorageDevice& device)
{
    if (device.EntityId < 0) {
        device.EntityId = nextEntityId_++;
    }
    std::lock_guard<std::mutex> guard(disksMutex_);
    auto& disks = hardware.StorageDevices;
    const auto found = std::find_if(disks.begin(), disks.end(), [&](const DataStructs::StorageDevice& disk) {
        return disk.UUID == device.UUID;
    });
    if (found != disks.end()) {
        *found = device;
    } else {
        disks.push_back(device);
    }
}

void HardwareInfo::RemoveDisk(const std::string& uuid)
{
    std::lock_guard<std::mutex> guard(disksMutex_);
    auto& disks = hardware.StorageDevices;
    disks.erase(std::remove_if(disks.begin(), disks.end(),
                               [&](const DataStructs::StorageDevice& disk) {
                                   return disk.UUID == uuid;
                               }),
                disks.end());
}

bool HardwareInfo::FindStorageDevice(const std::string& uuid, DataStructs::StorageDevice& device) const
{
    std::lock_guard<std::mutex> guard(disksMutex_);
    for (const auto& disk : hardware.StorageDevices) {
        if (disk.UUID == uuid) {
            device = disk;
            return true;
        }
    }
    return false;
}

} // namespace Common::Hardware
