#pragma once

#include "Device/IDevice.h"
#include "Device/Raid/RaidControllers.h"
#include "eraser/Controller/ControllerContext.h"

#include <QCoreApplication>
#include <QReadWriteLock>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class DeviceManager;

// The drives the Controller knows: the device manager's callbacks, the map by uuid, the
// removable drives, the walk over the RAID back ends, and reads of one sector.
class DeviceRoster {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    // What the roster asks of the device operations.
    struct Links {
        std::function<bool(const std::string& uuid)> hasOperation;
        std::function<std::vector<std::string>()> activeDeviceIds;
        // Cancels the removed drive's operation.
        std::function<void(const device_key_t& uuid)> cancelRemoved;
        // The first scan found nothing to erase (called on the scanner thread).
        std::function<void()> nothingToErase;
    };

    DeviceRoster(const ControllerContext& context, DeviceManager& deviceManager, Links links);

    void RegisterDeviceCallbacks();
    // Hands the device manager the scan filters of the options.
    void ApplyScanSettings();
    // On a WinPE start the options follow the boot medium to the next start; a stick being
    // erased gets none.
    void SaveOptionsToBootMedia();

    std::map<std::string, device_ptr_t> GetDevices() const;
    // Null when the uuid names no known drive.
    device_ptr_t Find(const std::string& uuid) const;
    // The erasable drive with this console entity id (counted from 1), or null.
    device_ptr_t FindByEntity(std::uint64_t entityId, std::string* uuid = nullptr) const;
    int CountErasable() const;
    // Calls visit for every known drive under the read lock.
    void ForEach(const std::function<void(const std::string& uuid, const device_ptr_t& device)>& visit) const;
    std::vector<device_ptr_t> GetRemovableDevices();
    bool IsDiskSelected(const std::string& devicePath) const;

    // The map and its lock for the readers that take them whole (fingerprint, console status).
    const std::map<std::string, device_ptr_t>& Devices() const { return devices; }
    QReadWriteLock& DevicesLock() const { return devicesLock; }

    void StartRaidDiscovery();
    void ReadDataRequest(QString uuid, std::uint64_t sector);

private:
    void OnScanState(std::uint64_t runningScans);
    void OnDeviceCreated(const device_ptr_t& device);
    void OnDeviceAdded(const device_ptr_t& device);
    void OnDeviceUpdated(const device_ptr_t& device);
    void OnDeviceRemoved(const device_key_t& uuid);
    // The walk over the loaded RAID back ends: switches, reconfigurations, problem drives.
    void WalkRaidControllers();

    ControllerContext context;
    DeviceManager& deviceManager;
    Links links;
    std::map<std::string, device_ptr_t> devices;
    mutable QReadWriteLock devicesLock;
    RaidControllers raidControllers;
};
