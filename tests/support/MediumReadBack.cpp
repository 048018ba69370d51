#include "MediumReadBack.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace MediumReadBack {

namespace {

// Large enough to read a few MiB quickly, small enough for every emulated transfer limit.
constexpr DWORD kChunkBytes = 256 * 1024;

struct OpenDrive {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t bytes = 0;
    std::uint32_t sectorSize = 0;
    QString error;

    OpenDrive(const QString& path, DWORD access)
    {
        handle = CreateFileA(path.toLocal8Bit().constData(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = QStringLiteral("cannot open %1: error %2").arg(path).arg(GetLastError());
            return;
        }
        std::uint8_t geometry[sizeof(DISK_GEOMETRY_EX)] = {};
        DWORD returned = 0;
        if (!DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof(geometry),
                             &returned, nullptr)) {
            error = QStringLiteral("no geometry for %1: error %2").arg(path).arg(GetLastError());
            return;
        }
        const auto* g = reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry);
        bytes = static_cast<std::uint64_t>(g->DiskSize.QuadPart);
        sectorSize = g->Geometry.BytesPerSector;
        if (sectorSize == 0 || bytes % sectorSize != 0)
            error = QStringLiteral("%1 reports %2 bytes in sectors of %3").arg(path).arg(bytes).arg(sectorSize);
    }
    ~OpenDrive()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    OpenDrive(const OpenDrive&) = delete;
    OpenDrive& operator=(const OpenDrive&) = delete;
};

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

::testing::AssertionResult Unreadable(const Medium& medium)
{
    return ::testing::AssertionFailure() << medium.error.toStdString();
}

QString Hex(const std::uint8_t* data, std::uint32_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), std::min<std::uint32_t>(size, 16)).toHex(' ');
}

} // namespace

QString DrivePath(int number)
{
    return QStringLiteral("\\\\.\\PhysicalDrive%1").arg(number);
}

Medium Read(int driveNumber)
{
    return Read(DrivePath(driveNumber));
}

Medium Read(const QString& drivePath)
{
    Medium medium;
    OpenDrive drive(drivePath, GENERIC_READ);
    if (!drive.error.isEmpty()) {
        medium.error = drive.error;
        return medium;
    }
    medium.sectorSize = drive.sectorSize;
    medium.bytes.resize(static_cast<qsizetype>(drive.bytes));
    for (std::uint64_t offset = 0; offset < drive.bytes;) {
        const DWORD length = static_cast<DWORD>(std::min<std::uint64_t>(kChunkBytes, drive.bytes - offset));
        OVERLAPPED at = At(offset);
        DWORD done = 0;
        if (!ReadFile(drive.handle, medium.bytes.data() + offset, length, &done, &at) || done == 0) {
            medium.error = QStringLiteral("read of %1 failed at sector %2: error %3")
                               .arg(drivePath)
                               .arg(offset / drive.sectorSize)
                               .arg(GetLastError());
            return medium;
        }
        offset += done;
    }
    return medium;
}

