#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

// Reads an emulated drive's whole medium back through the raw Windows calls (CreateFileA on
// \\.\PhysicalDrive<n>, the geometry IOCTL, ReadFile at sector offsets) and checks what it holds.
// Each check returns an AssertionResult naming the first sector that disagrees.
namespace MediumReadBack {

struct Medium {
    QByteArray bytes;
    std::uint32_t sectorSize = 0;
    QString error; // empty when the whole medium was read

    bool Ok() const { return error.isEmpty(); }
    std::uint64_t Sectors() const { return sectorSize ? std::uint64_t(bytes.size()) / sectorSize : 0; }
    const std::uint8_t* Sector(std::uint64_t lba) const
    {
        return reinterpret_cast<const std::uint8_t*>(bytes.constData()) + lba * sectorSize;
    }
};

// "\\.\PhysicalDrive<number>"
QString DrivePath(int number);

// The medium as the drive reports it now (after hidden areas were removed, the whole of it).
Medium Read(int driveNumber);
Medium Read(const QString& drivePath);

// Writes pattern repeatedly over the whole reported medium (test set-up before an erasure).
::testing::AssertionResult Fill(int driveNumber, const QByteArray& pattern);

// A sector's content is accepted or not; a rejected sector is reported with its number.
using SectorCheck = std::function<bool(std::uint64_t lba, const std::uint8_t* data, std::uint32_t size)>;

::testing::AssertionResult EverySector(const Medium& medium, const SectorCheck& check, const QString& what);

// Every byte equals value.
::testing::AssertionResult AllBytes(const Medium& medium, std::uint8_t value);
// pattern repeats from the first byte of the medium onwards, across sector boundaries.
::testing::AssertionResult RepeatingPattern(const Medium& medium, const QByteArray& pattern);
// pattern repeats from the first byte of each sector.
::testing::AssertionResult PatternPerSector(const Medium& medium, const QByteArray& pattern);
// No sector equals the same sector of before (random or cryptographic erasure). A medium of
// another size than before is a mismatch in itself.
::testing::AssertionResult NotOriginal(const Medium& medium, const Medium& before);
// Every sector equals the same sector of before.
::testing::AssertionResult Unchanged(const Medium& medium, const Medium& before);

// The same checks reading the drive first.
::testing::AssertionResult AllBytes(int driveNumber, std::uint8_t value);
::testing::AssertionResult RepeatingPattern(int driveNumber, const QByteArray& pattern);
::testing::AssertionResult NotOriginal(int driveNumber, const Medium& before);

} // namespace MediumReadBack
