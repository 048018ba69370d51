#include "builder/services/DiskEnumeration.h"

#ifdef _WIN32
#include <setupapi.h>
#include <windows.h>
#include <winioctl.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"
#endif

#include <QLoggingCategory>
#include <QUuid>

#include <cstring>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderDisks, "builder.disks")

constexpr DWORD interfaceDetailBytes = 4096;
constexpr DWORD descriptorBytes = 4096;
// Room for 16 partition entries; doubled while the layout does not fit.
constexpr std::size_t layoutStartBytes = 2352;
// A layout never needs this much; a driver that keeps asking for more is not believed.
constexpr std::size_t layoutMaxBytes = 1024 * 1024;
constexpr DWORD volumeNameChars = 260;
constexpr DWORD extentsBytes = 1024;
constexpr DWORD pathNamesChars = 1024;

constexpr const char* recoveryType = "{de94bba4-06d1-4d40-a16a-bfd50179d6ac}";
constexpr const char* efiSystemType = "{c12a7328-f81f-11d2-ba4b-00a0c93ec93b}";
constexpr const char* reservedType = "{e3c9e316-0b5c-4db8-817d-f92df00215ae}";
constexpr BYTE mbrRecoveryType = 0x27;
constexpr BYTE mbrEfiSystemType = 0xEF;

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE && handle)
            CloseHandle(handle);
    }
};

QString GuidText(const GUID& guid)
{
    return QUuid(guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                 guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7])
        .toString(QUuid::WithBraces);
}

QString DescriptorText(const std::vector<BYTE>& buffer, DWORD offset)
{
    if (offset == 0 || offset >= buffer.size())
        return {};
    const char* start = reinterpret_cast<const char*>(buffer.data() + offset);
    const std::size_t length = strnlen(start, buffer.size() - offset);
    return QString::fromLatin1(start, qsizetype(length)).trimmed();
}

PartitionInfo FromLayoutEntry(const PARTITION_INFORMATION_EX& entry)
{
    PartitionInfo partition;
    partition.offset = entry.StartingOffset.QuadPart;
    partition.size = entry.PartitionLength.QuadPart;
    if (entry.PartitionStyle == PARTITION_STYLE_GPT) {
        partition.id = GuidText(entry.Gpt.PartitionId);
        const QString type = GuidText(entry.Gpt.PartitionType);
        if (type == QLatin1String(recoveryType))
            partition.type = PartitionType::Recovery;
        else if (type == QLatin1String(efiSystemType))
            partition.type = PartitionType::EfiSystem;
        else if (type == QLatin1String(reservedType))
            partition.type = PartitionType::MicrosoftReserved;
    } else if (entry.PartitionStyle == PARTITION_STYLE_MBR) {
        partition.id = GuidText(entry.Mbr.PartitionId);
        if (entry.Mbr.PartitionType == mbrRecoveryType)
            partition.type = PartitionType::Recovery;
        else if (entry.Mbr.PartitionType == mbrEfiSystemType)
            partition.type = PartitionType::EfiSystem;
    }
    return partition;
}

// The drive layout, grown from room for 16 entries; empty after a logged failure.
std::vector<BYTE> ReadLayout(HANDLE disk)
{
    std::vector<BYTE> layout;
    for (std::size_t size = layoutStartBytes;; size *= 2) {
        layout.assign(size, 0);
        DWORD returned = 0;
        if (DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(), DWORD(layout.size()),
                            &returned, nullptr))
            return layout;
        const DWORD error = GetLastError();
        if ((error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA) || size * 2 > layoutMaxBytes) {
            qCDebug(lcBuilderDisks) << "IOCTL_DISK_GET_DRIVE_LAYOUT_EX failed" << error;
            return {};
        }
    }
}

// One disk by its interface path; false (logged) when it is to be left out.
bool ReadDisk(const std::wstring& devicePath, DiskInfo& disk)
{
    Handle handle;
    handle.handle
        = CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle.handle == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderDisks) << "CreateFile failed for disk" << QString::fromStdWString(devicePath)
                                << "error:" << GetLastError();
        return false;
    }
    DWORD returned = 0;
    if (!DeviceIoControl(handle.handle, IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr)) {
        qCDebug(lcBuilderDisks) << "IOCTL_STORAGE_CHECK_VERIFY2 failed" << GetLastError();
        return false;
    }
    STORAGE_DEVICE_NUMBER number {};
    if (!DeviceIoControl(handle.handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                         nullptr)) {
        qCDebug(lcBuilderDisks) << "IOCTL_STORAGE_GET_DEVICE_NUMBER failed" << GetLastError();
        return false;
    }
    DISK_GEOMETRY_EX geometry {};
    if (!DeviceIoControl(handle.handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                         &returned, nullptr)) {
        qCDebug(lcBuilderDisks) << "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX failed" << GetLastError();
        return false;
    }
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<BYTE> descriptor(descriptorBytes, 0);
    if (!DeviceIoControl(handle.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), descriptor.data(),
                         DWORD(descriptor.size()), &returned, nullptr)) {
        qCDebug(lcBuilderDisks) << "IOCTL_STORAGE_QUERY_PROPERTY failed" << GetLastError();
        return false;
    }
    STORAGE_DEVICE_DESCRIPTOR device {};
    std::memcpy(&device, descriptor.data(), sizeof(device));

    disk.path = QStringLiteral("\\\\.\\PhysicalDrive%1").arg(number.DeviceNumber);
    disk.size = geometry.DiskSize.QuadPart;
    disk.index = int(number.DeviceNumber);
    disk.removable = device.RemovableMedia || device.BusType == BusTypeUsb;
    disk.vendor = DescriptorText(descriptor, device.VendorIdOffset);
    disk.model = DescriptorText(descriptor, device.ProductIdOffset);
    disk.serial = DescriptorText(descriptor, device.SerialNumberOffset);

    const std::vector<BYTE> buffer = ReadLayout(handle.handle);
    if (buffer.empty())
        return false;
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    if (layout->PartitionStyle == PARTITION_STYLE_MBR) {
        disk.partitionType = PartitionStyle::Mbr;
        disk.identifier = QString::number(layout->Mbr.Signature);
    } else if (layout->PartitionStyle == PARTITION_STYLE_GPT) {
        disk.partitionType = PartitionStyle::Gpt;
        disk.identifier = GuidText(layout->Gpt.DiskId);
    }
    const std::size_t room
        = (buffer.size() - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) / sizeof(PARTITION_INFORMATION_EX);
    for (DWORD i = 0; i < layout->PartitionCount && i < room; ++i) {
        const PARTITION_INFORMATION_EX& entry = layout->PartitionEntry[i];
        if (entry.PartitionStyle == PARTITION_STYLE_MBR && entry.Mbr.PartitionType == 0)
            continue; // an unused slot
        disk.partitions.append(FromLayoutEntry(entry));
    }
    return true;
}

