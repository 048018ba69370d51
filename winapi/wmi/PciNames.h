#pragma once

#ifndef _WIN32

#include <cstdint>
#include <string>

namespace winapi::wmi {

// Vendor and device names from the system's PCI ID Repository file (pci.ids of the
// hwdata package), which WMI's device names stand in for. Read once, on first use.
class PciNames {
public:
    // Empty when the vendor is unknown or the file cannot be read.
    static std::string Vendor(std::uint16_t vendor);
    // Empty when the pair is unknown.
    static std::string Device(std::uint16_t vendor, std::uint16_t device);
};

} // namespace winapi::wmi

#endif
