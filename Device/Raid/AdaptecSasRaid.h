#pragma once

#include "Device/Raid/IRaid.h"

#include <string>
#include <vector>

namespace Raid {

// Adaptec SAS RAID controllers through arcconf: reads each controller's report, makes
// every free drive a JBOD drive (or a single-drive volume) and switches modes.
class AdaptecSasRaid : public IRaid {
public:
    // The most controllers one read asks for; a tool that answers every number ends here.
    static constexpr int MaxControllers = 32;

    bool LoadConfiguration() override;
    bool DetectControllers(std::uint64_t toolIndex) override;
    bool SupportsHbaMode(const Controller& controller) override;
    bool ControllerRequiresConfiguration(std::string& reason, const Controller& controller) override;
    bool ControllerRequiresHbaMode(std::string& prompt, const Controller& controller) override;
    std::string GetName() override;
    bool IsPresent() override;
    bool GetDrivesForDevice(const std::string& devicePath, std::vector<PhysicalDrive>& drives) override;
    bool Reconfigure(std::string& reason) override;
    bool SetHbaMode(bool& rebootRequired, bool& powerOffRequired) override;
    bool SetRaidMode(bool& rebootRequired, bool& powerOffRequired) override;
    bool IsProtected(const Controller& controller) const override;

    bool GetAllConfig();
    bool ParseConfig(int controllerNumber, const std::vector<std::string>& lines);
    static bool SplitKeyValue(const std::string& line, std::string& key, std::string& value);
    static bool AddLogicalDrive(const LogicalDrive& logical, Controller& controller);
    static bool AddPhysicalDrive(const PhysicalDrive& drive, Controller& controller);

    bool CreateJbods(const Controller& controller);
    bool CreateVolume(const Controller& controller, const PhysicalDrive& drive);
    bool DeleteJbods(const Controller& controller);
    bool DeleteLogicalDrives(const Controller& controller);
    bool SetControllerMode(const Controller& controller, int mode);
    bool UninitializeDevices(const Controller& controller);

protected:
    bool RecordsCarryDeviceNames() const override { return false; }

private:
    bool RunCommand(const std::vector<std::string>& arguments, const char* success, const char* alsoSuccess = nullptr);
    // The JBOD drive at the disk's SCSI address; false when none, or more than one, is.
    bool FindJbodDrive(const ScsiDeviceInfo& address, PhysicalDrive& found) const;
};

} // namespace Raid
