#include "datastructs/InterfaceType.h"

#include <array>

namespace Common::DataStructs {

std::string InterfaceTypeToString(std::int32_t transport)
{
    static constexpr std::array<const char*, 11> kTexts { "Undetermined", "SAS",  "SATA", "Fibre Channel",
                                                          "NVMe",         "MMC",  "USB",  "iSCSI",
                                                          "FusionIO",     "RAID", "UFS" };
    if (transport < 0 || transport >= static_cast<std::int32_t>(kTexts.size()))
        return {};
    return kTexts[static_cast<std::size_t>(transport)];
}

} // namespace Common::DataStructs
