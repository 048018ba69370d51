#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one network adapter. EntityId is the console's handle and is written in the
// message form only.
class Nic {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Manufacturer;
    std::string Model;
    std::string MACAddress;
    std::string PciId;
    std::string Speed;
    std::string Interface;
    std::string InterfaceName;
    std::string Capabilities;
    std::string Configuration;
    std::string Description;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
