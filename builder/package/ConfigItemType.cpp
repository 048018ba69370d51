#include "builder/package/ConfigItemType.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, ConfigItemType>, 10> TypeWords { {
    { "text", ConfigItemType::Text },
    { "bool", ConfigItemType::Bool },
    { "flag", ConfigItemType::Flag },
    { "file", ConfigItemType::File },
    { "selection", ConfigItemType::Selection },
    { "multiselection", ConfigItemType::Multiselection },
    { "accordion", ConfigItemType::Accordion },
    { "button", ConfigItemType::Button },
    { "slider", ConfigItemType::Slider },
    { "group", ConfigItemType::Group },
} };

} // namespace

ConfigItemType parseConfigItemType(const QString& word)
{
    const QString lower = word.toLower();
    for (const auto& [text, type] : TypeWords) {
        if (lower == QLatin1String(text))
            return type;
    }
    return ConfigItemType::None;
}
