#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one battery. EntityId is the console's handle and is written in the message
// form only, like the fields marked below.
class Battery {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string Model;
    std::string Serial;
    std::string Type;
    std::string ManufactureDate;
    bool ChargerConnected = false;
    std::uint64_t VoltageNow = 0;
    std::uint64_t VoltageMinDesign = 0;
    std::uint64_t VoltageMaxDesign = 0;
    std::uint64_t CurrentCapacity = 0;
    std::uint64_t DesignCapacity = 0;
    std::uint64_t FullCapacity = 0;
    std::uint64_t Capacity = 0;
    std::uint64_t Slot = 0;
    std::uint64_t CycleCount = 0;
    // Message form only.
    // 0 unknown, 1 charging, 2 discharging, 3 full.
    std::int32_t State = 0;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