::testing::AssertionResult Fill(int driveNumber, const QByteArray& pattern)
{
    if (pattern.isEmpty())
        return ::testing::AssertionFailure() << "empty fill pattern";
    OpenDrive drive(DrivePath(driveNumber), GENERIC_READ | GENERIC_WRITE);
    if (!drive.error.isEmpty())
        return ::testing::AssertionFailure() << drive.error.toStdString();
    std::vector<std::uint8_t> chunk(kChunkBytes);
    for (std::uint64_t offset = 0; offset < drive.bytes;) {
        const DWORD length = static_cast<DWORD>(std::min<std::uint64_t>(kChunkBytes, drive.bytes - offset));
        for (DWORD i = 0; i < length; ++i)
            chunk[i] = static_cast<std::uint8_t>(pattern[static_cast<qsizetype>((offset + i) % pattern.size())]);
        OVERLAPPED at = At(offset);
        DWORD done = 0;
        if (!WriteFile(drive.handle, chunk.data(), length, &done, &at) || done == 0)
            return ::testing::AssertionFailure()
                << "write failed at sector " << offset / drive.sectorSize << ": error " << GetLastError();
        offset += done;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EverySector(const Medium& medium, const SectorCheck& check, const QString& what)
{
    if (!medium.Ok())
        return Unreadable(medium);
    const std::uint64_t sectors = medium.Sectors();
    for (std::uint64_t lba = 0; lba < sectors; ++lba) {
        if (!check(lba, medium.Sector(lba), medium.sectorSize)) {
            return ::testing::AssertionFailure()
                << "sector " << lba << " of " << sectors << " is not " << what.toStdString() << " (starts "
                << Hex(medium.Sector(lba), medium.sectorSize).toStdString() << ")";
        }
    }
    return ::testing::AssertionSuccess() << sectors << " sectors are " << what.toStdString();
}

::testing::AssertionResult AllBytes(const Medium& medium, std::uint8_t value)
{
    return EverySector(
        medium,
        [value](std::uint64_t, const std::uint8_t* data, std::uint32_t size) {
            return std::all_of(data, data + size, [value](std::uint8_t b) {
                return b == value;
            });
        },
        QStringLiteral("all 0x%1").arg(value, 2, 16, QLatin1Char('0')));
}

::testing::AssertionResult RepeatingPattern(const Medium& medium, const QByteArray& pattern)
{
    if (pattern.isEmpty())
        return ::testing::AssertionFailure() << "empty pattern";
    const auto length = static_cast<std::uint64_t>(pattern.size());
    return EverySector(
        medium,
        [&pattern, length](std::uint64_t lba, const std::uint8_t* data, std::uint32_t size) {
            const std::uint64_t first = lba * size;
            for (std::uint32_t i = 0; i < size; ++i) {
                if (data[i] != static_cast<std::uint8_t>(pattern[static_cast<qsizetype>((first + i) % length)]))
                    return false;
            }
            return true;
        },
        QStringLiteral("the pattern %1").arg(QString::fromLatin1(pattern.left(16).toHex(' '))));
}

::testing::AssertionResult PatternPerSector(const Medium& medium, const QByteArray& pattern)
{
    if (pattern.isEmpty())
        return ::testing::AssertionFailure() << "empty pattern";
    return EverySector(
        medium,
        [&pattern](std::uint64_t, const std::uint8_t* data, std::uint32_t size) {
            for (std::uint32_t i = 0; i < size; ++i) {
                if (data[i] != static_cast<std::uint8_t>(pattern[static_cast<qsizetype>(i % pattern.size())]))
                    return false;
            }
            return true;
        },
        QStringLiteral("the sector pattern %1").arg(QString::fromLatin1(pattern.left(16).toHex(' '))));
}

::testing::AssertionResult NotOriginal(const Medium& medium, const Medium& before)
{
    if (!before.Ok())
        return Unreadable(before);
    if (medium.Ok() && (medium.bytes.size() != before.bytes.size() || medium.sectorSize != before.sectorSize))
        return ::testing::AssertionFailure()
            << "the medium is now " << medium.bytes.size() << " bytes, before " << before.bytes.size();
    return EverySector(
        medium,
        [&before](std::uint64_t lba, const std::uint8_t* data, std::uint32_t size) {
            return std::memcmp(data, before.Sector(lba), size) != 0;
        },
        QStringLiteral("changed from before"));
}

::testing::AssertionResult Unchanged(const Medium& medium, const Medium& before)
{
    if (!before.Ok())
        return Unreadable(before);
    if (medium.Ok() && (medium.bytes.size() != before.bytes.size() || medium.sectorSize != before.sectorSize))
        return ::testing::AssertionFailure()
            << "the medium is now " << medium.bytes.size() << " bytes, before " << before.bytes.size();
    return EverySector(
        medium,
        [&before](std::uint64_t lba, const std::uint8_t* data, std::uint32_t size) {
            return std::memcmp(data, before.Sector(lba), size) == 0;
        },
        QStringLiteral("as before"));
}

::testing::AssertionResult AllBytes(int driveNumber, std::uint8_t value)
{
    return AllBytes(Read(driveNumber), value);
}

::testing::AssertionResult RepeatingPattern(int driveNumber, const QByteArray& pattern)
{
    return RepeatingPattern(Read(driveNumber), pattern);
}

::testing::AssertionResult NotOriginal(int driveNumber, const Medium& before)
{
    return NotOriginal(Read(driveNumber), before);
}

} // namespace MediumReadBack
