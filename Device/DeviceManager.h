#pragma once

#include "Device/IDevice.h"
#include "Device/Utils/CallbackList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class RaidControllers;

// Finds the computer's drives, keeps one device object per drive in a registry, probes
// each new drive on a thread of its own (RAID details, SMART, marker files, whether it
// may be erased) and tells its owner about drives that appear, change or disappear.
class DeviceManager {
public:
    // The erasure filters and scan settings, copied in from the options by the owner
    // before discovery starts.
    struct Settings {
        bool OnlyUsbDrives = false;            // only-usb-drives
        bool IgnoreUsbDrives = false;          // ignore-usb-drives
        bool IgnoreUsbBootDrives = false;      // ignore-usb-boot-drives
        bool IgnoreWindowsDrives = false;      // ignore-windows-drives
        bool IgnoreDcoSize = false;            // ignore-dco-size
        bool IgnoreAmaxSize = false;           // ignore-amax-size
        bool AllowNonTaggedRemovables = false; // allow-non-tagged-removables-to-be-erased
        std::string IgnoreDevices;             // ignore-devices
        std::string RemovableDeviceTagName;    // removable-device-tag-name
        std::string LimitScan;                 // limit-scan
    };

    // One probe thread; the probe writes its completion time when it is done with the
    // drive, the minimum value marking a probe still running.
    struct ScanThread {
        std::thread Thread;
        std::string DevicePath;
        std::atomic<std::chrono::steady_clock::time_point> Completion { std::chrono::steady_clock::time_point::min() };
    };

    DeviceManager();
    virtual ~DeviceManager();

    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    void SetSettings(const Settings& settings) { m_settings = settings; }
    const Settings& GetSettings() const { return m_settings; }
    void SetRaidControllers(RaidControllers* controllers) { m_raidControllers = controllers; }

    // (Re)starts discovery: forgets every device and probes every drive again. With wait,
    // returns once no probe is left. Always true.
    bool StartActiveScanning(bool wait);
    void StopActiveScanning();

    // The class that accepts the drive, identified; null when none does.
    virtual device_ptr_t CreateDrive(const Common::DataStructs::StorageDevice& device);
    // A device for one drive, neither registered nor announced.
    device_ptr_t CreateDriveForPath(const std::string& path);

    std::vector<device_ptr_t> GetRemovableDevices(const std::vector<device_key_t>& excluded);
    std::vector<device_ptr_t> GetRemovableBootDevices(const std::vector<device_key_t>& excluded);
    void NotifyDeviceUpdatedByUuid(const device_key_t& uuid);

    int RegisterDeviceAddedCallback(CallbackList<device_ptr_t>::Function callback);
    int RegisterDeviceUpdatedCallback(CallbackList<device_ptr_t>::Function callback);
    int RegisterDeviceRemovedCallback(CallbackList<device_key_t>::Function callback);

    CallbackList<std::uint64_t> ScanActivityCallbacks;
    CallbackList<device_ptr_t> DeviceCreatedCallbacks;

    // Preparation of the drives chosen for an erasure, on the caller's thread; drives of
    // other classes than ATA (SAT included) and SCSI are skipped.

    // Resets each drive found security-frozen, with software settings preservation off
    // meanwhile. 6 when no drive needed it, else the last drive's result (9: still frozen).
    Common::DataStructs::ErrorCode ThawDrives(const std::map<device_key_t, device_ptr_t>& devices);
    // Unlocks drives locked with the built-in password and removes that password. A drive
    // that refused it once is not asked again, so a foreign password's attempt counter is
    // spent at most once. 6 when no drive was locked, else the last unlock's result.
    Common::DataStructs::ErrorCode UnlockDrives(const std::map<device_key_t, device_ptr_t>& devices);
    // Moves HPA, DCO, AMAX and SCSI capacity limits back to the native capacity and
    // announces each changed ATA drive once. 0, or 9 when a hidden area is still there.
    Common::DataStructs::ErrorCode RemoveProtectedAreaFromDrives(const std::map<device_key_t, device_ptr_t>& devices);
    // One-shot limits on the drive at path, on a fresh unregistered device. False for
    // other classes, for a drive without the feature, and when the command fails.
    bool SetHpaSectors(const std::string& path, std::uint64_t sectors);
    bool SetDcoSectors(const std::string& path, std::uint64_t sectors);
    bool SetAmaxSectors(const std::string& path, std::uint64_t sectors);

    // Probing steps, in the order a probe runs them.
    void AssignRaidDetails(const device_ptr_t& device);
    void ScanDeviceForFiles(const device_ptr_t& device);
    void UpdateAllowWipingFlag(const device_ptr_t& device);

    // Whether a path lies on a mount point: letter case ignored, either separator, and
    // only at a path-segment boundary.
    static bool PathIsOnMountPoint(const std::string& path, const std::string& mountPoint);

protected:
    // The folder the program runs from; a drive holding it is never erased.
    virtual std::string ApplicationDirectory() const;

private:
    void StartScanThread(const std::string& path);
    void AddDrive(const std::string& path, std::atomic<std::chrono::steady_clock::time_point>& completion);
    void RemoveDrive(const std::string& path);
    void Scanner();
    void WatchScanThreads();
    bool RegisteredPath(const std::string& path);

    std::atomic<bool> m_running { false };
    std::map<device_key_t, device_ptr_t> m_devices;
    std::mutex m_devicesLock;
    std::thread m_scanner;
    std::thread m_watcher;
    std::vector<std::shared_ptr<ScanThread>> m_scanThreads;
    std::mutex m_scanThreadsLock;
    CallbackList<device_ptr_t> m_deviceAddedCallbacks;
    CallbackList<device_ptr_t> m_deviceUpdatedCallbacks;
    CallbackList<device_key_t> m_deviceRemovedCallbacks;
    RaidControllers* m_raidControllers = nullptr;
    Settings m_settings;

    // Drives that refused the built-in password, for unlocking and for its removal: each
    // wrong password spends one of the drive's attempts, so each is tried once per drive.
    std::map<device_key_t, Common::DataStructs::ErrorCode> m_refusedUnlocks;
    std::set<device_key_t> m_refusedPasswordRemovals;
    std::mutex m_refusedPasswordsLock;

    // Probes still running, detached ones included, so that none outlives the manager.
    int m_runningProbes = 0;
    std::mutex m_runningProbesLock;
    std::condition_variable m_probesFinished;
};
