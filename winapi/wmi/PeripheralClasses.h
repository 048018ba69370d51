#pragma once

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <vector>

// The sound, network, optical-drive and storage-controller classes of ROOT\CIMV2 from
// this computer: PCI functions by class code (names from pci.ids), USB audio devices,
// /sys/class/net interfaces that sit on a device, /sys/block/sr*, and video controllers.
namespace winapi::wmi::PeripheralClasses {

// PCI classes 0401h and 0403h, and USB devices with an audio interface.
std::optional<std::vector<WmiRow>> SoundDevice(const HostTree& tree);
// Interfaces with a device link; Speed in bits per second as WMI's uint64 text, null
// when the link speed is unknown; the MAC address upper case with colons.
std::optional<std::vector<WmiRow>> NetworkAdapter(const HostTree& tree);
std::optional<std::vector<WmiRow>> CdromDrive(const HostTree& tree);
// PCI class 0101h.
std::optional<std::vector<WmiRow>> IdeController(const HostTree& tree);
// PCI classes 0100h, 0104h, 0107h and 0108h, with the driver as DriverName.
std::optional<std::vector<WmiRow>> ScsiController(const HostTree& tree);

// PCI class 03h: names from pci.ids, AdapterRAM the driver's VRAM size or the largest
// prefetchable memory window, at most 32 bits, handed out as WMI does (VT_I4).
std::optional<std::vector<WmiRow>> VideoController(const HostTree& tree);

} // namespace winapi::wmi::PeripheralClasses

#endif
