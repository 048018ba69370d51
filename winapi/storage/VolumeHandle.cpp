/*
 * Serves reads, writes, flushes and control codes on an open volume by mapping them to the disk
 * extents beneath it. Read and Write share Transfer, which turns a volume offset into a disk
 * offset and calls the drive's backend under that drive's command lock. A lock or dismount is
 * recorded in the shared Volume as a pointer to the handle that made it, guarded by the machine's
 * state lock. Release clears those pointers, so it has to run before the handle goes away.
 */
#include "winapi/storage/VolumeHandle.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/storage/DiskHandle.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/ErrorMap.h"
#include "winapi/storage/IoctlCodec.h"
#include "winapi/storage/WinIoCtl.h"

namespace winapi::storage {

VolumeHandle::VolumeHandle(std::shared_ptr<StorageMachine> machine, std::shared_ptr<Volume> volume, DWORD access)
    : m_machine(std::move(machine))
    , m_volume(std::move(volume))
    , m_access(access)
{
}

VolumeHandle::~VolumeHandle()
{
    // Covers a handle that is dropped without Close. After a Close this second call does nothing,
    // because m_released is already set.
    Release();
}

BOOL VolumeHandle::Close()
{
    Release();
    return TRUE;
}

BOOL VolumeHandle::Flush()
{
    // Flushing needs write access, and GENERIC_ALL alone is enough. A read-only handle is refused
    // even when there is nothing to flush.
    if (!(m_access & (GENERIC_WRITE | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    QStringList mountPoints;
    {
        // The list is copied under the state lock, so the loop below calls DiskPart without
        // holding it.
        std::lock_guard<std::mutex> guard(m_machine->StateLock());
        mountPoints = m_volume->mountPoints;
    }
    // Only a volume a diskpart script lettered holds files not yet in its file system.
    for (const QString& mountPoint : mountPoints) {
        // A drive letter mount point has three characters, as in X:\, with the letter first.
        // Longer mount points, such as folders, are skipped.
        if (mountPoint.size() != 3 || !DiskPart::HoldsLetter(mountPoint[0]))
            continue;
        // The first failure ends the loop, so letters later in the list stay unflushed.
        if (const DWORD error = DiskPart::FlushLetter(mountPoint[0]); error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
    }
    return TRUE;
}

void VolumeHandle::Release()
{
    if (m_released)
        return;
    m_released = true;
    bool remounted = false;
    {
        std::lock_guard<std::mutex> guard(m_machine->StateLock());
        // Only this handle's own claims are cleared. A lock or dismount held by another handle on
        // the same volume survives this close.
        if (m_volume->lockOwner == this)
            m_volume->lockOwner = nullptr;
        // If another handle dismounted the volume later, it has taken over dismountOwner. Closing
        // this one then logs no remount, and the event comes when the later handle is released.
        if (m_volume->dismountOwner == this) {
            m_volume->dismountOwner = nullptr;
            remounted = true;
        }
    }
    if (remounted)
        m_machine->AppendEvent(QStringLiteral("remount %1").arg(QString::fromStdString(m_volume->Name())));
}

BOOL VolumeHandle::Transfer(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped, bool write)
{
    // GENERIC_ALL stands in for either right. Otherwise the handle needs the one that matches the
    // direction of the transfer.
    if (!(m_access & (write ? GENERIC_WRITE : GENERIC_READ)) && !(m_access & GENERIC_ALL))
        return Fail(ERROR_ACCESS_DENIED);
    // A volume spread over several disks has no single byte space here.
    if (m_volume->extents.size() != 1)
        return Fail(ERROR_INVALID_FUNCTION);
    const VolumeExtent& extent = m_volume->extents.front();
    const std::shared_ptr<Drive> drive = m_machine->FindDrive(extent.diskNumber);
    if (!drive || !drive->Present())
        return Fail(ERROR_DEVICE_NOT_CONNECTED);
    // An OVERLAPPED gives the offset in two halves: OffsetHigh 1 and Offset 0x200 make
    // 0x100000200. Without one, the transfer starts at the file pointer.
    const std::uint64_t offset
        = overlapped ? (std::uint64_t(overlapped->OffsetHigh) << 32 | overlapped->Offset) : m_position.load();
    const std::uint32_t sector = drive->backend->LogicalSectorSize();
    // Offset and length must both be whole sectors. With 512-byte sectors, offset 512 and length
    // 1024 pass, while length 100 fails.
    if (offset % sector || length % sector)
        return Fail(ERROR_INVALID_PARAMETER);
    // Testing the offset first keeps the subtraction from wrapping below zero. In an extent of
    // 4096 bytes, offset 3584 leaves 512, so a length of 1024 is refused.
    if (offset > extent.length || length > extent.length - offset)
        return Fail(ERROR_SECTOR_NOT_FOUND);
    if (write && m_machine->IsWriteProtected(*m_volume))
        return Fail(ERROR_ACCESS_DENIED);
    emu::IoResult result;
    {
        std::lock_guard<std::mutex> guard(drive->commandLock);
        result = write
            ? drive->backend->Write(extent.offset + offset, { static_cast<const std::uint8_t*>(buffer), length })
            : drive->backend->Read(extent.offset + offset, { static_cast<std::uint8_t*>(buffer), length });
    }
    *transferred = static_cast<DWORD>(result.transferred);
    // The count and the file pointer are set before the status is checked, so a transfer that
    // fails midway still reports and skips the bytes that moved. A transfer with an OVERLAPPED
    // moves the pointer too.
    m_position = offset + result.transferred;
    if (result.status != emu::IoStatus::Ok)
        return Fail(FromIoStatus(result.status));
    return TRUE;
}

BOOL VolumeHandle::Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped)
{
    return Transfer(buffer, length, transferred, overlapped, false);
}

BOOL VolumeHandle::Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped)
{
    // The cast only lets both directions share one signature. With write set, Transfer turns the
    // pointer back into a const one.
    return Transfer(const_cast<void*>(buffer), length, transferred, overlapped, true);
}

BOOL VolumeHandle::Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    // The volume must have at least one extent here. The drive may be missing, which is checked
    // only in the cases that use it.
    const std::shared_ptr<Drive> firstDrive = m_machine->FindDrive(m_volume->extents.front().diskNumber);
    const QString name = QString::fromStdString(m_volume->Name());
    std::size_t written = 0;
    switch (code) {
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
        std::vector<Codec::DiskExtent> extents;
        for (const VolumeExtent& e : m_volume->extents)
            extents.push_back({ static_cast<std::uint32_t>(e.diskNumber), e.offset, e.length });
        // The written count is handed back before the status is examined, so the caller gets it on
        // failure as well.
        const Codec::Status status
            = Codec::EncodeVolumeDiskExtents({ static_cast<std::uint8_t*>(out), outLength }, extents, written);
        *returned = static_cast<DWORD>(written);
        if (status == Codec::Status::BufferTooSmall)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        if (status == Codec::Status::MoreData)
            return Fail(ERROR_MORE_DATA);
        return TRUE;
    }
    case FSCTL_LOCK_VOLUME: {
        std::lock_guard<std::mutex> guard(m_machine->StateLock());
        // Open files or another lock holder keep the volume from being locked.
        if (m_volume->inUse || (m_volume->lockOwner && m_volume->lockOwner != this))
            return Fail(ERROR_ACCESS_DENIED);
        m_volume->lockOwner = this;
        return TRUE;
    }
    case FSCTL_UNLOCK_VOLUME: {
        std::lock_guard<std::mutex> guard(m_machine->StateLock());
        if (m_volume->lockOwner != this)
            return Fail(ERROR_NOT_LOCKED);
        m_volume->lockOwner = nullptr;
        return TRUE;
    }
    case FSCTL_DISMOUNT_VOLUME: {
        {
            std::lock_guard<std::mutex> guard(m_machine->StateLock());
            // No lock is required first, and the latest handle to dismount becomes the owner.
            m_volume->dismountOwner = this;
        }
        m_machine->AppendEvent(QStringLiteral("dismount %1").arg(name));
        return TRUE;
    }
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
        // A volume spread over several extents has no single disk and partition number to report.
        if (m_volume->extents.size() != 1)
            return Fail(ERROR_INVALID_FUNCTION);
        const VolumeExtent& e = m_volume->extents.front();
        const Codec::Status status = Codec::EncodeStorageDeviceNumber(
            { static_cast<std::uint8_t*>(out), outLength }, FILE_DEVICE_DISK, static_cast<std::uint32_t>(e.diskNumber),
            static_cast<std::uint32_t>(e.partitionNumber), written);
        *returned = static_cast<DWORD>(written);
        return status == Codec::Status::Ok ? TRUE : Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    case IOCTL_DISK_UPDATE_PROPERTIES:
        return TRUE;
    case IOCTL_STORAGE_QUERY_PROPERTY:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
        // These queries describe a drive, not the volume. For a volume with several extents the
        // drive of the first one answers.
        if (!firstDrive || !firstDrive->Present())
            return Fail(ERROR_NO_SUCH_DEVICE);
        return code == IOCTL_STORAGE_QUERY_PROPERTY
            ? DiskHandle::QueryProperty(*firstDrive, in, inLength, out, outLength, returned)
            : DiskHandle::GetGeometry(*firstDrive, out, outLength, returned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

} // namespace winapi::storage

#endif
