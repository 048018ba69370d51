/*
 * Turns the "scsi" object of a drive description into ScsiOptions. Many settings pass the member's
 * own initial value as the fallback, so those defaults live in the struct alone, while others fall
 * back to the general drive description.
 */
#include "emulator/scsi/ScsiOptions.h"

#include "emulator/core/JsonValues.h"

#include <QJsonObject>

namespace emu {

ScsiOptions ScsiOptions::FromSpec(const DriveSpec& spec)
{
    ScsiOptions o;
    // A missing "scsi" entry yields an empty object, so the lookups below then find nothing and
    // take their fallbacks.
    const QJsonObject scsi = spec.raw.value("scsi").toObject();
    // Only the exact text "descriptor" selects that format; other text means fixed sense.
    o.descriptorSense = scsi.value("senseFormat").toString() == QLatin1String("descriptor");
    // The mask keeps the five bits that the peripheral device type has in INQUIRY data.
    o.peripheralType
        = static_cast<uint8_t>(Json::ToU64(scsi.value("peripheralType"), spec.hostManagedZoned ? 0x14 : 0x00) & 0x1F);
    o.version = static_cast<uint8_t>(Json::ToU64(scsi.value("version"), 0x06));
    o.reportOpcodes = scsi.value("reportOpcodes").toBool(true);
    o.writeProtected = scsi.value("writeProtected").toBool(false);
    o.zoned = static_cast<uint8_t>(Json::ToU64(scsi.value("zoned")) & 0x03);
    o.zonedExtension = static_cast<uint8_t>(Json::ToU64(scsi.value("zonedExtension")) & 0x0F);
    o.maxTransferBlocks = static_cast<uint32_t>(Json::ToU64(scsi.value("maxTransferBlocks"), o.maxTransferBlocks));
    o.optimalTransferBlocks
        = static_cast<uint32_t>(Json::ToU64(scsi.value("optimalTransferBlocks"), o.optimalTransferBlocks));
    o.maxUnmapLba = static_cast<uint32_t>(Json::ToU64(scsi.value("maxUnmapLba"), o.maxUnmapLba));
    o.maxUnmapDescriptors
        = static_cast<uint32_t>(Json::ToU64(scsi.value("maxUnmapDescriptors"), o.maxUnmapDescriptors));
    o.maxWriteSameBlocks = Json::ToU64(scsi.value("maxWriteSameBlocks"), o.maxWriteSameBlocks);
    o.formatSeconds = scsi.value("formatSeconds").toDouble(o.formatSeconds);
    o.extendedSelfTestMinutes
        = static_cast<uint16_t>(Json::ToU64(scsi.value("extendedSelfTestMinutes"), spec.selfTests.extendedMinutes));
    o.spindownCycles = static_cast<uint16_t>(Json::ToU64(scsi.value("spindownCycles"), o.spindownCycles));
    o.manufactureWeek = scsi.value("manufactureWeek").toString(o.manufactureWeek).left(6);
    // Read as hexadecimal; text that doesn't parse gives 0, which means no designator.
    o.eui64 = scsi.value("eui64").toString().toULongLong(nullptr, 16);
    // Without its own setting, UNMAP support follows the drive's trim flag rather than the
    // member's initial true.
    o.unmap = scsi.value("unmap").toBool(spec.trim);
    return o;
}

} // namespace emu
