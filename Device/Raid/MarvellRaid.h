#pragma once

#include "Device/Raid/IRaid.h"

#include <string>

namespace Raid {

// Marvell RAID adapters through mvsetup: reads adapters, disks and virtual disks, and
// can delete the virtual disks. Every adapter counts as being in mixed mode.
class MarvellRaid : public IRaid {
public:
    static constexpr int DefaultRetryWaitMs = 1000;

    bool LoadConfiguration() override;
    bool DetectControllers(std::uint64_t toolIndex) override;
    bool ControllerRequiresConfiguration(std::string& reason, const Controller& controller) override;
    std::string GetName() override;
    bool IsPresent() override;
    bool Reconfigure(std::string& reason) override;

    bool ReadAdapters();
    bool ReadDisks();
    // The device path the tool maps a disk or virtual disk to; empty when it gives none.
    std::string GetMagicNumber(const std::string& number, bool virtualDisk);
    static void SplitVendorModel(std::string& vendor, std::string& model);
    bool DeleteVirtualDisks(const Controller& controller);

    // Tests shorten the wait between magic-number attempts.
    void SetRetryWait(int milliseconds) { m_retryWaitMs = milliseconds; }

private:
    int m_retryWaitMs = DefaultRetryWaitMs;
};

} // namespace Raid
