#pragma once

#include "Device/Raid/IRaid.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace Raid {

// The MegaRAID tool names by tool number.
extern const std::vector<std::string> MegaraidToolNames;

// MegaRAID SAS (and PERC) controllers through storcli or perccli with JSON output:
// reads controllers, virtual drives and drives, makes one RAID 0 per free drive, and
// switches the personality between RAID and HBA.
class MegaraidSas : public IRaid {
public:
    bool LoadConfiguration() override;
    bool DetectControllers(std::uint64_t toolIndex) override;
    bool SupportsHbaMode(const Controller& controller) override;
    bool RequiresConfiguration(std::string& reason) override;
    bool RequiresHbaMode(std::string& prompt) override;
    std::string GetName() override;
    bool IsPresent() override;
    bool Reconfigure(std::string& reason) override;
    bool SetHbaMode(bool& rebootRequired, bool& powerOffRequired) override;
    bool SetRaidMode(bool& rebootRequired, bool& powerOffRequired) override;

    // Runs the tool with the JSON switch and parses its answer; false when it is no JSON.
    bool RunCommand(std::vector<std::string> arguments, rapidjson::Document& document, std::uint64_t toolIndex);
    // Whether the answer's first controller reports "Success".
    static bool CommandSucceeded(const rapidjson::Document& document);
    bool ReadController(std::int32_t number);
    bool ReadDrive(const Controller& controller, PhysicalDrive& drive);
    bool DeleteForeignConfiguration(const Controller& controller);
    bool DeleteAllVirtualDrives(const Controller& controller);
    bool AddSingleDriveRaid0(const Controller& controller, const PhysicalDrive& drive);
    bool SetPersonality(const Controller& controller, bool hba);

protected:
    bool RecordsCarryDeviceNames() const override { return false; }

private:
    // A changing command on the selected tool; true when it ran and reported success.
    bool RunChange(const std::vector<std::string>& arguments);
    static void Classify(Controller& controller, PhysicalDrive drive);
};

} // namespace Raid
