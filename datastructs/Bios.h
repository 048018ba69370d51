#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// Inventory record of the firmware. EntityId is the console's handle and is written in the message
// form only.
class Bios {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string Version;
    std::string Date;
    std::string ROMSize;
    std::string Revision;
    std::string FirmwareRevision;
    std::string Characteristics;
    // 0 unknown, 1 legacy BIOS, 2 UEFI.
    std::int32_t Mode = 0;
    // Secure boot: 1 disabled, 2 and 3 enabled, anything else not supported.
    std::int32_t SecurityPolicy = 0;
    std::vector<std::string> Features;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
