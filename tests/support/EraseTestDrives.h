#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class TestMachine;

// The kinds of emulated drive an erasure is tried on end to end, each a small drives.json
// entry with the firmware methods and hidden areas its kind typically has.
namespace EraseTestDrives {

enum class Kind {
    AtaSsd,  // SATA SSD: security erase (enhanced re-keys), sanitize crypto/block/overwrite, trim
    AtaHdd,  // SATA HDD with an HPA below a DCO below the native capacity, security erase
    Sat,     // SATA SSD behind a SAS translation layer: security erase, sanitize crypto/block
    SasHdd,  // SAS HDD: FORMAT UNIT, sanitize overwrite/block
    NvmeSsd, // NVMe SSD: Format NVM (user data, crypto) for all namespaces, sanitize crypto/block
    OpalSed, // SATA SSD with a TCG Opal 2 locking SP and a known PSID, security erase
};

constexpr std::uint32_t kSectorSize = 512;
// Small enough that every full overwrite and verification of a test is quick, and 8 MiB
// larger than what the erasure's preflight write benchmark covers (64 MiB), so that part of
// the medium changes only when the erasure itself reaches it.
constexpr std::uint64_t kNativeSectors = (72ull << 20) / kSectorSize;
// The HDD's capacity chain: native > DCO > HPA (the reported capacity before preparation).
constexpr std::uint64_t kHddDcoSectors = kNativeSectors - 512;
constexpr std::uint64_t kHddAccessibleSectors = kNativeSectors - 1024;
// The Opal drive's label PSID and its factory MSID.
inline constexpr const char* kOpalPsid = "E2EPSID0E2EPSID1E2EPSID2E2EPSID3";
inline constexpr const char* kOpalMsid = "E2EMSID0E2EMSID1E2EMSID2E2EMSID3";
// Simulated firmware operations run this much faster than their described duration.
constexpr double kSpeedFactor = 1000.0;

std::vector<Kind> AllKinds();
// "ata-ssd", "ata-hdd", "sat", "sas-hdd", "nvme-ssd", "opal-sed": for test names and messages.
QString Name(Kind kind);
// The entry of the kind as \\.\PhysicalDrive<number>.
QJsonObject Entry(Kind kind, int number);
// Every kind, numbered in the order of AllKinds from 0.
QJsonArray AllEntries();
// The drive's image file, relative to the machine folder.
QString ImageName(int number);
// The whole native medium as a test puts it in place before the drive is first opened: a
// repeating pattern of a prime length, so no two neighbouring sectors are alike and no
// erasure pattern matches it. Hidden areas hold it as well.
QByteArray OriginalContent();
// Writes OriginalContent as drive number's image; call before the drives are loaded.
bool WriteOriginalImage(const TestMachine& machine, int number);

// Sectors the drive reports before its hidden areas are removed.
std::uint64_t ReportedSectors(Kind kind);
// Whether the drive reads as solid state (rotation rate 1).
bool IsSolidState(Kind kind);

// Someone else takes the loaded Opal drive number: a SID of their own, the Locking SP
// activated and the global range locked for reading and writing, through ATA TRUSTED SEND /
// RECEIVE pass-through as any other program on the machine could.
::testing::AssertionResult LockWithForeignOwner(int number);

} // namespace EraseTestDrives
