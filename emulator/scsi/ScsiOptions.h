#pragma once

#include "emulator/core/DriveSpec.h"

#include <QString>

#include <cstdint>

namespace emu {

// The SCSI-specific settings of a drives.json entry, under "scsi".
struct ScsiOptions {
    bool descriptorSense = false;  // 72h descriptor sense, else 70h fixed
    uint8_t peripheralType = 0x00; // 00h disk, 0Eh simplified direct access, 14h host-managed zoned
    uint8_t version = 0x06;        // INQUIRY VERSION: 06h SPC-4, 07h SPC-5
    bool reportOpcodes = true;     // REPORT SUPPORTED OPERATION CODES implemented
    bool writeProtected = false;
    uint8_t zoned = 0;          // B1h ZONED: 0 none, 1 host aware; host-managed by peripheral type
    uint8_t zonedExtension = 0; // B6h byte 4 bits 7:4
    uint32_t maxTransferBlocks = 0x10000;
    uint32_t optimalTransferBlocks = 0x100;
    uint32_t maxUnmapLba = 0x400000;
    uint32_t maxUnmapDescriptors = 1;
    uint64_t maxWriteSameBlocks = 0x400000;
    double formatSeconds = 60.0;
    uint16_t extendedSelfTestMinutes = 0;               // 0: from the self-test settings
    uint16_t spindownCycles = 3;                        // vendor page C1h
    QString manufactureWeek = QStringLiteral("202401"); // YYYYWW
    uint64_t eui64 = 0;                                 // EUI-64 designator, 0 = none
    bool unmap = true;

    static ScsiOptions FromSpec(const DriveSpec& spec);
};

} // namespace emu
