#include "reimaging/DiskDiscovery.h"

#include "common/Trust/DriveClaims.h"
#include "reimaging/DiskText.h"
#include "reimaging/Logging.h"
#include "reimaging/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#include <winioctl.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"
#endif

namespace tov::imaging {

namespace {

constexpr DWORD DetailBufferSize = 4096;
constexpr DWORD DescriptorBufferSize = 4096;
constexpr DWORD LayoutBufferSize = 4096;
constexpr DWORD ExtentsBufferSize = 1024;
constexpr DWORD VolumeTextChars = 260;
constexpr DWORD PathNamesChars = 1024;
constexpr const char* DrivePathPrefix = "\\\\.\\PhysicalDrive";

constexpr std::array<std::uint8_t, 16> RecoveryType { 0xa4, 0xbb, 0x94, 0xde, 0xd1, 0x06, 0x40, 0x4d,
                                                      0xa1, 0x6a, 0xbf, 0xd5, 0x01, 0x79, 0xd6, 0xac };
constexpr std::array<std::uint8_t, 16> EfiSystemType { 0x28, 0x73, 0x2a, 0xc1, 0x1f, 0xf8, 0xd2, 0x11,
                                                       0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e, 0xc9, 0x3b };
constexpr std::array<std::uint8_t, 16> ReservedType { 0x16, 0xe3, 0xc9, 0xe3, 0x5c, 0x0b, 0xb8, 0x4d,
                                                      0x81, 0x7d, 0xf9, 0x2d, 0xf0, 0x02, 0x15, 0xae };
constexpr BYTE MbrRecoveryType = 0x27;
constexpr BYTE MbrSystemType = 0xEF;

std::string last_error_text()
{
    return std::to_string(GetLastError());
}

class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~HandleGuard()
    {
        if (valid()) {
            CloseHandle(m_handle);
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::array<std::uint8_t, 16> guid_bytes(const GUID& guid)
{
    std::array<std::uint8_t, 16> bytes {};
    std::memcpy(bytes.data(), &guid, bytes.size());
    return bytes;
}

// A descriptor string: from its offset up to the NUL, inside what the call returned.
std::string descriptor_text(const std::vector<BYTE>& buffer, DWORD returned, DWORD offset)
{
    if (offset == 0 || offset >= returned) {
        return {};
    }
    const char* start = reinterpret_cast<const char*>(buffer.data()) + offset;
    const std::size_t limit = returned - offset;
    return trim_whitespace(std::string_view(start, strnlen(start, limit)));
}

PartitionType gpt_partition_type(const std::array<std::uint8_t, 16>& type)
{
    if (type == RecoveryType) {
        return PartitionType::Recovery;
    }
    if (type == EfiSystemType) {
        return PartitionType::System;
    }
    if (type == ReservedType) {
        return PartitionType::Reserved;
    }
    return PartitionType::Basic;
}

PartitionType mbr_partition_type(BYTE type)
{
    if (type == MbrRecoveryType) {
        return PartitionType::Recovery;
    }
    if (type == MbrSystemType) {
        return PartitionType::System;
    }
    return PartitionType::Basic;
}

// Only the entries inside what the call returned are read.
void read_layout(const DRIVE_LAYOUT_INFORMATION_EX& layout, DWORD returned, DiskInfo& disk)
{
    switch (layout.PartitionStyle) {
    case PARTITION_STYLE_GPT:
        disk.partitionStyle = PartitionStyle::GPT;
        disk.identifier = format_guid(guid_bytes(layout.Gpt.DiskId));
        break;
    case PARTITION_STYLE_MBR:
        disk.partitionStyle = PartitionStyle::MBR;
        disk.identifier = std::to_string(layout.Mbr.Signature);
        break;
    default:
        disk.partitionStyle = PartitionStyle::Raw;
        break;
    }
    const std::size_t header = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
    const DWORD fitting
        = returned > header ? static_cast<DWORD>((returned - header) / sizeof(PARTITION_INFORMATION_EX)) : 0;
    const DWORD count = std::min(layout.PartitionCount, fitting);
    for (DWORD i = 0; i < count; ++i) {
        const PARTITION_INFORMATION_EX& entry = layout.PartitionEntry[i];
        PartitionInfo partition;
        partition.offset = static_cast<std::uint64_t>(entry.StartingOffset.QuadPart);
        partition.size = static_cast<std::uint64_t>(entry.PartitionLength.QuadPart);
        if (entry.PartitionStyle == PARTITION_STYLE_GPT) {
            partition.type = gpt_partition_type(guid_bytes(entry.Gpt.PartitionType));
            partition.id = format_guid(guid_bytes(entry.Gpt.PartitionId));
        } else if (entry.PartitionStyle == PARTITION_STYLE_MBR) {
            if (entry.Mbr.PartitionType == 0) {
                continue;
            }
            partition.type = mbr_partition_type(entry.Mbr.PartitionType);
            partition.id = format_guid(guid_bytes(entry.Mbr.PartitionId));
        }
        disk.partitions.push_back(std::move(partition));
    }
}

// Fills one disk from its device path; false (after its log line) when it is left out.
bool read_disk(const WideString& devicePath, DiskInfo& disk)
{
    const std::string pathText = utf16_to_utf8(devicePath);
    HandleGuard device(
        CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device.valid()) {
        return false;
    }
    DWORD returned = 0;
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr)) {
        if (is_logging_enabled()) {
            log_debug(log_text("Device verification failed (", last_error_text(),
                               ", possibly empty card reader), skipping: ", pathText));
        }
        return false;
    }
    STORAGE_DEVICE_NUMBER number {};
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                         nullptr)) {
        if (is_logging_enabled()) {
            log_warning(log_text("Failed to get device number (", last_error_text(), "), skipping: ", pathText));
        }
        return false;
    }
    DISK_GEOMETRY_EX geometry {};
    if (!DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                         &returned, nullptr)) {
        if (is_logging_enabled()) {
            log_warning(log_text("Failed to get disk geometry (", last_error_text(), "), skipping: ", pathText));
        }
        return false;
    }
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<BYTE> descriptorBuffer(DescriptorBufferSize);
    DWORD descriptorLength = 0;
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptorBuffer.data(),
                         DescriptorBufferSize, &descriptorLength, nullptr)) {
        if (is_logging_enabled()) {
            log_warning(log_text("Failed to query storage properties (", last_error_text(), "), skipping: ", pathText));
        }
        return false;
    }
    STORAGE_DEVICE_DESCRIPTOR descriptor {};
    std::memcpy(&descriptor, descriptorBuffer.data(), std::min<std::size_t>(descriptorLength, sizeof descriptor));

    disk.number = number.DeviceNumber;
    disk.path = DrivePathPrefix + std::to_string(disk.number);
    disk.size = static_cast<std::uint64_t>(geometry.DiskSize.QuadPart);
    disk.removable = descriptor.RemovableMedia || descriptor.BusType == BusTypeUsb;
    disk.vendor = descriptor_text(descriptorBuffer, descriptorLength, descriptor.VendorIdOffset);
    disk.model = descriptor_text(descriptorBuffer, descriptorLength, descriptor.ProductIdOffset);
    disk.serial = descriptor_text(descriptorBuffer, descriptorLength, descriptor.SerialNumberOffset);

    // Aligned for the layout structures read in place.
    std::vector<std::uint64_t> layoutBuffer(LayoutBufferSize / sizeof(std::uint64_t));
    if (!DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layoutBuffer.data(),
                         LayoutBufferSize, &returned, nullptr)) {
        if (is_logging_enabled()) {
            log_warning(log_text("Failed to get drive layout (", last_error_text(), "), skipping: ", pathText));
        }
        return false;
    }
    read_layout(*reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(layoutBuffer.data()),
                std::min(returned, LayoutBufferSize), disk);
    return true;
}

