#pragma once

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <vector>

// Win32_Battery from the battery stand-in's source: one object per system battery,
// Name the model name, BatteryStatus from the status (Discharging 1, Not charging or
// Unknown 2, Full 3, Charging 6), EstimatedChargeRemaining the charge in percent,
// capacities in mWh and the design voltage in mV.
namespace winapi::battery::BatteryClass {

std::optional<std::vector<wmi::WmiRow>> Rows(const HostTree& tree);

} // namespace winapi::battery::BatteryClass

#endif
