/*
 * Builds the rows for the computer, enclosure, BIOS, processor, cache, port and slot classes from
 * the host's sysfs, procfs and SMBIOS entries. Single-line attributes mostly come through DmiText
 * and binary fields through SmbiosEntry, with null standing for a value that cannot be had. An
 * empty list means that no such object was found; only Processor returns no list at all, when its
 * source cannot be read. CacheSizes feeds two of the classes and is the one helper that keeps
 * results between calls.
 */
#include "winapi/wmi/SystemClasses.h"

#ifndef _WIN32

#include "winapi/wmi/SmbiosEntry.h"

#include <QRegularExpression>

#include <cstdio>

#include <map>
#include <mutex>

namespace winapi::wmi::SystemClasses {

namespace {

// Turns an empty attribute into null, so a query does not see an empty string as a real value.
WmiValue DmiText(const HostTree& tree, const char* attribute)
{
    const QString text = tree.Line(QStringLiteral("sys/class/dmi/id/") + QLatin1String(attribute));
    return text.isEmpty() ? WmiValue::Null() : WmiValue::Text(text.toStdString());
}

// Tests only that the attribute exists, not that it can be read. Linux normally lets only root
// read the UUID and the serial numbers, and the object should still be listed then.
bool HasDmi(const HostTree& tree, const char* attribute)
{
    return tree.Exists(QStringLiteral("sys/class/dmi/id/") + QLatin1String(attribute));
}

// /proc/cpuinfo as one key/value map per logical processor, holding only the keys the
// processor class reads: the file repeats a long flags line for every logical
// processor, and converting all of it was most of the reader's time.
std::vector<std::map<QString, QString>> CpuInfo(const QByteArray& text)
{
    static const QByteArray wanted[] = { "physical id", "vendor_id", "model name", "cpu cores", "cpu MHz",
                                         "cpu family",  "model",     "stepping",   "flags" };
    // One empty map stands ready for the first block, and each block's end adds the next. The map
    // left over at the end is removed below.
    std::vector<std::map<QString, QString>> cpus(1);
    bool inBlock = false;
    qsizetype start = 0;
    // The equals sign allows a final pass at the end of the text, which is seen as a blank line
    // when the text ends in a newline. After that pass start is past the size and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // A view into the text, so the long lines that are not wanted are never copied or
        // converted.
        const QByteArrayView line(text.constData() + start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty()) {
            // Only the first blank line after a block opens a new map; further ones would
            // otherwise add empty processors.
            if (inBlock)
                cpus.emplace_back();
            inBlock = false;
            continue;
        }
        inBlock = true;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView key = line.first(colon).trimmed();
        // Compares the whole key, so "model" does not pick up the "model name" line.
        for (const QByteArray& name : wanted)
            if (key == name) {
                cpus.back()[QString::fromLatin1(key)] = QString::fromUtf8(line.sliced(colon + 1).trimmed());
                break;
            }
    }
    // Not being in a block means the last map was opened but never filled. Empty text therefore
    // gives an empty list, and a last block without a closing blank line is kept.
    if (!inBlock)
        cpus.pop_back();
    return cpus;
}

// Cache sizes of the first processor by level in KiB; L1 adds its data and instruction
// parts. They do not change while the process runs, so each tree is walked once.
std::map<int, std::uint64_t> CacheSizes(const HostTree& tree)
{
    static std::mutex mutex;
    static std::map<QString, std::map<int, std::uint64_t>> known;
    const QString base = QStringLiteral("sys/devices/system/cpu/cpu0/cache");
    // The path from the tree serves as the key, so trees with different roots keep separate
    // results.
    const QString key = tree.Path(base);
    {
        // Held for the lookup only, not during the walk. Two first callers may both read the
        // files, and the later one stores its result over the other's.
        std::lock_guard lock(mutex);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    std::map<int, std::uint64_t> sizes;
    for (const QString& index : tree.List(base)) {
        if (!index.startsWith(QLatin1String("index")))
            continue;
        const int level = tree.Line(base + QLatin1Char('/') + index + QStringLiteral("/level")).toInt();
        QString size = tree.Line(base + QLatin1Char('/') + index + QStringLiteral("/size"));
        // Sizes are counted in KiB: "32K" gives 32, "2M" gives 2 * 1024 = 2048, and a bare number
        // is taken as KiB.
        std::uint64_t factor = 1;
        if (size.endsWith(QLatin1Char('K')))
            size.chop(1);
        else if (size.endsWith(QLatin1Char('M')))
            size.chop(1), factor = 1024;
        bool ok = false;
        const std::uint64_t kib = size.toULongLong(&ok) * factor;
        // Adds instead of assigning, so 32K of data and 32K of instruction cache make 64 for level
        // 1. An unreadable level or size leaves the entry out.
        if (level > 0 && ok)
            sizes[level] += kib;
    }
    std::lock_guard lock(mutex);
    known[key] = sizes;
    return sizes;
}

// Bits of CPUID leaf 1 EDX by the flag names the kernel gives them.
std::uint32_t FeatureBits(const QString& flags)
{
    // The position in the table is the bit number, and a null entry marks a bit that is never set
    // here. Inserting or removing a name would shift all later bits.
    static const char* const names[32]
        = { "fpu",  "vme",  "de",   "pse", "tsc",  "msr", "pae",   "mce", "cx8",     "apic",  nullptr,
            "sep",  "mtrr", "pge",  "mca", "cmov", "pat", "pse36", "pn",  "clflush", nullptr, "dts",
            "acpi", "mmx",  "fxsr", "sse", "sse2", "ss",  "ht",    "tm",  "ia64",    "pbe" };
    // Splitting into whole words keeps "sse2" from counting as "sse". The flags "tsc msr" set bits
    // 4 and 5, giving 0x30.
    const QStringList present = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::uint32_t bits = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (names[bit] && present.contains(QLatin1String(names[bit])))
            bits |= 1u << bit;
    return bits;
}

// The CPUID leaf 1 signature (EAX) from family, model and stepping.
std::uint32_t Signature(int family, int model, int stepping)
{
    // The kernel reports family and model already combined, so they are split again here. Family
    // 23 becomes base 15 plus extended 8; a family below 15 has no extended part.
    const int baseFamily = family >= 15 ? 15 : family;
    const int extendedFamily = family >= 15 ? family - 15 : 0;
    // Family 6, model 158 (9Eh), stepping 10 gives 0x906EA: the model's low digit E goes to bits 4
    // to 7, its high digit 9 to bits 16 to 19.
    return static_cast<std::uint32_t>((stepping & 0xF) | ((model & 0xF) << 4) | ((baseFamily & 0xF) << 8)
                                      | (((model >> 4) & 0xF) << 16) | ((extendedFamily & 0xFF) << 20));
}

} // namespace

std::optional<std::vector<WmiRow>> ComputerSystemProduct(const HostTree& tree)
{
    // Either attribute is enough to list the product; with neither, the machine has no DMI data to
    // describe it.
    if (!HasDmi(tree, "product_uuid") && !HasDmi(tree, "product_name"))
        return std::vector<WmiRow> {};
    WmiRow row;
    const QString uuid = tree.Line(QStringLiteral("sys/class/dmi/id/product_uuid")).toUpper();
    SetProperty(row, "UUID", uuid.isEmpty() ? WmiValue::Null() : WmiValue::Text(uuid.toStdString()));
    SetProperty(row, "Name", DmiText(tree, "product_name"));
    SetProperty(row, "Vendor", DmiText(tree, "sys_vendor"));
    SetProperty(row, "IdentifyingNumber", DmiText(tree, "product_serial"));
    return std::vector<WmiRow> { row };
}

std::optional<std::vector<WmiRow>> SystemEnclosure(const HostTree& tree)
{
    if (!HasDmi(tree, "chassis_type"))
        return std::vector<WmiRow> {};
    WmiRow row;
    SetProperty(row, "Manufacturer", DmiText(tree, "chassis_vendor"));
    SetProperty(row, "SMBIOSAssetTag", DmiText(tree, "chassis_asset_tag"));
    SetProperty(row, "SerialNumber", DmiText(tree, "chassis_serial"));
    bool ok = false;
    const int type = tree.Line(QStringLiteral("sys/class/dmi/id/chassis_type")).toInt(&ok);
    // The property is an array in WMI, so even the single type from sysfs is wrapped in one.
    SetProperty(row, "ChassisTypes", ok ? WmiValue::Int32Array({ type }) : WmiValue::Null());
    return std::vector<WmiRow> { row };
}

std::optional<std::vector<WmiRow>> Bios(const HostTree& tree)
{
    const std::vector<SmbiosEntry> firmware = SmbiosEntry::OfType(tree, 0);
    if (firmware.empty() && !HasDmi(tree, "bios_vendor"))
        return std::vector<WmiRow> {};
    WmiRow row;
    SetProperty(row, "Manufacturer", DmiText(tree, "bios_vendor"));
    SetProperty(row, "SMBIOSBIOSVersion", DmiText(tree, "bios_version"));
    SetProperty(row, "SerialNumber", DmiText(tree, "product_serial"));
    // The firmware date is month/day/year, and WMI wants a 25-character datetime: "07/04/2019"
    // becomes "20190704000000.000000+000". Any other form gives null.
    static const QRegularExpression date(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const auto match = date.match(tree.Line(QStringLiteral("sys/class/dmi/id/bios_date")));
    SetProperty(row, "ReleaseDate",
                match.hasMatch() ? WmiValue::Text(
                    (match.captured(3) + match.captured(1) + match.captured(2) + QStringLiteral("000000.000000+000"))
                        .toStdString())
                                 : WmiValue::Null());
    // Without a type 0 entry these properties are left off the row altogether, not set to null.
    if (!firmware.empty()) {
        const SmbiosEntry& entry = firmware.front();
        // An older, shorter structure ends before these offsets; Byte then gives nothing and the
        // version is null.
        const auto major = entry.Byte(0x16);
        const auto minor = entry.Byte(0x17);
        SetProperty(row, "EmbeddedControllerMajorVersion", major ? WmiValue::Int32(*major) : WmiValue::Null());
        SetProperty(row, "EmbeddedControllerMinorVersion", minor ? WmiValue::Int32(*minor) : WmiValue::Null());
        std::vector<std::int32_t> characteristics;
        // Lists the numbers of the set bits, so a value of 0x90 gives 4 and 7.
        if (const auto bits = entry.Qword(0x0A))
            for (int bit = 0; bit < 64; ++bit)
                if (*bits & (1ull << bit))
                    characteristics.push_back(bit);
        // The extension byte follows the eight bytes above, and its bits are numbered from 32: bit
        // 3 is reported as 35.
        if (const auto extension = entry.Byte(0x12))
            for (int bit = 0; bit < 8; ++bit)
                if (*extension & (1u << bit))
                    characteristics.push_back(32 + bit);
        SetProperty(row, "BiosCharacteristics", WmiValue::Int32Array(characteristics));
    }
    return std::vector<WmiRow> { row };
}

std::optional<std::vector<WmiRow>> Processor(const HostTree& tree)
{
    const std::optional<QByteArray> text = tree.Read(QStringLiteral("proc/cpuinfo"));
    if (!text)
        return std::nullopt;
    // One object per package, as Windows lists sockets.
    std::map<QString, std::vector<std::map<QString, QString>>> packages;
    // Processors without a "physical id" all go into package "0", so such a machine shows one
    // processor object.
    for (auto& cpu : CpuInfo(*text))
        packages[cpu.count(QStringLiteral("physical id")) ? cpu[QStringLiteral("physical id")] : QStringLiteral("0")]
            .push_back(cpu);
    const std::map<int, std::uint64_t> caches = CacheSizes(tree);
    // Read once from cpu0 and used for each package, as are the cache sizes.
    const QString maxFrequency = tree.Line(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    const std::vector<SmbiosEntry> sockets = SmbiosEntry::OfType(tree, 4);
    std::vector<WmiRow> rows;
    std::size_t index = 0;
    for (auto& [id, cpus] : packages) {
        // A package comes into being with its first processor, so front always has one. The fields
        // common to a package are read from it.
        auto& first = cpus.front();
        // Looking up a missing key inserts it as an empty string. The count test for "cpu family"
        // further down works only because that key is not looked up through this before.
        const auto field = [&](const char* key) {
            return first[QLatin1String(key)];
        };
        WmiRow row;
        SetProperty(row, "DeviceID", WmiValue::Text("CPU" + std::to_string(index)));
        SetProperty(row, "Manufacturer", WmiValue::Text(field("vendor_id").toStdString()));
        SetProperty(row, "Name", WmiValue::Text(field("model name").toStdString()));
        const int cores = field("cpu cores").toInt();
        // Falls back to the number of logical processors when the core count is missing or zero.
        SetProperty(row, "NumberOfCores", WmiValue::Int32(cores > 0 ? cores : static_cast<int>(cpus.size())));
        SetProperty(row, "ThreadCount", WmiValue::Int32(static_cast<int>(cpus.size())));
        SetProperty(row, "CurrentClockSpeed", WmiValue::Int32(static_cast<int>(field("cpu MHz").toDouble())));
        bool ok = false;
        // The kernel gives kHz and WMI wants MHz, so 4700000 becomes 4700. Without cpufreq the
        // current clock stands in.
        const qulonglong khz = maxFrequency.toULongLong(&ok);
        SetProperty(row, "MaxClockSpeed",
                    ok ? WmiValue::Int32(static_cast<int>(khz / 1000))
                       : WmiValue::Int32(static_cast<int>(field("cpu MHz").toDouble())));
        SetProperty(row, "L2CacheSize",
                    caches.count(2) ? WmiValue::Int32(static_cast<int>(caches.at(2))) : WmiValue::Null());
        SetProperty(row, "L3CacheSize",
                    caches.count(3) ? WmiValue::Int32(static_cast<int>(caches.at(3))) : WmiValue::Null());
        if (first.count(QStringLiteral("cpu family"))) {
            const std::uint32_t eax
                = Signature(field("cpu family").toInt(), field("model").toInt(), field("stepping").toInt());
            // Sixteen hex digits and the NUL: the feature bits come first, then the signature, so
            // the example signature ends the text as 000906EA.
            char processorId[17];
            std::snprintf(processorId, sizeof(processorId), "%08X%08X", FeatureBits(field("flags")), eax);
            SetProperty(row, "ProcessorId", WmiValue::Text(processorId));
        }
        // Packages and SMBIOS sockets are paired by position. A package beyond the last entry goes
        // without the properties set in this block.
        if (index < sockets.size()) {
            const SmbiosEntry& socket = sockets[index];
            const auto voltage = socket.Byte(0x11);
            // Bit 7 set: the current voltage times 10 in bits 6:0, as WMI reports it.
            SetProperty(row, "CurrentVoltage",
                        voltage && (*voltage & 0x80) ? WmiValue::Int32(*voltage & 0x7F) : WmiValue::Null());
            const auto clock = socket.Word(0x12);
            // SMBIOS uses 0 for an unknown clock, which is reported as null like a field that is
            // absent.
            SetProperty(row, "ExtClock", clock && *clock ? WmiValue::Int32(*clock) : WmiValue::Null());
            const std::string serial = socket.String(0x20);
            SetProperty(row, "SerialNumber", serial.empty() ? WmiValue::Null() : WmiValue::Text(serial));
            const std::string tag = socket.String(0x21);
            SetProperty(row, "AssetTag", tag.empty() ? WmiValue::Null() : WmiValue::Text(tag));
        }
        rows.push_back(std::move(row));
        ++index;
    }
    return rows;
}

std::optional<std::vector<WmiRow>> CacheMemory(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    // The map is ordered by level, so L1 comes first. These are the caches of cpu0 alone, and a
    // host without that directory gives an empty list.
    for (const auto& [level, kib] : CacheSizes(tree)) {
        WmiRow row;
        SetProperty(row, "Purpose", WmiValue::Text(std::string("L").append(std::to_string(level)).append(" Cache")));
        SetProperty(row, "MaxCacheSize", WmiValue::Int32(static_cast<int>(kib)));
        SetProperty(row, "Level", WmiValue::Int32(level + 2)); // CIM: 3 is primary
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> PortConnector(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const SmbiosEntry& entry : SmbiosEntry::OfType(tree, 8)) {
        WmiRow row;
        // The SMBIOS port types are the numbers WMI reports (10h USB, 11h FireWire).
        const auto type = entry.Byte(0x08);
        SetProperty(row, "PortType", type ? WmiValue::Int32(*type) : WmiValue::Null());
        // The external designator is preferred; the internal one at 0x04 takes its place when the
        // external one is empty.
        const std::string designator = entry.String(0x06).empty() ? entry.String(0x04) : entry.String(0x06);
        SetProperty(row, "ExternalReferenceDesignator",
                    designator.empty() ? WmiValue::Null() : WmiValue::Text(designator));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> SystemSlot(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const SmbiosEntry& entry : SmbiosEntry::OfType(tree, 9)) {
        WmiRow row;
        const auto type = entry.Byte(0x05);
        // PCI Express slot types (A5h and up) are connector type 100; plain PCI is 43.
        std::vector<std::int32_t> connectors;
        if (type && *type >= 0xA5 && *type <= 0xC6)
            connectors.push_back(100);
        else if (type && *type == 0x06)
            connectors.push_back(43);
        // A slot of any other type, or without a type byte, gets an empty array and not null.
        SetProperty(row, "ConnectorType", WmiValue::Int32Array(connectors));
        const std::string designation = entry.String(0x04);
        SetProperty(row, "SlotDesignation", designation.empty() ? WmiValue::Null() : WmiValue::Text(designation));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace winapi::wmi::SystemClasses

#endif
