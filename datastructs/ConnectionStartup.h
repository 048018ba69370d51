#pragma once

#include "datastructs/Hardware.h"
#include "datastructs/Json.h"

#include <string>

namespace Common::DataStructs {

// The greeting a progress listener receives when its connection opens.
class ConnectionStartup {
public:
    // Message form only.
    void WriteJson(MessageWriter& writer) const;
    std::string ToJson() const;

    std::string SessionId;
    std::string Product;
    std::string ProductVersion;
    std::string ProductBuildDate;
    DataStructs::Hardware Hardware;
};

} // namespace Common::DataStructs
