#pragma once

#include <optional>
#include <string>

class Options;

namespace Common {

// The value set of option `operating-mode`.
enum class OperatingMode {
    Manual,
    Auto,
    Volume,
    Zkp,
};

// The mode whose option text equals text ignoring case (the loader stores it in lower case,
// code and tests may set any case); none for any other text.
std::optional<OperatingMode> ParseOperatingMode(const std::string& text);

// The option text of the mode, as options files store it.
const char* OperatingModeText(OperatingMode mode);

// The mode the options give: manual while the option is unset or names no mode.
OperatingMode OperatingModeOf(const Options& options);

// Whether the option's text is exactly the mode's own, letter case counting: the few rules
// that must not fire for a mode set in capitals by code rather than read from a file.
bool IsOperatingModeExactly(const Options& options, OperatingMode mode);

} // namespace Common
