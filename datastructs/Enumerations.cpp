#include "datastructs/Enumerations.h"

#include <array>

namespace Common::DataStructs {

std::string SelfTestTypeToString(std::int32_t type)
{
    static constexpr std::array<const char*, 7> kNames = {
        "Undefined", "Offline", "Short", "Extended", "Conveyance", "Selective", "Abort",
    };
    if (type < 0 || type >= static_cast<std::int32_t>(kNames.size())) {
        return {};
    }
    return kNames[static_cast<std::size_t>(type)];
}

} // namespace Common::DataStructs
