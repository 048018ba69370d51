#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// Inventory record of the computer as its firmware reports it. EntityId is the console's handle
// and is written in the message form only, like the fields marked below.
class Computer {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string Model;
    std::string Serial;
    std::string AssetTag;
    std::string ChassisType;
    std::string SKU;
    // Message form only.
    std::string MDMTimestamp;
    std::vector<std::string> AppleHPMDevices;
    std::uint64_t USBPorts = 0;
    std::uint64_t USB2Ports = 0;
    std::uint64_t USB3Ports = 0;
    std::uint64_t ThunderboltPorts = 0;
    std::uint64_t Thunderbolt2Ports = 0;
    std::uint64_t Thunderbolt3Ports = 0;
    std::uint64_t Thunderbolt4Ports = 0;
    std::uint64_t FirewirePorts = 0;
    std::uint64_t PCIExpressSlots = 0;
    // 0 not determined, 1 no TPM found, 2 version 1.2, 3 version 2.0.
    std::int32_t TPM = 1;
    // Enrolment with the management portal: 0 unknown, 1 enrolled, 2 not enrolled, 3 not
    // processed, 4 not available, 5 validating.
    std::int32_t MDM = 0;
    // 1 locked; any other value means not locked.
    std::int32_t ActivationLock = 0;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
