#pragma once

#include "datastructs/Hardware.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Common::Hardware {

// The process-wide store of the computer's hardware inventory: the last gathering, the
// machine identifier and the storage devices the device layer reports. Components keep
// their entity ids from one refresh to the next.
//
// One lock guards the record, the identifier, the first-refresh flag and the device
// registry; gathering runs outside it and is swapped in under it. Refreshes are
// serialised against each other, so the ids always come from one consistent cache.
// The members the Controller uses are virtual so that a test can stand in for the whole
// inventory.
class HardwareInfo {
public:
    // Created on the first call (safe against concurrent first calls), kept until exit.
    static HardwareInfo& Instance();
    virtual ~HardwareInfo() = default;

    // Gathers the whole inventory on the caller's thread and stores it.
    virtual void Refresh();
    // Gathers the batteries only; they keep their ids by serial and replace the cached
    // battery list. Nothing else changes.
    void RefreshBatteries();

    // Copies, taken under the lock.
    virtual DataStructs::Hardware GetHardware() const;
    virtual DataStructs::Computer GetComputer() const;
    QString GetIdentifier() const;
    // The first cached battery with that serial, or a default record.
    DataStructs::Battery FindBattery(const std::string& serial) const;
    // True and the output overwritten when a storage device of that UUID is cached.
    virtual bool FindStorageDevice(const std::string& uuid, DataStructs::StorageDevice& device) const;

    // Registers a device of the device layer (a shared pointer to the device interface)
    // and stores its current record; a device without an entity id draws one first. A
    // device holding the live boot medium or a reporting tag is not registered, and an
    // earlier registration of it stays.
    template <class DevicePtr>
    void UpdateDevice(const DevicePtr& device);
    template <class DevicePtr>
    void AddDevice(DevicePtr device)
    {
        UpdateDevice(device);
    }
    void RemoveDevice(const std::string& uuid);
    // The same for a device's record, as the Controller's device callbacks hand it over:
    // a record without an entity id draws one, written into the caller's record. A
    // refresh lists the record as it was last given.
    virtual void AddDisk(DataStructs::StorageDevice& device);
    virtual void UpdateDisk(DataStructs::StorageDevice& device);
    virtual void RemoveDisk(const std::string& uuid);

    void SetMdmStatus(std::int32_t status, const std::string& timestamp);

    // Each asks a connection of its own; 0 when the figure cannot be read.
    std::uint64_t GetTotalPhysicalMemory() const;
    std::uint64_t GetFreePhysicalMemory() const;

    // Draws the next entity id of the program (1 at start).
    static std::int32_t NextEntityId();

    using Gatherer = std::function<DataStructs::Hardware()>;
    // Replaces the inventory readers, for tests of the cache itself; an empty one
    // restores them.
    void SetGatherer(Gatherer gatherer);

    HardwareInfo(const HardwareInfo&) = delete;
    HardwareInfo& operator=(const HardwareInfo&) = delete;

    // The cached record. Outside a test's set-up, read it through the copies above: they
    // take the lock that refreshes and device reports write under.
    DataStructs::Hardware hardware;

protected:
    HardwareInfo() = default;

private:
    struct RegisteredDevice {
        std::function<DataStructs::StorageDevice()> record;
    };

    void Register(const std::string& uuid, RegisteredDevice device, const DataStructs::StorageDevice& record);
    DataStructs::Hardware Gather() const;

    mutable std::mutex refreshLock; // serialises refreshes
    mutable std::mutex stateLock;   // guards everything below
    bool firstRefresh = true;
    QString identifier;
    std::map<std::string, RegisteredDevice> devices;
    Gatherer gatherer;
};

template <class DevicePtr>
void HardwareInfo::UpdateDevice(const DevicePtr& device)
{
    if (!device)
        return;
    if (device->GetStorageDevice().EntityId < 0)
        device->SetEntityId(NextEntityId());
    const DataStructs::StorageDevice record = device->GetStorageDevice();
    if (record.ContainsLiveBoot || record.ContainsReportingTag)
        return;
    Register(device->GetUuid(), { [device] {
                 return device->GetStorageDevice();
             } },
             record);
}

// Gives each new record the entity id of the first cached record with the same key
// that no earlier new record took, or a new id.
template <class Record, class Key>
void AssignComponentIds(std::vector<Record>& fresh, const std::vector<Record>& cached, Key key)
{
    std::vector<bool> used(cached.size(), false);
    for (Record& record : fresh) {
        record.EntityId = -1;
        for (std::size_t i = 0; i < cached.size(); ++i)
            if (!used[i] && key(cached[i]) == key(record)) {
                used[i] = true;
                record.EntityId = cached[i].EntityId;
                break;
            }
        if (record.EntityId < 0)
            record.EntityId = HardwareInfo::NextEntityId();
    }
}

} // namespace Common::Hardware
