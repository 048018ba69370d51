#pragma once

#include "Device/Raid/Controller.h"
#include "Device/Raid/PhysicalDrive.h"
#include "Device/Raid/ScsiDeviceInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Raid {

// One RAID controller family, spoken to through its vendor's command-line tool. The
// base keeps the found tool paths and the controller records that a back end reads.
class IRaid {
public:
    IRaid() = default;

    // Reads every controller the tool reports; true when at least one was read.
    virtual bool LoadConfiguration() = 0;
    virtual bool DetectControllers(std::uint64_t toolIndex);
    virtual bool SupportsHbaMode(const Controller& controller);
    virtual bool RequiresConfiguration(std::string& reason);
    virtual bool ControllerRequiresConfiguration(std::string& reason, const Controller& controller);
    virtual bool RequiresHbaMode(std::string& prompt);
    virtual bool ControllerRequiresHbaMode(std::string& prompt, const Controller& controller);
    // Looks for the tool in the helper folder next to the program, then on the search
    // path, and stores its full path at toolIndex; false when it is nowhere.
    virtual bool FindHelperTool(const std::string& name, std::uint64_t toolIndex);
    // Empty beyond the list or for a tool that was not found.
    virtual std::string GetHelperToolPath(std::uint64_t toolIndex);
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

    // The disk's SCSI address from the storage layer; false, address untouched, when the
    // disk cannot be queried.
    bool GetScsiDeviceInfo(const std::string& devicePath, ScsiDeviceInfo& info) const;
    // Forgets the controllers and reads them again.
    bool Reload();
    bool HasProblemDrives() const;
    std::vector<PhysicalDrive> GetProblemDrives() const;

    const std::vector<Controller>& GetControllers() const { return m_controllers; }

protected:
    std::vector<std::string> m_helperToolPaths;
    std::vector<Controller> m_controllers;
    std::uint64_t m_toolIndex = 0;
};

} // namespace Raid
