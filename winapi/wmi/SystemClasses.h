#pragma once

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <vector>

// The computer, firmware and processor classes of ROOT\CIMV2 from this computer: the
// DMI identity files, SMBIOS firmware (0), port (8) and slot (9) entries, /proc/cpuinfo,
// cpufreq and the processor's cache folders.
namespace winapi::wmi::SystemClasses {

std::optional<std::vector<WmiRow>> ComputerSystemProduct(const HostTree& tree);
std::optional<std::vector<WmiRow>> SystemEnclosure(const HostTree& tree);
std::optional<std::vector<WmiRow>> Bios(const HostTree& tree);
std::optional<std::vector<WmiRow>> Processor(const HostTree& tree);
std::optional<std::vector<WmiRow>> CacheMemory(const HostTree& tree);
std::optional<std::vector<WmiRow>> PortConnector(const HostTree& tree);
std::optional<std::vector<WmiRow>> SystemSlot(const HostTree& tree);

} // namespace winapi::wmi::SystemClasses

#endif
