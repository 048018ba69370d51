#include "common/Options/OperatingMode.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"

#include <array>
#include <utility>

namespace Common {

namespace {

constexpr std::array<std::pair<OperatingMode, const char*>, 4> kModeTexts { {
    { OperatingMode::Manual, "manual" },
    { OperatingMode::Auto, "auto" },
    { OperatingMode::Volume, "volume" },
    { OperatingMode::Zkp, "zkp" },
} };

} // namespace

std::optional<OperatingMode> ParseOperatingMode(const std::string& text)
{
    for (const auto& [mode, name] : kModeTexts) {
        if (Utils::String::EqualsIgnoreCase(text, name)) {
            return mode;
        }
    }
    return std::nullopt;
}

const char* OperatingModeText(OperatingMode mode)
{
    for (const auto& [known, name] : kModeTexts) {
        if (known == mode) {
            return name;
        }
    }
    return kModeTexts.front().second;
}

OperatingMode OperatingModeOf(const Options& options)
{
    return ParseOperatingMode(options.GetString(OptionNames::OperatingMode)).value_or(OperatingMode::Manual);
}

bool IsOperatingModeExactly(const Options& options, OperatingMode mode)
{
    return options.GetString(OptionNames::OperatingMode) == OperatingModeText(mode);
}

} // namespace Common
