#pragma once

#include "datastructs/Hardware.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Common::Hardware {

// The process-wide store of the computer's hardware inventory. Until the inventory is
// gathered it holds an empty record. The members are virtual so that a test can stand
// in for the whole inventory.
class HardwareInfo {
public:
    // Created on the first call (safe against concurrent first calls), kept until exit.
    static HardwareInfo& Instance();

    virtual ~HardwareInfo() = default;

    // A copy of the cached inventory.
    virtual DataStructs::Hardware GetHardware() const;
    // Gathers the whole inventory into the cache, on the caller's thread.
    virtual void Refresh();
    virtual DataStructs::Computer GetComputer() const;

    // The disk list that the device layer keeps in step. A record without an entity id
    // (negative) draws the next one, counting from 1, written into the caller's record.
    virtual void AddDisk(DataStructs::StorageDevice& device);
    virtual void UpdateDisk(DataStructs::StorageDevice& device);
    virtual void RemoveDisk(const std::string& uuid);
    virtual bool FindStorageDevice(const std::string& uuid, DataStructs::StorageDevice& device) const;

    HardwareInfo(const HardwareInfo&) = delete;
    HardwareInfo& operator=(const HardwareInfo&) = delete;

    DataStructs::Hardware hardware;

protected:
    HardwareInfo() = default;

private:
    void StoreDisk(DataStructs::StorageDevice& device);

    // Guards the disk list of hardware.
    mutable std::mutex disksMutex_;
    std::atomic<std::int32_t> nextEntityId_ { 1 };
};

} // namespace Common::Hardware
