#pragma once

#include "Device/Raid/IRaid.h"

#include <string>
#include <vector>

namespace Raid {

// HP Smart Array controllers through ssacli, hpssacli or hpacucli: reads the tool's
// configuration dump, and deletes configurations, creates single-drive RAID 0 volumes,
// clears configuration data and switches between RAID and HBA mode.
class HpSmartArray : public IRaid {
public:
    bool LoadConfiguration() override;
    bool DetectControllers(std::uint64_t toolIndex) override;
    bool SupportsHbaMode(const Controller& controller) override;
    bool ControllerRequiresConfiguration(std::string& reason, const Controller& controller) override;
    bool ControllerRequiresHbaMode(std::string& prompt, const Controller& controller) override;
    std::string GetName() override;
    bool IsPresent() override;
    bool Reconfigure(std::string& reason) override;
    bool SetHbaMode(bool& rebootRequired, bool& powerOffRequired) override;
    bool SetRaidMode(bool& rebootRequired, bool& powerOffRequired) override;

    // "chassisserialnumber=...", "slot=..." or "serialnumber=..."; empty when the
    // controller has none of them or the value is not a plain word.
    static std::string GetControllerId(const Controller& controller);
    // "port:box:bay" or "box:bay"; empty when a piece is missing or not alphanumeric.
    static std::string GetDriveWord(const PhysicalDrive& drive);
    void ParseConfiguration(const std::vector<std::string>& lines);
    bool CreateRaid0Volume(const Controller& controller, const PhysicalDrive& drive);
    bool SetControllerHbaMode(const Controller& controller, bool on);
    bool ClearConfigData(const Controller& controller);
    bool DeleteConfiguration(const Controller& controller);
    static void SplitVendorModel(std::string& vendor, std::string& model);
    static bool HasUnusedSpace(const std::string& text);

private:
    // A changing command: false when it could not run to its end or the tool reported an error.
    bool RunChange(const std::vector<std::string>& arguments, std::string* output = nullptr);
};

} // namespace Raid