QStringList PathNames(const std::vector<WCHAR>& names)
{
    QStringList paths;
    for (std::size_t at = 0; at < names.size() && names[at] != 0;) {
        const QString path = QString::fromWCharArray(names.data() + at);
        paths.append(path);
        at += std::size_t(path.toStdWString().size()) + 1;
    }
    return paths;
}

// Gives the partitions that the volume's extents cover their volume data.
void MatchVolume(const std::wstring& volumeName, QList<DiskInfo>& disks)
{
    std::vector<WCHAR> label(volumeNameChars, 0);
    std::vector<WCHAR> fileSystem(volumeNameChars, 0);
    if (!GetVolumeInformationW(volumeName.c_str(), label.data(), volumeNameChars, nullptr, nullptr, nullptr,
                               fileSystem.data(), volumeNameChars)) {
        label.assign(volumeNameChars, 0);
        fileSystem.assign(volumeNameChars, 0);
    }
    std::wstring devicePath = volumeName;
    if (!devicePath.empty() && devicePath.back() == L'\\')
        devicePath.pop_back();
    const QString shownPath = QString::fromStdWString(devicePath);
    Handle volume;
    volume.handle = CreateFileW(devicePath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (volume.handle == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderDisks) << "CreateFile failed" << shownPath << GetLastError();
        return;
    }
    std::vector<BYTE> buffer(extentsBytes, 0);
    DWORD returned = 0;
    if (!DeviceIoControl(volume.handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                         DWORD(buffer.size()), &returned, nullptr)) {
        qCDebug(lcBuilderDisks) << "IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS failed" << shownPath
                                << "error:" << GetLastError();
        return;
    }
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    const std::size_t room = (buffer.size() - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
    for (DWORD e = 0; e < extents->NumberOfDiskExtents && e < room; ++e) {
        const DISK_EXTENT& extent = extents->Extents[e];
        for (DiskInfo& disk : disks) {
            if (disk.index != int(extent.DiskNumber))
                continue;
            for (PartitionInfo& partition : disk.partitions) {
                if (partition.offset != extent.StartingOffset.QuadPart
                    || partition.size != extent.ExtentLength.QuadPart)
                    continue;
                partition.path = QString::fromStdWString(volumeName);
                partition.label = QString::fromWCharArray(label.data());
                partition.fileSystem = QString::fromWCharArray(fileSystem.data());
                std::vector<WCHAR> names(pathNamesChars, 0);
                DWORD length = 0;
                if (GetVolumePathNamesForVolumeNameW(volumeName.c_str(), names.data(), pathNamesChars, &length))
                    partition.mountPoints += PathNames(names);
                else
                    qCDebug(lcBuilderDisks)
                        << "GetVolumePathNamesForVolumeName failed" << partition.path << GetLastError();
                break;
            }
            break;
        }
    }
}

} // namespace

QList<DiskInfo> enumerateDisks()
{
    QList<DiskInfo> disks;
    const HDEVINFO devices
        = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderDisks) << "SetupDiGetClassDevs failed" << GetLastError();
        return disks;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!SetupDiEnumDeviceInterfaces(devices, nullptr, &GUID_DEVINTERFACE_DISK, index, &interfaceData))
            break;
        std::vector<BYTE> detailBuffer(interfaceDetailBytes, 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(detailBuffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, detail, interfaceDetailBytes, nullptr,
                                              nullptr)) {
            qCDebug(lcBuilderDisks) << "SetupDiGetDeviceInterfaceDetail failed" << GetLastError();
            continue;
        }
        DiskInfo disk;
        if (ReadDisk(std::wstring(detail->DevicePath), disk))
            disks.append(disk);
    }
    SetupDiDestroyDeviceInfoList(devices);

    std::vector<WCHAR> name(volumeNameChars, 0);
    const HANDLE search = FindFirstVolumeW(name.data(), volumeNameChars);
    if (search == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderDisks) << "FindFirstVolume failed" << GetLastError();
        return disks;
    }
    do {
        MatchVolume(std::wstring(name.data()), disks);
    } while (FindNextVolumeW(search, name.data(), volumeNameChars));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        qCDebug(lcBuilderDisks) << "FindNextVolume failed" << error;
    FindVolumeClose(search);
    return disks;
}
