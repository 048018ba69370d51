/*
 * Builds the NVMe settings of an emulated drive from the "nvme" object of its description. Scalar
 * settings are read first, with most struct defaults passed along as fallbacks. The namespace list
 * is then read entry by entry, and a second pass over the finished list fills in what depends on
 * the drive as a whole: formats, the current format index and identifiers. That order matters,
 * since later values build on earlier ones.
 */
#include "emulator/nvme/NvmeOptions.h"

#include "emulator/core/JsonValues.h"

#include <QJsonArray>
#include <QJsonObject>

namespace emu {

namespace {

// Finds the largest n with 2^n <= size by testing the next power until it exceeds size. 4096 gives
// 12, 520 rounds down to 9, and both 0 and 1 give 0.
uint8_t Shift(uint64_t size)
{
    uint8_t shift = 0;
    while ((uint64_t { 1 } << (shift + 1)) <= size)
        ++shift;
    return shift;
}

// Formats a namespace offers when the description lists none: 512 and 4096 bytes of data.
std::vector<NvmeLbaFormat> DefaultFormats()
{
    return { NvmeLbaFormat { 0, 9, 2 }, NvmeLbaFormat { 0, 12, 0 }, NvmeLbaFormat { 8, 12, 1 } };
}

} // namespace

NvmeOptions NvmeOptions::FromSpec(const DriveSpec& spec)
{
    NvmeOptions o;
    const QJsonObject nvme = spec.raw.value("nvme").toObject();
    o.vendorId = static_cast<uint16_t>(Json::ToU64(nvme.value("vendorId"), o.vendorId));
    // Falls back to the vendor ID just read, not to the struct's own default, so it has to follow
    // that line.
    o.subsystemVendorId = static_cast<uint16_t>(Json::ToU64(nvme.value("subsystemVendorId"), o.vendorId));
    o.ieeeOui = static_cast<uint32_t>(Json::ToU64(nvme.value("ieeeOui"), o.ieeeOui) & 0xFFFFFF);
    o.mdts = static_cast<uint8_t>(Json::ToU64(nvme.value("mdts"), o.mdts));
    o.controllerId = static_cast<uint16_t>(Json::ToU64(nvme.value("controllerId"), o.controllerId));
    o.version = static_cast<uint32_t>(Json::ToU64(nvme.value("version"), o.version));
    // The fallback depends on the drive: bit 2 (crypto erase) is set if it has crypto sanitize or
    // TCG. The struct's default of 0x04 is not used here.
    o.fna = static_cast<uint8_t>(Json::ToU64(nvme.value("fna"), spec.sanitize.crypto || spec.tcg ? 0x04 : 0x00) & 0x07);
    o.volatileWriteCache = nvme.value("volatileWriteCache").toBool(true);
    o.writeProtectCapabilities = static_cast<uint8_t>(Json::ToU64(nvme.value("writeProtectCapabilities")) & 0x07);
    o.warningTempK = static_cast<uint16_t>(Json::ToU64(nvme.value("warningTempK"), o.warningTempK));
    o.criticalTempK = static_cast<uint16_t>(Json::ToU64(nvme.value("criticalTempK"), o.criticalTempK));
    o.hostMemoryPreferredPages = static_cast<uint32_t>(Json::ToU64(nvme.value("hostMemoryPreferredPages")));
    o.rpmbUnits = static_cast<uint8_t>(Json::ToU64(nvme.value("rpmbUnits")) & 0x07);
    o.nvmSetIdMax = static_cast<uint16_t>(Json::ToU64(nvme.value("nvmSetIdMax")));
    o.bootPartitionUnits = static_cast<uint16_t>(Json::ToU64(nvme.value("bootPartitionUnits")) & 0x3FFF);
    o.datasetManagement = nvme.value("datasetManagement").toBool(true);
    o.writeZeroes = nvme.value("writeZeroes").toBool(true);
    o.formatSeconds = nvme.value("formatSeconds").toDouble(o.formatSeconds);
    o.availableSpare = static_cast<uint8_t>(Json::ToU64(nvme.value("availableSpare"), o.availableSpare));
    o.spareThreshold = static_cast<uint8_t>(Json::ToU64(nvme.value("spareThreshold"), o.spareThreshold));
    o.subnqn = nvme.value("subnqn").toString(QStringLiteral("nqn.2024-01.emulated:nvme:%1").arg(spec.serial));

    const QJsonArray namespaces = nvme.value("namespaces").toArray();
    for (const QJsonValue& value : namespaces) {
        const QJsonObject object = value.toObject();
        NvmeNamespaceSpec ns;
        // An entry without an ID gets the number of entries accepted so far plus one, so skipped
        // entries do not use up a number.
        ns.id = static_cast<uint32_t>(Json::ToU64(object.value("id"), o.namespaces.size() + 1));
        ns.sizeBytes = Json::ToU64(object.value("sizeBytes"), spec.sizeBytes);
        ns.attached = object.value("attached").toBool(true);
        for (const QJsonValue& format : object.value("lbaFormats").toArray()) {
            const QJsonObject f = format.toObject();
            ns.lbaFormats.push_back(
                NvmeLbaFormat { static_cast<uint16_t>(Json::ToU64(f.value("metadataSize"))),
                                Shift(Json::ToU64(f.value("dataSize"), 512)),
                                static_cast<uint8_t>(Json::ToU64(f.value("relativePerformance")) & 0x03) });
        }
        ns.writeProtect = static_cast<uint8_t>(Json::ToU64(object.value("writeProtect")) & 0x03);
        ns.csi = static_cast<uint8_t>(Json::ToU64(object.value("csi")));
        // Text that is missing or not valid hex yields 0, which the second pass replaces with a
        // derived value.
        ns.eui64 = object.value("eui64").toString().toULongLong(nullptr, 16);
        // ID 0 and the broadcast value 0xFFFFFFFF cannot name a single namespace, so such entries
        // are dropped.
        if (ns.id != 0 && ns.id != 0xFFFFFFFF)
            o.namespaces.push_back(ns);
    }
    bool hasFirst = false;
    for (const auto& ns : o.namespaces)
        hasFirst = hasFirst || ns.id == 1;
    // Covers an absent or empty list as well as one that omits ID 1. The loop below fills in the
    // size and formats of the inserted entry.
    if (!hasFirst)
        o.namespaces.insert(o.namespaces.begin(), NvmeNamespaceSpec {});
    for (auto& ns : o.namespaces) {
        if (ns.lbaFormats.empty())
            ns.lbaFormats = DefaultFormats();
        if (ns.id == 1) {
            ns.sizeBytes = spec.sizeBytes; // the namespace the medium backs
            ns.attached = true;
        }
        // The current format is the one whose data size is the drive's sector size.
        ns.formatIndex = 0;
        // The first match without metadata wins, otherwise index 0 stays. With the default
        // formats, 4096-byte sectors select index 1.
        for (size_t i = 0; i < ns.lbaFormats.size(); ++i)
            if ((uint64_t { 1 } << ns.lbaFormats[i].dataSizeShift) == spec.logicalSectorSize
                && ns.lbaFormats[i].metadataSize == 0) {
                ns.formatIndex = static_cast<uint8_t>(i);
                break;
            }
        // Layout from the top: 24 bits of OUI, 32 bits of serial number hash, then the namespace
        // ID from bit 0, which keeps namespaces of one drive apart.
        if (ns.eui64 == 0)
            ns.eui64 = (uint64_t { o.ieeeOui } << 40) | (qHash(spec.serial) & 0xFFFFFFFF) << 8 | ns.id;
    }
    // Evaluated last because the fallback counts the inserted namespace 1: a description listing
    // only ID 2 ends with two entries and turns this on.
    o.namespaceManagement = nvme.value("namespaceManagement").toBool(o.namespaces.size() > 1);
    return o;
}

} // namespace emu
