#include "datastructs/InventoryTexts.h"

namespace Common::DataStructs {

std::string BiosModeToString(std::int32_t mode)
{
    static constexpr const char* texts[] = { "Unknown", "Legacy", "UEFI" };
    return mode >= 0 && mode < 3 ? texts[mode] : std::string();
}

std::string EnrollmentStatusToString(std::int32_t status)
{
    static constexpr const char* texts[]
        = { "Unknown", "Enrolled", "Not enrolled", "Not processed", "Not available", "Validating" };
    return status >= 0 && status < 6 ? texts[status] : std::string();
}

} // namespace Common::DataStructs
