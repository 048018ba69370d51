#pragma once

#include <string>

namespace Common::Utils::System {

// The program's build date and time as ISO 8601 without offset (2026-08-28T19:02:15).
std::string BuildDate();

} // namespace Common::Utils::System
