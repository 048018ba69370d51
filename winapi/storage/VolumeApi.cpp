#include "winapi/storage/VolumeApi.h"

#ifndef _WIN32

#include "winapi/base/FromWide.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/ErrorMap.h"
#include "winapi/storage/StorageMachine.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <cstring>

namespace {

constexpr const char* kVolumeNamePrefix = "\\\\?\\Volume{";

class VolumeSearch : public winapi::HandleObject {
public:
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Copies a NUL-terminated name; ERROR_FILENAME_EXCED_RANGE when it does not fit.
BOOL CopyName(const std::string& name, LPSTR buffer, DWORD length)
{
    if (!buffer || name.size() + 1 > length)
        return winapi::storage::Fail(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return TRUE;
}

// "\\?\Volume{GUID}\" with its trailing backslash, as the mount-point calls want it.
std::shared_ptr<winapi::storage::Volume> VolumeFromName(LPCSTR volumeName, DWORD& error)
{
    const QString name = volumeName ? QString::fromLatin1(volumeName) : QString();
    if (!name.startsWith(QLatin1String(kVolumeNamePrefix), Qt::CaseInsensitive) || !name.endsWith(QLatin1Char('\\'))) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    const QString guid = name.mid(10, name.size() - 11);
    auto volume = winapi::storage::StorageMachine::Current()->FindVolumeByGuid(guid.toStdString());
    error = volume ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return volume;
}

bool AnyExtentPresent(const winapi::storage::StorageMachine& machine, const winapi::storage::Volume& volume)
{
    return std::any_of(volume.extents.begin(), volume.extents.end(), [&](const winapi::storage::VolumeExtent& e) {
        const auto drive = machine.FindDrive(e.diskNumber);
        return drive && drive->Present();
    });
}

bool ValidMountPoint(LPCSTR mountPoint)
{
    const std::size_t length = mountPoint ? std::strlen(mountPoint) : 0;
    return length >= 3 && mountPoint[length - 1] == '\\';
}

// Copies a text with its NUL into a wide buffer of length characters.
bool CopyWide(const QString& text, LPWSTR buffer, DWORD length)
{
    const std::wstring wide = text.toStdWString();
    if (!buffer || wide.size() + 1 > length)
        return false;
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = L'\0';
    return true;
}

} // namespace

HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength)
{
    char name[MAX_PATH] = {};
    const HANDLE search = FindFirstVolumeA(name, sizeof name);
    if (search == INVALID_HANDLE_VALUE)
        return search;
    if (!CopyWide(QString::fromLatin1(name), volumeName, bufferLength)) {
        FindVolumeClose(search);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FindNextVolumeW(HANDLE findVolume, LPWSTR volumeName, DWORD bufferLength)
{
    const auto search = winapi::HandleTable::Get<VolumeSearch>(findVolume);
    if (!search)
        return winapi::storage::Fail(ERROR_INVALID_HANDLE);
    if (search->next >= search->names.size())
        return winapi::storage::Fail(ERROR_NO_MORE_FILES);
    if (!CopyWide(QString::fromStdString(search->names[search->next]), volumeName, bufferLength))
        return winapi::storage::Fail(ERROR_FILENAME_EXCED_RANGE);
    ++search->next;
    return TRUE;
}

BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR volumePathNames, DWORD bufferLength,
                                      PDWORD returnLength)
{
    const std::string name = FromWide(volumeName).toStdString();
    DWORD needed = 0;
    if (!GetVolumePathNamesForVolumeNameA(name.c_str(), nullptr, 0, &needed) && GetLastError() != ERROR_MORE_DATA)
        return FALSE;
    std::string multi(needed, '\0');
    if (!GetVolumePathNamesForVolumeNameA(name.c_str(), multi.data(), needed, &needed))
        return FALSE;
    // Paths are the machine's own texts, UTF-8 in the narrow form.
    const std::wstring wide = QString::fromUtf8(multi.data(), static_cast<qsizetype>(multi.size())).toStdWString();
    if (returnLength)
        *returnLength = static_cast<DWORD>(wide.size());
    if (!volumePathNames || bufferLength < wide.size())
        return winapi::storage::Fail(ERROR_MORE_DATA);
    std::copy(wide.begin(), wide.end(), volumePathNames);
    return TRUE;
}

BOOL DeleteVolumeMountPointW(LPCWSTR volumeMountPoint)
{
    const std::string mountPoint = FromWide(volumeMountPoint).toStdString();
    return DeleteVolumeMountPointA(mountPoint.c_str());
}

// The folder shows the volume's files, as the mounted recovery partition does.
BOOL SetVolumeMountPointW(LPCWSTR volumeMountPoint, LPCWSTR volumeName)
{
    if (!volumeMountPoint || !volumeName)
        return SetVolumeMountPointA(nullptr, nullptr);
    const std::string mountPoint = FromWide(volumeMountPoint).toUtf8().toStdString();
    const std::string name = FromWide(volumeName).toUtf8().toStdString();
    return SetVolumeMountPointA(mountPoint.c_str(), name.c_str());
}

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                           LPWSTR fileSystemNameBuffer, DWORD fileSystemNameSize)
{
    const QString root = FromWide(rootPathName);
    if (!root.endsWith(QLatin1Char('\\')))
        return winapi::storage::Fail(ERROR_INVALID_NAME);
    const auto machine = winapi::storage::StorageMachine::Current();
    std::shared_ptr<winapi::storage::Volume> volume;
    if (root.startsWith(QLatin1String(kVolumeNamePrefix), Qt::CaseInsensitive)) {
        DWORD error = ERROR_SUCCESS;
        const std::string name = root.toStdString();
        volume = VolumeFromName(name.c_str(), error);
        if (!volume)
            return winapi::storage::Fail(error);
    } else {
        volume = machine->FindVolumeByMountPoint(root);
        if (!volume)
            return winapi::storage::Fail(ERROR_PATH_NOT_FOUND);
    }
    if (!AnyExtentPresent(*machine, *volume))
        return winapi::storage::Fail(ERROR_NOT_READY);
    if (volume->fileSystem.isEmpty())
        return winapi::storage::Fail(ERROR_UNRECOGNIZED_VOLUME);
    if ((volumeNameBuffer && !CopyWide(volume->label, volumeNameBuffer, volumeNameSize))
        || (fileSystemNameBuffer && !CopyWide(volume->fileSystem, fileSystemNameBuffer, fileSystemNameSize)))
        return winapi::storage::Fail(ERROR_BAD_LENGTH);
    if (volumeSerialNumber)
        *volumeSerialNumber = static_cast<DWORD>(std::hash<std::string> {}(volume->guid));
    if (maximumComponentLength)
        *maximumComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    return TRUE;
}

HANDLE FindFirstVolumeA(LPSTR volumeName, DWORD bufferLength)
{
    const auto machine = winapi::storage::StorageMachine::Current();
    auto search = std::make_shared<VolumeSearch>();
    for (const auto& volume : machine->Volumes())
        if (AnyExtentPresent(*machine, *volume))
            search->names.push_back(volume->Name());
    if (search->names.empty()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return INVALID_HANDLE_VALUE;
    }
    if (!CopyName(search->names.front(), volumeName, bufferLength))
        return INVALID_HANDLE_VALUE;
    search->next = 1;
    return winapi::HandleTable::Add(std::move(search));
}

BOOL FindNextVolumeA(HANDLE findVolume, LPSTR volumeName, DWORD bufferLength)
{
    const auto search = winapi::HandleTable::Get<VolumeSearch>(findVolume);
    if (!search)
        return winapi::storage::Fail(ERROR_INVALID_HANDLE);
    if (search->next >= search->names.size())
        return winapi::storage::Fail(ERROR_NO_MORE_FILES);
    if (!CopyName(search->names[search->next], volumeName, bufferLength))
        return FALSE;
    ++search->next;
    return TRUE;
}

BOOL FindVolumeClose(HANDLE findVolume)
{
    if (!winapi::HandleTable::Get<VolumeSearch>(findVolume))
        return winapi::storage::Fail(ERROR_INVALID_HANDLE);
    winapi::HandleTable::Remove(findVolume);
    return TRUE;
}

BOOL GetVolumePathNamesForVolumeNameA(LPCSTR volumeName, LPSTR volumePathNames, DWORD bufferLength, PDWORD returnLength)
{
    DWORD error = ERROR_SUCCESS;
    const auto volume = VolumeFromName(volumeName, error);
    if (!volume)
        return winapi::storage::Fail(error);
    QStringList paths;
    {
        std::lock_guard<std::mutex> guard(winapi::storage::StorageMachine::Current()->StateLock());
        paths = volume->mountPoints;
    }
    // Drive letters come before folders, as Windows lists them.
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.size() == 3 && b.size() != 3;
    });
    std::string multi;
    for (const QString& path : paths) {
        multi += path.toStdString();
        multi.push_back('\0');
    }
    multi.push_back('\0');
    const DWORD needed = static_cast<DWORD>(multi.size());
    if (returnLength)
        *returnLength = needed;
    if (!volumePathNames || bufferLength < needed)
        return winapi::storage::Fail(ERROR_MORE_DATA);
    std::memcpy(volumePathNames, multi.data(), multi.size());
    return TRUE;
}

