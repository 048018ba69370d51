#include "common/Options/OptionKinds.h"

#include "common/Utils/String.h"

#include <array>
#include <string_view>

namespace {

template <class E, std::size_t N>
E FromNames(const std::array<std::string_view, N>& names, const std::string& text)
{
    for (std::size_t code = 0; code < N; ++code) {
        if (Common::Utils::String::EqualsIgnoreCase(text, std::string(names[code])))
            return static_cast<E>(code);
    }
    return static_cast<E>(0);
}

constexpr std::array<std::string_view, 5> ExitOptionNames
    = { "No Buttons", "Reboot And Shutdown", "Exit, Reboot And Shutdown", "Exit Only", "Exit As Continue" };
constexpr std::array<std::string_view, 4> SambaSecurityNames = { "None", "NTLMv2", "NTLMv2i", "All" };

} // namespace

Common::DataStructs::ExitOption ExitOptionFromString(const std::string& text)
{
    return FromNames<Common::DataStructs::ExitOption>(ExitOptionNames, text);
}

Common::DataStructs::SambaSecurity SambaSecurityFromString(const std::string& text)
{
    return FromNames<Common::DataStructs::SambaSecurity>(SambaSecurityNames, text);
}

Common::DataStructs::SelfTestType SelfTestTypeFromString(const std::string& text)
{
    // The names are the record's own texts of the codes.
    for (std::int32_t code = 0;; ++code) {
        const std::string name = Common::DataStructs::SelfTestTypeToString(code);
        if (name.empty())
            return Common::DataStructs::SelfTestType::Undefined;
        if (Common::Utils::String::EqualsIgnoreCase(text, name))
            return static_cast<Common::DataStructs::SelfTestType>(code);
    }
}

bool IsEmptyOrUnset(const std::string& text)
{
    return text.empty() || text == "unset";
}
