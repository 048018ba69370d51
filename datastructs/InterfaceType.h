#pragma once

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// The text of a Transport value ("SAS", "SATA", "NVMe", ...); empty for values outside 0..10.
std::string InterfaceTypeToString(std::int32_t transport);

} // namespace Common::DataStructs
