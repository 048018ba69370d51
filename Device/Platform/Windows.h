#pragma once

#include "Device/Commands/AtaCommand.h"
#include "Device/Commands/NvmeCommand.h"
#include "Device/Commands/ScsiCommand.h"
#include "Device/Platform/LockedVolumes.h"

#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/StorageDevice.h"

#include "winapi/base/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The one place where the eraser talks to the Windows storage drivers. Every call is
// synchronous, takes no locks and returns its outcome as an ErrorCode (0 is success);
// Windows errors, storage-protocol status and bus types are translated here.
namespace Platform {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

// Device discovery and description.

// The \\.\PhysicalDriveN paths (N = 0..127) that open, in order.
std::vector<std::string> EnumeratePhysicalDrives();
// Fills the record of the drive at its DevicePath from the storage queries. Fails only
// when the drive does not open; a query that fails leaves defaults or earlier values.
ErrorCode GetDeviceDetails(StorageDevice& device);
// Identity texts, removability and transport from the device descriptor; the mapped
// error, record untouched, when the query fails.
ErrorCode GetStorageDescriptor(HANDLE handle, StorageDevice& device);
// USB transport from the disk's parent in the device tree, and an NVMe drive's
// manufacturer from its PCI parent. Fails only when the drive's number cannot be read.
ErrorCode DetectUsbParent(HANDLE handle, StorageDevice& device);
// Appends one VolumeExtent per volume extent that lies on the drive.
ErrorCode UpdatePartitionInformation(HANDLE handle, StorageDevice& device);
// The mount paths of a volume ("\\?\Volume{...}\"), replacing the list's contents.
ErrorCode GetVolumePathNames(const std::string& volumeName, std::vector<std::string>& paths);

// Handles and sector I/O.

// Opens a drive unbuffered and write-through; the handle is invalid on failure.
ErrorCode OpenDevice(const std::string& path, HANDLE& handle);
// Has Windows re-read the partition table, closes the handle and leaves it invalid.
ErrorCode CloseDevice(HANDLE& handle);
ErrorCode ResetDevice(HANDLE handle);
template <class Device>
ErrorCode ResetDevice(const std::shared_ptr<Device>& device)
{
    return device ? ResetDevice(device->GetHandle()) : ErrorCode::InvalidParameter;
}
// Offset, size and buffer address must be whole sectors (4096-byte aligned buffers).
// A transfer shorter than asked fails: 14 when it stopped at the end of the medium, else 9.
ErrorCode Read(HANDLE handle, std::uint64_t offset, void* buffer, std::uint32_t size);
ErrorCode Write(HANDLE handle, std::uint64_t offset, const void* buffer, std::uint32_t size);

// Commands. Each writes what the device returned back into the record.

// Registers come back as they are; the ATA device class judges them.
ErrorCode Passthrough(Ata::Command& command);
// The sense data decides, then the SCSI status.
ErrorCode Passthrough(Scsi::Command& command);
// Only the codes of Nvme::Command are carried; others give 6.
ErrorCode Passthrough(Nvme::Command& command);

// Volumes.

// Dismounts (and locks where it can) every volume of the drive, four attempts each.
// The still open volumes go to `locked`, which lets them go when released or dropped.
// Returns the first volume's failure, or 0.
ErrorCode DismountDevice(HANDLE handle, StorageDevice& device, LockedVolumes& locked);
template <class Device>
ErrorCode DismountDevice(const std::shared_ptr<Device>& device, LockedVolumes& locked)
{
    return device ? DismountDevice(device->GetHandle(), device->GetStorageDevice(), locked)
                  : ErrorCode::InvalidParameter;
}
ErrorCode SetVolumeMountPoint(const std::string& mountPoint, const std::string& volumeName);
ErrorCode DeleteVolumeMountPoint(const std::string& mountPoint);
// The first unused drive letter as "D:\", or empty when all 26 are used.
std::string GetFreeDriveLetter();

// Constants and maps.

// 30 hours: what an ATA SECURITY ERASE UNIT is given.
std::uint32_t GetMaxPassthroughTimeout();
// Unknown codes give 1 (Unknown) and a critical log line.
ErrorCode FromWindowsError(DWORD error);
ErrorCode FromStorageProtocolStatus(DWORD status);
Common::DataStructs::Transport StorageBusTypeToTransport(DWORD busType);

} // namespace Platform
