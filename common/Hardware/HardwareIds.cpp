#include "common/Hardware/HardwareIds.h"

#include "common/Utils/String.h"

#include <array>
#include <regex>

namespace Common::Hardware {

namespace {

struct PciVendor {
    std::uint16_t id;
    const char* name;
};

struct PciDevice {
    std::uint16_t vendor;
    std::uint16_t id;
    const char* name;
};

// Vendor names as the PCI ID Repository writes them, in ascending identifier order.
// So far the makers of storage controllers and of the platforms they sit on.
constexpr PciVendor kVendors[] = {
    { 0x1000, "Broadcom / LSI" },
    { 0x1002, "Advanced Micro Devices, Inc. [AMD/ATI]" },
    { 0x1022, "Advanced Micro Devices, Inc. [AMD]" },
    { 0x1028, "Dell" },
    { 0x103c, "Hewlett-Packard Company" },
    { 0x1043, "ASUSTeK Computer Inc." },
    { 0x106b, "Apple Inc." },
    { 0x10de, "NVIDIA Corporation" },
    { 0x1179, "Toshiba Corporation" },
    { 0x1344, "Micron Technology Inc" },
    { 0x144d, "Samsung Electronics Co Ltd" },
    { 0x15b7, "Sandisk Corp" },
    { 0x1987, "Phison Electronics Corporation" },
    { 0x19e5, "Huawei Technologies Co., Ltd." },
    { 0x1b4b, "Marvell Technology Group Ltd." },
    { 0x1b96, "Western Digital" },
    { 0x1bb1, "Seagate Technology PLC" },
    { 0x1c5c, "SK hynix" },
    { 0x1cc1, "ADATA Technology Co., Ltd." },
    { 0x1d79, "Transcend Information, Inc." },
    { 0x1e0f, "KIOXIA Corporation" },
    { 0x1e4b, "MAXIO Technology (Hangzhou) Ltd." },
    { 0x2646, "Kingston Technology Company, Inc." },
    { 0x8086, "Intel Corporation" },
    { 0x9005, "Adaptec" },
};

constexpr PciDevice kDevices[] = {
    { 0x144d, 0xa808, "NVMe SSD Controller SM981/PM981/PM983" },
    { 0x144d, 0xa80a, "NVMe SSD Controller PM9A1/PM9A3/980PRO" },
    { 0x8086, 0xf1a8, "SSD 660P Series" },
};

const std::array<std::regex, 3>& Patterns()
{
    static const std::array<std::regex, 3> patterns {
        std::regex(".*?VEN_([a-fA-F0-9]{4})&DEV_([a-fA-F0-9]{4}).*?"),
        std::regex(".*?PCI_([a-fA-F0-9]{4}).*&SUBSYS_([a-fA-F0-9]{4}).*?"),
        std::regex(".*?VID_([a-fA-F0-9]{4})&PID_([a-fA-F0-9]{4}).*?"),
    };
    return patterns;
}

} // namespace

bool ParseHardwareId(const std::string& hardwareId, std::uint16_t* vendor, std::uint16_t* device)
{
    for (const std::regex& pattern : Patterns()) {
        std::smatch match;
        if (!std::regex_search(hardwareId, match, pattern))
            continue;
        if (vendor)
            *vendor = static_cast<std::uint16_t>(Utils::String::ToULong(match[1].str(), 0xFFFF, 16));
        if (device)
            *device = static_cast<std::uint16_t>(Utils::String::ToULong(match[2].str(), 0xFFFF, 16));
        return true;
    }
    return false;
}

bool LookupPciNames(std::uint16_t vendor, std::uint16_t device, std::string* vendorName, std::string* deviceName)
{
    const PciVendor* foundVendor = nullptr;
    for (const PciVendor& row : kVendors)
        if (row.id == vendor) {
            foundVendor = &row;
            break;
        }
    if (!foundVendor)
        return false;
    if (vendorName)
        *vendorName = foundVendor->name;
    if (!deviceName)
        return true;
    for (const PciDevice& row : kDevices)
        if (row.vendor == vendor && row.id == device) {
            *deviceName = row.name;
            return true;
        }
    return false;
}

} // namespace Common::Hardware
