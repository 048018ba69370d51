#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Common::Hardware {

// Vendor and device identifiers out of a device instance identifier: the VEN_/DEV_,
// then the PCI_/SUBSYS_, then the VID_/PID_ form. False, outputs untouched, when none
// matches; the outputs that are given are filled otherwise.
bool ParseHardwareId(const std::string& hardwareId, std::uint16_t* vendor = nullptr, std::uint16_t* device = nullptr);

// The two identifiers as "VVVV:DDDD" in upper-case hexadecimal; empty when none of the
// hardware-id forms matches (the forms are case-sensitive, so "ven_" does not).
std::string FormatPciId(const std::string& hardwareId);

// The maker of a monitor by its three-letter code; compared exactly, case included.
std::optional<std::string> LookupVendorName(const std::string& code);

// Names from the built-in PCI identifier tables. False, nothing touched, when the
// vendor is unknown. With a device-name output, also false when the pair is unknown
// (the vendor name is still filled).
bool LookupPciNames(std::uint16_t vendor, std::uint16_t device, std::string* vendorName = nullptr,
                    std::string* deviceName = nullptr);

} // namespace Common::Hardware
