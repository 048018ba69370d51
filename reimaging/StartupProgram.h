#pragma once

#include <cstdint>
#include <span>

// The start-up program that a restore leaves on the new Windows, carried in the eraser's
// read-only data with the SHA-256 of the same bytes, both fixed when the eraser is built.
namespace tov::imaging {

std::span<const std::uint8_t> embedded_startup_program();
bool is_startup_program_embedded();
// 32 bytes, or empty when no program is embedded.
std::span<const std::uint8_t> expected_startup_digest();

} // namespace tov::imaging
