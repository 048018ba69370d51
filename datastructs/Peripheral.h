#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one keyboard, pointing device, microphone or speaker. EntityId is the
// console's handle and is written in the message form only.
class Peripheral {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Description;
    bool BuiltIn = false;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
