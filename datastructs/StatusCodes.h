#pragma once

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// The translated sentence of a finding's status code (100 to 607), "%1" left unfilled;
// empty for codes without a text.
std::string StatusCodeToText(std::int32_t code);

} // namespace Common::DataStructs
