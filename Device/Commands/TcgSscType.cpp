#include "Device/Commands/TcgSscType.h"

#include <array>

namespace {

constexpr std::array<const char*, 9> SscTypeTexts = {
    "Undetermined", "Opal V1.0",   "Opal V2.0",   "Opal V2.02", "Opalite",
    "Enterprise",   "Pyrite V1.0", "Pyrite V2.0", "Ruby",
};

} // namespace

QString TcgSscTypeToString(TcgSscType type)
{
    const auto index = static_cast<std::int32_t>(type);
    if (index < 0 || index >= static_cast<std::int32_t>(SscTypeTexts.size())) {
        return QString::fromLatin1(SscTypeTexts[0]);
    }
    return QString::fromLatin1(SscTypeTexts[static_cast<std::size_t>(index)]);
}
