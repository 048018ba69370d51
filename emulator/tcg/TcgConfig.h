#pragma once

#include "emulator/core/DriveSpec.h"

#include <QByteArray>

#include <cstdint>

namespace emu::Tcg {

// The security subsystem classes a drive can implement.
enum class Ssc { Opal1, Opal2, Opal202, Pyrite2, Enterprise };

// A drive's TCG settings, under "tcg" in its drives.json entry (with "tcg": true the defaults).
struct Config {
    Ssc ssc = Ssc::Opal2;
    bool mediaEncryption = true;
    QByteArray msid; // the factory PIN, readable by anybody; SID starts as it
    QByteArray psid; // printed on the label; reverts the drive to factory state
    uint16_t baseComId = 0x1000;
    uint32_t ranges = 8;                  // locking ranges (Opal) or bands (Enterprise) besides the global one
    uint32_t discoveryPadding = 0;        // bytes of vendor features added to Level 0 discovery
    uint8_t dataRemovalMechanisms = 0x00; // Data Removal Mechanism feature, bits 0-5
    bool blockSid = false;

    static Config FromSpec(const DriveSpec& spec);
    bool IsOpal() const { return ssc == Ssc::Opal1 || ssc == Ssc::Opal2 || ssc == Ssc::Opal202; }
};

} // namespace emu::Tcg
