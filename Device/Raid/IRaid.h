#pragma once

#include "Device/Raid/Controller.h"
#include "Device/Raid/PhysicalDrive.h"
#include "Device/Raid/ProtectedDisk.h"
#include "Device/Raid/ScsiDeviceInfo.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Raid {

using ControllerList = std::vector<Controller>;
using ControllerSnapshot = std::shared_ptr<const ControllerList>;

// One RAID controller family, spoken to through its vendor's command-line tool. The
// base keeps the found tool paths and the controller records that a back end reads.
//
// A back end builds its records in m_controllers while it holds the operation lock and
// publishes a finished copy with Publish(); readers (the device manager's scan threads)
// only ever see published snapshots, so a re-read never shows them a half-built list.
class IRaid {
public:
    static constexpr int DefaultToolTimeoutMs = 120000;

    IRaid();

    // Reads every controller the tool reports; true when at least one was read.
    virtual bool LoadConfiguration() = 0;
    virtual bool DetectControllers(std::uint64_t toolIndex);
    virtual bool SupportsHbaMode(const Controller& controller);
    virtual bool RequiresConfiguration(std::string& reason);
    virtual bool ControllerRequiresConfiguration(std::string& reason, const Controller& controller);
    virtual bool RequiresHbaMode(std::string& prompt);
    virtual bool ControllerRequiresHbaMode(std::string& prompt, const Controller& controller);
    // Looks for the tool in the helper folder next to the program, then on the system
    // search path, and stores its full path at toolIndex; false when it is nowhere.
    virtual bool FindHelperTool(const std::string& name, std::uint64_t toolIndex);
    // Empty beyond the list or for a tool that was not found.
    virtual std::string GetHelperToolPath(std::uint64_t toolIndex);
    virtual std::string SizeToGigabytes(const std::string& size);
    virtual ~IRaid();
    virtual std::string GetName() = 0;
    virtual bool IsPresent() = 0;
    virtual bool SupportsDriveLookup();
    // The drives of the first logical drive whose DeviceName is exactly the path;
    // false, drives empty, when none is. A logical drive without a name matches nothing.
    virtual bool GetDrivesForDevice(const std::string& devicePath, std::vector<PhysicalDrive>& drives);
    virtual bool Reconfigure(std::string& reason);
    virtual bool SetHbaMode(bool& rebootRequired, bool& powerOffRequired);
    virtual bool SetRaidMode(bool& rebootRequired, bool& powerOffRequired);

    // Writes the published records to the log as one message.
    void DumpInfo() const;
    // The text DumpInfo writes; empty without controllers.
    std::string DumpText() const;
    // The disk's SCSI address from the storage layer; false, address untouched, when the
    // disk cannot be queried.
    bool GetScsiDeviceInfo(const std::string& devicePath, ScsiDeviceInfo& info) const;
    // Forgets the controllers and reads them again.
    bool Reload();
    bool HasProblemDrives() const;
    std::vector<PhysicalDrive> GetProblemDrives() const;
    // Strips non-printable characters from record texts that hold a NUL byte.
    void CleanRecordTexts();

    // The records as last published; never null.
    ControllerSnapshot GetControllers() const;

    // Disks that no changing command may destroy; a controller holding one is left as it is.
    void SetProtectedDisks(std::vector<ProtectedDisk> disks);
    std::vector<ProtectedDisk> GetProtectedDisks() const;
    // Whether the controller holds a protected disk (or, for a family whose records carry
    // no device names, whether any protected disk is a RAID volume).
    virtual bool IsProtected(const Controller& controller) const;

    // Tests shorten the wait for a tool that never ends.
    void SetToolTimeout(int milliseconds) { m_toolTimeoutMs = milliseconds; }

    // The reason Reconfigure gives when it left a controller alone to keep a protected disk.
    static std::string ProtectedControllerReason();

protected:
    // Runs the tool stored at toolIndex with the arguments, no shell, standard error
    // discarded; its standard output, or empty when the tool was never found. completed
    // (when given) tells whether the tool started and ended within the time-out.
    std::string RunTool(std::uint64_t toolIndex, const std::vector<std::string>& arguments,
                        bool* completed = nullptr) const;
    // Publishes m_controllers; call with the operation lock held, when a read is complete.
    void Publish();
    // Whether a family identifies its logical drives by device name; those that don't
    // must treat any protected RAID volume as possibly theirs.
    virtual bool RecordsCarryDeviceNames() const { return true; }

    // Serialises the changing operations (loads, reloads, reconfiguration, mode changes).
    mutable std::recursive_mutex m_operationLock;
    std::vector<std::string> m_helperToolPaths;
    // The records being built; only touched under m_operationLock.
    ControllerList m_controllers;
    std::uint64_t m_toolIndex = 0;

private:
    // Guards the published snapshot and the protected disks.
    mutable std::mutex m_snapshotLock;
    ControllerSnapshot m_snapshot;
    std::vector<ProtectedDisk> m_protectedDisks;
    int m_toolTimeoutMs = DefaultToolTimeoutMs;
};

} // namespace Raid
