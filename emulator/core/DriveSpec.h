#pragma once

#include "emulator/core/FaultPlan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

enum class Personality { Ata, Sat, Scsi, Nvme, UsbGeneric, Raid };

struct SmartAttributeSpec {
    uint8_t id = 0;
    uint16_t flags = 0;
    uint8_t value = 100;
    uint8_t worst = 100;
    uint8_t threshold = 0;
    uint64_t raw = 0; // 48 bits used
};

// One partition of the drive and the volume on it.
struct PartitionSpec {
    uint64_t offset = 0;      // bytes from the start of the drive
    uint64_t length = 0;      // bytes
    QString volumeGuid;       // "{xxxxxxxx-...}"
    QStringList letters;      // drive letters without colon
    QStringList mountFolders; // folder mount points
    QString folder;           // machine folder holding the volume's files
    QString fileSystem;
    QString label;
    QJsonObject raw; // the whole entry, for keys the emulator does not use
};

// One drives.json entry: what the drive is and what it can do.
struct DriveSpec {
    enum class Kind { Emulated, Real };

    struct Security {
        bool supported = false;
        bool enhancedErase = false;
        bool enhancedCrypto = true; // enhanced erase re-keys; otherwise writes `enhancedPattern`
        std::vector<uint8_t> enhancedPattern { 0x00 };
        // What a normal erase writes over the user data: zeros or ones by the standard.
        std::vector<uint8_t> normalPattern { 0x00 };
        uint16_t eraseMinutes = 2;         // IDENTIFY word 89
        uint16_t enhancedEraseMinutes = 2; // word 90
        uint16_t masterPasswordId = 0xFFFE;
        bool frozen = false;  // frozen at every power-on, as a BIOS would leave it
        QString userPassword; // set at power-on; the drive then comes up locked
    };

    struct Sanitize {
        bool crypto = false;
        bool block = false;
        bool overwrite = false;
        double seconds = 60.0; // simulated duration of one operation
        bool Any() const { return crypto || block || overwrite; }
    };

    struct SelfTests {
        bool supported = false;
        bool conveyance = true;
        uint16_t shortMinutes = 2;
        uint16_t extendedMinutes = 60;
        uint16_t conveyanceMinutes = 5;
    };

    struct Smart {
        bool supported = true;
        bool failing = false; // RETURN STATUS reports threshold exceeded
        std::vector<SmartAttributeSpec> attributes;
        int temperatureC = 35;
        uint32_t powerOnHours = 1000;
        uint8_t percentUsed = 0; // device statistics, solid state page
    };

    struct Sat {
        bool descriptorSense = true; // 72h descriptor format, else 70h fixed
        bool honoursCkCond = true;
        bool translating = true; // false: the bridge rejects ATA PASS-THROUGH
    };

    static std::optional<DriveSpec> FromJson(const QJsonObject& entry, QString* error = nullptr);
    // A drives.json document: {"drives": [...]} or a bare array.
    static std::vector<DriveSpec> ListFromJson(const QJsonDocument& document, QString* error = nullptr);
    static QString PersonalityName(Personality personality);
    static std::optional<Personality> ParsePersonality(const QString& name);

    uint64_t NativeSectors() const { return sizeBytes / logicalSectorSize; }

    Kind kind = Kind::Emulated;
    int number = -1; // PhysicalDriveN
    Personality personality = Personality::Ata;
    QString bus;    // "sata", "ata", "sas", "scsi", "nvme", "usb", "raid"
    QString vendor; // SCSI vendor; "ATA" for SAT
    QString model;
    QString serial;
    QString firmware;
    QString image;    // image file, relative to the machine folder
    QString realPath; // block device or image of a real drive
    uint64_t sizeBytes = 0;
    uint32_t logicalSectorSize = 512;
    uint32_t physicalSectorSize = 512;
    uint16_t rotationRate = 1; // 1 = solid state, else rpm
    uint64_t wwn = 0;          // NAA 5 identifier, 0 = none
    bool removable = false;
    int acsMajor = 11; // highest major version bit in IDENTIFY word 80 (11 = ACS-4)

    // Capacity chain, in sectors: native >= dcoSectors >= accessibleSectors.
    std::optional<uint64_t> dcoSectors;
    std::optional<uint64_t> accessibleSectors;

    Security security;
    Sanitize sanitize;
    SelfTests selfTests;
    Smart smart;
    Sat sat;
    bool tcg = false;
    bool hpa = true;
    bool dco = false;
    bool amax = false;
    bool trim = false;
    bool deterministicZeroAfterTrim = true;
    bool sctWriteSame = false;
    bool ssp = false;
    bool senseData = true;
    bool logDma = true;
    bool hostManagedZoned = false;
    bool hybrid = false;               // solid state hybrid drive (hybrid information feature)
    uint32_t depopulationElements = 0; // 0 = no storage element depopulation
    double depopulationSeconds = 600;  // simulated duration of a removal or restore
    bool dcoLocked = false;            // DCO commands abort (a drive in DCO lock mode)
    // "cryptoErasedReads": what a sector reads as once a crypto erase changed the key:
    // "noise" (the old data under the new key), "zeros" or "pattern" (the drive deallocates
    // as it changes the key, and answers reads of deallocated sectors so), or "mixed" (64 KiB
    // stripes of zeros, noise and the pattern in turn). "cryptoErasedPattern": the pattern,
    // as hex, repeated from the start of the medium.
    QString cryptoErasedReads = QStringLiteral("noise");
    std::vector<uint8_t> cryptoErasedPattern { 0xDE, 0xAD, 0xBE, 0xEF };

    FaultPlan faults;
    std::vector<PartitionSpec> partitions;

    // Place in the device tree.
    QString instanceId;
    QString parentId; // e.g. PCI\VEN_...&DEV_... or USB\VID_...&PID_...\...
    QJsonObject raw;  // the whole entry, for keys the emulator does not use
};

} // namespace emu
