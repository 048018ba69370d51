#include "winapi/storage/StorageOpen.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/storage/DiskHandle.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeHandle.h"

#include <QString>

namespace winapi::storage {

namespace {

constexpr const char* kPhysicalDrivePrefix = "\\\\.\\physicaldrive";
constexpr const char* kVolumePrefix = "\\\\?\\volume{";
constexpr const char* kDiskInterfaceSuffix = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// Decimal without sign or leading zeros, as the object manager names the drives.
int DriveNumber(const std::string& digits)
{
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n < kMaxPhysicalDrives ? n : -1;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A volume opens while one of the drives it lies on is there.
bool Reachable(const StorageMachine& machine, const Volume& volume)
{
    for (const VolumeExtent& extent : volume.extents)
        if (const auto drive = machine.FindDrive(extent.diskNumber); drive && drive->Present())
            return true;
    return false;
}

} // namespace

std::shared_ptr<IoObject> OpenStoragePath(const std::string& path, DWORD access, DWORD& error)
{
    const std::string lower = QString::fromStdString(path).toLower().toStdString();
    const std::string drivePrefix(kPhysicalDrivePrefix);
    const std::string volumePrefix(kVolumePrefix);
    error = ERROR_SUCCESS;

    if (lower.rfind(drivePrefix, 0) == 0) {
        const auto machine = StorageMachine::Current();
        const int number = DriveNumber(lower.substr(drivePrefix.size()));
        const auto drive = number < 0 ? nullptr : machine->FindDrive(number);
        if (!drive || !drive->Present()) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<DiskHandle>(machine, drive, access);
    }
    if (lower.rfind("\\\\?\\", 0) == 0 && EndsWith(lower, kDiskInterfaceSuffix)) {
        const auto machine = StorageMachine::Current();
        const auto drive = machine->FindDriveByInterfacePath(path);
        if (!drive || !drive->Present()) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<DiskHandle>(machine, drive, access);
    }
    if (lower.rfind(volumePrefix, 0) == 0) {
        const auto machine = StorageMachine::Current();
        // With its trailing backslash the name is the volume's root folder, not the volume.
        if (EndsWith(lower, "\\")) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        const auto volume = machine->FindVolumeByGuid(path.substr(volumePrefix.size() - 1));
        if (!volume || !Reachable(*machine, *volume)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<VolumeHandle>(machine, volume, access);
    }
    if (lower.size() == 6 && lower.rfind("\\\\.\\", 0) == 0 && lower[5] == ':' && lower[4] >= 'a' && lower[4] <= 'z') {
        const auto machine = StorageMachine::Current();
        const auto volume = machine->FindVolumeByMountPoint(QString::fromStdString(path.substr(4)));
        if (!volume || !Reachable(*machine, *volume)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<VolumeHandle>(machine, volume, access);
    }
    return nullptr;
}

} // namespace winapi::storage

#endif
