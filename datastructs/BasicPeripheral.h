#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Inventory record of one webcam or touch bar. EntityId is the console's handle and is written in
// the message form only.
class BasicPeripheral {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t EntityId = -1;
    std::string UUID;
    std::string Description;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
