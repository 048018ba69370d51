#pragma once

#include <QString>

#include <cstdint>

namespace zkq::vormish {

// The name of a USB standard number of the port listener: "USB 1" to "USB 4", any other
// number the translated "Unknown".
QString usbStandardName(int standard);
// The signalling rate of a USB standard number in Mbit/s: 0 (unknown) counts as 1, a
// number outside 0 to 4 as 0.
std::uint32_t usbStandardSpeed(int standard);

} // namespace zkq::vormish
