#include "common/Hardware/HardwareIds.h"

#include "common/Hardware/PciIdTables.h"
#include "common/Utils/String.h"

#include <array>
#include <cstdio>
#include <regex>

namespace Common::Hardware {

namespace {

// Monitor makers by their three-letter EDID code, searched in this order.
struct VendorCode {
    const char* code;
    const char* name;
};

constexpr VendorCode kVendorCodes[] = {
    { "AOC", "AOC" },
    { "APP", "Apple" },
    { "AUS", "Asus" },
    { "BNQ", "BenQ" },
    { "BOE", "BOE" },
    { "CPQ", "Compaq" },
    { "DEL", "Dell" },
    { "EIZ", "Eizo" },
    { "FUS", "Fujitsu" },
    { "GSM", "LG" },
    { "HIT", "Hitachi" },
    { "HPN", "HP" },
    { "HTC", "HTC" },
    { "IBM", "IBM" },
    { "LEN", "Lenovo" },
    { "LGD", "LG" },
    { "MEI", "Panasonic" },
    { "MEL", "Mitsubishi" },
    { "MSI", "MSI" },
    { "NOK", "Nokia" },
    { "NVD", "Nvidia" },
    { "PHL", "Philips" },
    { "PIO", "Pioneer" },
    { "SAM", "Samsung" },
    { "SAN", "Samsung" },
    { "SHP", "Sharp" },
    { "SMP", "Epson" },
    { "SNY", "Sony" },
    { "SUN", "Sun Microsystems" },
    { "TOS", "Toshiba" },
    { "TSB", "Toshiba" },
    { "VSC", "ViewSonic" },
    { "WAC", "Wacom" },
    { "ZCM", "Zenith" },
    { "_YV", "Fujitsu" },
    { "UNK", "Unknown" },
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
    const PciVendorName* foundVendor = nullptr;
    for (const PciVendorName& row : PciVendorTable())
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
    for (const PciDeviceName& row : PciDeviceTable())
        if (row.vendor == vendor && row.id == device) {
            *deviceName = row.name;
            return true;
        }
    return false;
}

std::string FormatPciId(const std::string& hardwareId)
{
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    if (!ParseHardwareId(hardwareId, &vendor, &device))
        return {};
    char text[10];
    std::snprintf(text, sizeof(text), "%04X:%04X", vendor, device);
    return text;
}

std::optional<std::string> LookupVendorName(const std::string& code)
{
    for (const VendorCode& row : kVendorCodes)
        if (code == row.code)
            return std::string(row.name);
    return std::nullopt;
}

} // namespace Common::Hardware
