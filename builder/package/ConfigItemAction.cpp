#include "builder/package/ConfigItemAction.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, int>, 3> KnownActions { {
    { ConfigItemAction::ToggleEnabled, 1 },
    { ConfigItemAction::ToggleVisible, 1 },
    { ConfigItemAction::ValidateMcCredentials, 4 },
} };

} // namespace

int ConfigItemAction::leastArguments(const QString& name)
{
    for (const auto& [known, least] : KnownActions) {
        if (name == QLatin1String(known))
            return least;
    }
    return -1;
}
