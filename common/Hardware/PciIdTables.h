#pragma once

#include <cstdint>
#include <span>

namespace Common::Hardware {

struct PciVendorName {
    std::uint16_t id;
    const char* name;
};

struct PciDeviceName {
    std::uint16_t vendor;
    std::uint16_t id;
    const char* name;
};

// The PCI ID Repository's vendors in file order and their devices grouped by vendor,
// generated at build time from the system's pci.ids.
std::span<const PciVendorName> PciVendorTable();
std::span<const PciDeviceName> PciDeviceTable();
// The pci.ids file the tables were generated from.
const char* PciIdsSource();

} // namespace Common::Hardware