BOOL SetVolumeMountPointA(LPCSTR volumeMountPoint, LPCSTR volumeName)
{
    if (!ValidMountPoint(volumeMountPoint))
        return winapi::storage::Fail(ERROR_INVALID_NAME);
    DWORD error = ERROR_SUCCESS;
    const auto volume = VolumeFromName(volumeName, error);
    if (!volume)
        return winapi::storage::Fail(error);
    // A volume a diskpart script made and let go shows what its sectors hold.
    if (std::strlen(volumeMountPoint) == 3 && volumeMountPoint[1] == ':'
        && winapi::storage::DiskPart::KeepsFilesOnMedium(volume->guid)) {
        error = winapi::storage::DiskPart::MountFromMedium(QLatin1Char(volumeMountPoint[0]), volume->guid);
        return error == ERROR_SUCCESS ? TRUE : winapi::storage::Fail(error);
    }
    error = winapi::storage::StorageMachine::Current()->AddMountPoint(volume, QString::fromUtf8(volumeMountPoint));
    return error == ERROR_SUCCESS ? TRUE : winapi::storage::Fail(error);
}

BOOL DeleteVolumeMountPointA(LPCSTR volumeMountPoint)
{
    if (!ValidMountPoint(volumeMountPoint))
        return winapi::storage::Fail(ERROR_INVALID_NAME);
    const auto volume
        = winapi::storage::StorageMachine::Current()->FindVolumeByMountPoint(QString::fromUtf8(volumeMountPoint));
    if (volume && volume->inUse)
        return winapi::storage::Fail(ERROR_ACCESS_DENIED);
    // A letter a diskpart script assigned: its files go into the file system first.
    if (std::strlen(volumeMountPoint) == 3 && volumeMountPoint[1] == ':'
        && winapi::storage::DiskPart::HoldsLetter(QLatin1Char(volumeMountPoint[0]))) {
        const DWORD error = winapi::storage::DiskPart::ReleaseLetter(QLatin1Char(volumeMountPoint[0]));
        return error == ERROR_SUCCESS ? TRUE : winapi::storage::Fail(error);
    }
    const DWORD error
        = winapi::storage::StorageMachine::Current()->RemoveMountPoint(QString::fromUtf8(volumeMountPoint));
    return error == ERROR_SUCCESS ? TRUE : winapi::storage::Fail(error);
}

DWORD GetLogicalDrives()
{
    const auto machine = winapi::storage::StorageMachine::Current();
    DWORD mask = 0;
    {
        std::lock_guard<std::mutex> guard(machine->StateLock());
        for (const auto& volume : machine->Volumes())
            for (const QString& mp : volume->mountPoints)
                if (mp.size() == 3 && mp[0] >= QLatin1Char('A') && mp[0] <= QLatin1Char('Z'))
                    mask |= 1u << (mp[0].unicode() - 'A');
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QChar c = QLatin1Char(letter);
        if ((QDir(QDir(machine->Root()).filePath(QStringLiteral("drives/") + c)).exists()
             && !winapi::PathMap::IsDriveLetterHidden(c))
            || !winapi::PathMap::AttachedDriveLetter(c).isEmpty())
            mask |= 1u << (letter - 'A');
    }
    SetLastError(ERROR_SUCCESS);
    return mask;
}

#endif