FileSystem file_system_from_name(const std::string& name)
{
    if (name == "NTFS") {
        return FileSystem::NTFS;
    }
    if (name == "FAT32") {
        return FileSystem::FAT32;
    }
    if (name == "exFAT") {
        return FileSystem::exFAT;
    }
    return FileSystem::Other;
}

std::vector<std::string> volume_path_names(const WideString& volumeName)
{
    std::vector<std::string> paths;
    std::vector<WCHAR> buffer(PathNamesChars);
    DWORD length = 0;
    if (!GetVolumePathNamesForVolumeNameW(volumeName.c_str(), buffer.data(), PathNamesChars, &length)) {
        if (is_logging_enabled()) {
            log_debug(
                log_text("Failed to get volume path names (", last_error_text(), ") for: ", utf16_to_utf8(volumeName)));
        }
        return paths;
    }
    for (const WCHAR* p = buffer.data(); p < buffer.data() + PathNamesChars && *p; p += std::wcslen(p) + 1) {
        paths.push_back(utf16_to_utf8(p));
    }
    return paths;
}

void attach_volume(const WideString& volumeName, std::vector<DiskInfo>& disks)
{
    std::vector<WCHAR> label(VolumeTextChars + 1);
    std::vector<WCHAR> fileSystem(VolumeTextChars + 1);
    if (!GetVolumeInformationW(volumeName.c_str(), label.data(), VolumeTextChars, nullptr, nullptr, nullptr,
                               fileSystem.data(), VolumeTextChars)) {
        label[0] = 0;
        fileSystem[0] = 0;
    }
    WideString openName = volumeName;
    if (!openName.empty() && openName.back() == L'\\') {
        openName.pop_back();
    }
    HandleGuard volume(CreateFileW(openName.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    const std::string nameText = utf16_to_utf8(volumeName);
    if (!volume.valid()) {
        if (is_logging_enabled()) {
            log_debug(log_text("Failed to open volume (", last_error_text(), "): ", nameText));
        }
        return;
    }
    std::vector<std::uint64_t> extentsBuffer(ExtentsBufferSize / sizeof(std::uint64_t));
    DWORD returned = 0;
    if (!DeviceIoControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, extentsBuffer.data(),
                         ExtentsBufferSize, &returned, nullptr)) {
        return;
    }
    const auto& extents = *reinterpret_cast<const VOLUME_DISK_EXTENTS*>(extentsBuffer.data());
    const DWORD extentCount = std::min<DWORD>(
        extents.NumberOfDiskExtents,
        static_cast<DWORD>((ExtentsBufferSize - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT)));
    for (DWORD i = 0; i < extentCount; ++i) {
        const DISK_EXTENT& extent = extents.Extents[i];
        for (DiskInfo& disk : disks) {
            if (disk.number != extent.DiskNumber) {
                continue;
            }
            for (PartitionInfo& partition : disk.partitions) {
                if (partition.offset != static_cast<std::uint64_t>(extent.StartingOffset.QuadPart)
                    || partition.size != static_cast<std::uint64_t>(extent.ExtentLength.QuadPart)) {
                    continue;
                }
                partition.volume = nameText;
                partition.label = utf16_to_utf8(label.data());
                partition.fileSystem = file_system_from_name(utf16_to_utf8(fileSystem.data()));
                for (std::string& path : volume_path_names(volumeName)) {
                    partition.mountPoints.push_back(std::move(path));
                }
            }
        }
    }
}

} // namespace

