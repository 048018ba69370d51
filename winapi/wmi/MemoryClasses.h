#pragma once

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <vector>

// The memory and board classes of ROOT\CIMV2 from this computer: SMBIOS memory
// devices (type 17) and arrays (type 16), the DMI board identity and /proc/meminfo.
// Nothing means the source could not be read, which fails the query.
namespace winapi::wmi::MemoryClasses {

std::optional<std::vector<WmiRow>> PhysicalMemory(const HostTree& tree);
std::optional<std::vector<WmiRow>> PhysicalMemoryArray(const HostTree& tree);
std::optional<std::vector<WmiRow>> BaseBoard(const HostTree& tree);
std::optional<std::vector<WmiRow>> OperatingSystem(const HostTree& tree);
std::optional<std::vector<WmiRow>> ComputerSystem(const HostTree& tree);

// SMBIOS memory form factors (type 17 offset 0Eh) in the CIM numbering WMI reports.
int CimFormFactor(std::uint8_t smbiosFormFactor);

} // namespace winapi::wmi::MemoryClasses

#endif
