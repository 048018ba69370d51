#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of the motherboard. EntityId is the console's handle and is written in the
// message form only.
class Motherboard {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string Model;
    std::string AssetTag;
    std::string Serial;
    std::string Version;
    std::uint64_t TotalRamSlots = 0;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