Expected<std::vector<DiskInfo>> enumerate_disks()
{
    log_debug("Enumerating disk devices");
    const HDEVINFO set
        = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return result_from_system_error(GetLastError(), "Failed to enumerate disk devices");
    }
    std::vector<DiskInfo> disks;
    std::vector<std::uint64_t> detailBuffer(DetailBufferSize / sizeof(std::uint64_t));
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, index, &interfaceData)) {
            break;
        }
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, DetailBufferSize, nullptr, nullptr)) {
            if (is_logging_enabled()) {
                log_warning(
                    log_text("Failed to get device interface details (", last_error_text(), "), skipping disk"));
            }
            continue;
        }
        DiskInfo disk;
        if (read_disk(detail->DevicePath, disk)) {
            disks.push_back(std::move(disk));
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    if (is_logging_enabled()) {
        log_debug(log_text("Found ", disks.size(), " disk(s)"));
    }

    std::vector<WCHAR> volumeName(MAX_PATH);
    const HANDLE search = FindFirstVolumeW(volumeName.data(), MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) {
        if (is_logging_enabled()) {
            log_warning(log_text("Failed to enumerate volumes (", last_error_text(),
                                 "), returning disk information without volume details"));
        }
        return disks;
    }
    do {
        attach_volume(volumeName.data(), disks);
    } while (FindNextVolumeW(search, volumeName.data(), MAX_PATH));
    FindVolumeClose(search);
    return disks;
}

Expected<DiskInfo> select_target_disk(const std::string& targetDisk)
{
    auto enumerated = enumerate_disks();
    if (auto* failure = std::get_if<Result>(&enumerated)) {
        return *failure;
    }
    std::vector<DiskInfo>& disks = std::get<std::vector<DiskInfo>>(enumerated);
    if (disks.empty()) {
        log_warning("No disks were found!");
        return Result { ResultCode::DiskNotFound, {}, {} };
    }
    std::vector<DiskInfo> candidates;
    for (DiskInfo& disk : disks) {
        if (disk.removable) {
            if (is_logging_enabled()) {
                log_debug(log_text("Filtering out removable disk: ", format_disk(disk)));
            }
            continue;
        }
        candidates.push_back(std::move(disk));
    }
    if (candidates.empty()) {
        log_warning("No valid target disks were found (all disks are removable)!");
        return Result { ResultCode::DiskNotFound, {}, {} };
    }
    if (is_logging_enabled()) {
        log_debug(log_text("Found ", candidates.size(), " valid target disk(s) after filtering"));
    }
    const DiskInfo* target = nullptr;
    if (targetDisk.empty()) {
        target = &candidates.front();
    } else {
        for (const DiskInfo& disk : candidates) {
            if (is_logging_enabled()) {
                log_info(log_text(format_disk(disk)));
            }
            if (disk.path == targetDisk) {
                target = &disk;
                break;
            }
        }
        if (!target) {
            if (is_logging_enabled()) {
                log_warning(log_text("Target disk '", targetDisk, "' couldn't be found among valid targets!"));
            }
            return Result { ResultCode::DiskNotFound, {}, {} };
        }
    }
    // A disk that another program of the suite has listed or works on is left to it.
    if (std::string holder; !Common::Trust::DriveClaims::Claim(target->path, &holder)) {
        const std::string refusal = Common::Trust::DriveClaims::InUseText(target->path, holder);
        log_warning(refusal);
        return Result { ResultCode::DiskInUse, {}, refusal };
    }
    if (is_logging_enabled()) {
        log_info(log_text("Restoring to ", format_disk(*target)));
    }
    return *target;
}

} // namespace tov::imaging
