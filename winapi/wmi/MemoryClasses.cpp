#include "winapi/wmi/MemoryClasses.h"

#ifndef _WIN32

#include "winapi/wmi/SmbiosEntry.h"

#include <QHostInfo>

namespace winapi::wmi::MemoryClasses {

namespace {

WmiValue TextOrNull(const std::string& text)
{
    return text.empty() ? WmiValue::Null() : WmiValue::Text(text);
}

WmiValue DmiText(const HostTree& tree, const char* attribute)
{
    const QString text = tree.Line(QStringLiteral("sys/class/dmi/id/") + QLatin1String(attribute));
    return TextOrNull(text.toStdString());
}

// Bytes of an installed module, nothing for an empty slot; 0 when the size is unknown.
std::optional<std::uint64_t> ModuleBytes(const SmbiosEntry& entry)
{
    const auto size = entry.Word(0x0C);
    if (!size || *size == 0)
        return std::nullopt;
    if (*size == 0xFFFF)
        return 0;
    if (*size == 0x7FFF) {
        const auto extended = entry.Dword(0x1C);
        return extended ? (static_cast<std::uint64_t>(*extended & 0x7FFFFFFF) << 20) : 0;
    }
    if (*size & 0x8000)
        return static_cast<std::uint64_t>(*size & 0x7FFF) << 10;
    return static_cast<std::uint64_t>(*size) << 20;
}

std::optional<std::uint64_t> MeminfoKib(const QByteArray& meminfo, const char* key)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith(QByteArray(key) + ':'))
            continue;
        const QList<QByteArray> fields = line.mid(static_cast<int>(qstrlen(key)) + 1).simplified().split(' ');
        bool ok = false;
        const qulonglong value = fields.value(0).toULongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

int CimFormFactor(std::uint8_t smbios)
{
    switch (smbios) {
    case 0x01:
        return 1; // Other
    case 0x03:
        return 7; // SIMM
    case 0x04:
        return 2; // SIP
    case 0x06:
        return 3; // DIP
    case 0x07:
        return 4; // ZIP
    case 0x08:
        return 6; // Proprietary card
    case 0x09:
        return 8; // DIMM
    case 0x0A:
        return 9; // TSOP
    case 0x0C:
        return 11; // RIMM
    case 0x0D:
        return 12; // SODIMM
    case 0x0E:
        return 13; // SRIMM
    case 0x0F:
        return 8; // FB-DIMM is a DIMM
    case 0x05:    // chip
    case 0x0B:    // row of chips
    case 0x10:    // die
        return 1;
    default:
        return 0; // Unknown
    }
}

std::optional<std::vector<WmiRow>> PhysicalMemory(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const SmbiosEntry& entry : SmbiosEntry::OfType(tree, 17)) {
        const std::optional<std::uint64_t> bytes = ModuleBytes(entry);
        if (!bytes)
            continue;
        WmiRow row;
        SetProperty(row, "BankLabel", TextOrNull(entry.String(0x11)));
        SetProperty(row, "Capacity", *bytes ? WmiValue::Text(std::to_string(*bytes)) : WmiValue::Null());
        SetProperty(row, "DeviceLocator", TextOrNull(entry.String(0x10)));
        const auto form = entry.Byte(0x0E);
        SetProperty(row, "FormFactor", form ? WmiValue::Int32(CimFormFactor(*form)) : WmiValue::Null());
        SetProperty(row, "Manufacturer", TextOrNull(entry.String(0x17)));
        SetProperty(row, "PartNumber", TextOrNull(entry.String(0x1A)));
        SetProperty(row, "SerialNumber", TextOrNull(entry.String(0x18)));
        const auto type = entry.Byte(0x12);
        SetProperty(row, "SMBIOSMemoryType", type ? WmiValue::Int32(*type) : WmiValue::Null());
        std::optional<std::uint32_t> speed = entry.Word(0x15);
        if (speed && *speed == 0xFFFF)
            speed = entry.Dword(0x54);
        SetProperty(row, "Speed",
                    speed && *speed ? WmiValue::Int32(static_cast<std::int32_t>(*speed)) : WmiValue::Null());
        const auto detail = entry.Word(0x13);
        SetProperty(row, "TypeDetail", detail ? WmiValue::Int32(*detail) : WmiValue::Null());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> PhysicalMemoryArray(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const SmbiosEntry& entry : SmbiosEntry::OfType(tree, 16)) {
        WmiRow row;
        const auto location = entry.Byte(0x04);
        SetProperty(row, "Location", location ? WmiValue::Int32(*location) : WmiValue::Null());
        const auto use = entry.Byte(0x05);
        SetProperty(row, "Use", use ? WmiValue::Int32(*use) : WmiValue::Null());
        const auto correction = entry.Byte(0x06);
        SetProperty(row, "MemoryErrorCorrection", correction ? WmiValue::Int32(*correction) : WmiValue::Null());
        std::optional<std::uint64_t> kib = entry.Dword(0x07);
        if (kib && *kib == 0x80000000u) {
            const auto bytes = entry.Qword(0x0F);
            kib = bytes ? std::optional<std::uint64_t>(*bytes >> 10) : std::nullopt;
        }
        SetProperty(row, "MaxCapacity", kib ? WmiValue::Int64(static_cast<std::int64_t>(*kib)) : WmiValue::Null());
        const auto devices = entry.Word(0x0D);
        SetProperty(row, "MemoryDevices", devices ? WmiValue::Int32(*devices) : WmiValue::Null());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> BaseBoard(const HostTree& tree)
{
    if (!tree.Exists(QStringLiteral("sys/class/dmi/id/board_vendor"))
        && !tree.Exists(QStringLiteral("sys/class/dmi/id/board_name")))
        return std::vector<WmiRow> {};
    WmiRow row;
    SetProperty(row, "Manufacturer", DmiText(tree, "board_vendor"));
    SetProperty(row, "Product", DmiText(tree, "board_name"));
    SetProperty(row, "SerialNumber", DmiText(tree, "board_serial"));
    SetProperty(row, "Version", DmiText(tree, "board_version"));
    SetProperty(row, "Tag", DmiText(tree, "board_asset_tag"));
    return std::vector<WmiRow> { row };
}

std::optional<std::vector<WmiRow>> OperatingSystem(const HostTree& tree)
{
    const std::optional<QByteArray> meminfo = tree.Read(QStringLiteral("proc/meminfo"));
    if (!meminfo)
        return std::nullopt;
    // Windows counts standby pages as free; MemAvailable is the kernel's same notion.
    std::optional<std::uint64_t> free = MeminfoKib(*meminfo, "MemAvailable");
    if (!free)
        free = MeminfoKib(*meminfo, "MemFree");
    const std::optional<std::uint64_t> total = MeminfoKib(*meminfo, "MemTotal");
    WmiRow row;
    SetProperty(row, "Caption", WmiValue::Text("Linux"));
    SetProperty(row, "FreePhysicalMemory", free ? WmiValue::Text(std::to_string(*free)) : WmiValue::Null());
    SetProperty(row, "TotalVisibleMemorySize", total ? WmiValue::Text(std::to_string(*total)) : WmiValue::Null());
    return std::vector<WmiRow> { row };
}

std::optional<std::vector<WmiRow>> ComputerSystem(const HostTree& tree)
{
    const std::optional<QByteArray> meminfo = tree.Read(QStringLiteral("proc/meminfo"));
    if (!meminfo)
        return std::nullopt;
    const std::optional<std::uint64_t> total = MeminfoKib(*meminfo, "MemTotal");
    WmiRow row;
    SetProperty(row, "Manufacturer", DmiText(tree, "sys_vendor"));
    SetProperty(row, "Model", DmiText(tree, "product_name"));
    SetProperty(row, "Name", WmiValue::Text(QHostInfo::localHostName().toUpper().toStdString()));
    SetProperty(row, "SystemSKUNumber", DmiText(tree, "product_sku"));
    SetProperty(row, "TotalPhysicalMemory", total ? WmiValue::Text(std::to_string(*total * 1024)) : WmiValue::Null());
    return std::vector<WmiRow> { row };
}

} // namespace winapi::wmi::MemoryClasses

#endif
