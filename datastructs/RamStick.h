#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one memory module. EntityId is the console's handle and is written in the
// message form only.
class RamStick {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string AssetTag;
    std::string Capacity;
    std::string FormFactor;
    std::string Speed;
    std::string Serial;
    std::string PartNumber;
    std::string Type;
    std::string TypeDetail;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
