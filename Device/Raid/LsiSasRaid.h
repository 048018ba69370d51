#pragma once

#include "Device/Raid/IRaid.h"

#include <string>

namespace Raid {

// LSI SAS2/SAS3 adapters with integrated RAID through sas2ircu or sas3ircu: reads each
// controller's report and can delete its volumes, which hide their member disks.
class LsiSasRaid : public IRaid {
public:
    // The most controllers one read asks for; a tool that answers every index ends here.
    static constexpr int MaxControllers = 32;

    bool LoadConfiguration() override;
    bool DetectControllers(std::uint64_t toolIndex) override;
    bool RequiresConfiguration(std::string& reason) override;
    std::string GetName() override;
    bool IsPresent() override;
    bool Reconfigure(std::string& reason) override;

    bool ReadController(int index);
    bool DeleteVolumes(const Controller& controller);

protected:
    bool RecordsCarryDeviceNames() const override { return false; }
};

} // namespace Raid
