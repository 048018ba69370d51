#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one processor. EntityId is the console's handle and is written in the
// message form only.
class Processor {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string ID;
    std::string Manufacturer;
    std::string Model;
    std::string Family;
    std::string AssetTag;
    std::string Serial;
    std::uint64_t Cores = 0;
    std::uint64_t Threads = 0;
    std::string Speed;
    std::string MaxSpeed;
    std::string L1Cache;
    std::string L2Cache;
    std::string L3Cache;
    std::string Voltage;
    std::string Signature;
    std::string Characteristics;
    std::string Flags;
    std::string ExternalClock;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
