#pragma once

#include "datastructs/Enumerations.h"

#include <cstdint>
#include <string>

// The numeric option kinds that are read as a number or a name.
namespace Common::DataStructs {

enum class ExitOption : std::int32_t {
    NoButtons = 0,
    RebootAndShutdown = 1,
    ExitRebootAndShutdown = 2,
    ExitOnly = 3,
    ExitAsContinue = 4,
};

enum class SambaSecurity : std::int32_t {
    None = 0,
    NtlmV2 = 1,
    NtlmV2i = 2,
    All = 3,
};

} // namespace Common::DataStructs

// The code of the first name that equals text ignoring case; 0 for any other text.
Common::DataStructs::ExitOption ExitOptionFromString(const std::string& text);
Common::DataStructs::SambaSecurity SambaSecurityFromString(const std::string& text);
Common::DataStructs::SelfTestType SelfTestTypeFromString(const std::string& text);

// "unset" is the options-file word for an empty value.
bool IsEmptyOrUnset(const std::string& text);
