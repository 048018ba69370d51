/*
 * Carries out reads, writes and device control codes on an open raw disk handle where _WIN32 is
 * not defined. The constructor reduces the requested access to two bits, and Read, Write and
 * Control test these before anything else. Transfers go to the drive's backend by offset; control
 * codes are dispatched to helpers that decode the caller's buffer, run a command or collect drive
 * data, and encode the reply. Commands run under the drive's commandLock, while plain transfers
 * skip it when the backend takes concurrent ones. Failures leave through Fail with a Win32 error
 * code.
 */
#include "winapi/storage/DiskHandle.h"

#include "winapi/storage/DriveLayout.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/storage/ErrorMap.h"
#include "winapi/storage/IoctlCodec.h"
#include "winapi/storage/LittleEndian.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <cstring>

namespace winapi::storage {

namespace {

// These two values equal the access bits inside a control code, which lets Control compare them
// with m_access directly.
constexpr DWORD kFileReadAccess = 1;
constexpr DWORD kFileWriteAccess = 2;
constexpr std::uint8_t kNvmeGetLogPage = 0x02;
constexpr std::uint8_t kNvmeIdentify = 0x06;
constexpr std::uint8_t kNvmeGetFeatures = 0x0A;
constexpr std::uint32_t kNvmeAllNamespaces = 0xFFFFFFFF;

// The span borrows the caller's buffer without copying it, so it must not be used after the call,
// and length must not exceed the memory behind the pointer.
std::span<const std::uint8_t> InBytes(const void* in, DWORD length)
{
    return { static_cast<const std::uint8_t*>(in), length };
}

std::span<std::uint8_t> OutBytes(void* out, DWORD length)
{
    return { static_cast<std::uint8_t*>(out), length };
}

// Turns the codec's verdict into a Win32 error. MoreData is an error as well, although part of the
// answer may already be in the buffer.
DWORD FromCodec(Codec::Status status)
{
    switch (status) {
    case Codec::Status::Ok:
        return ERROR_SUCCESS;
    case Codec::Status::InvalidParameter:
        return ERROR_INVALID_PARAMETER;
    case Codec::Status::BufferTooSmall:
        return ERROR_INSUFFICIENT_BUFFER;
    case Codec::Status::MoreData:
        return ERROR_MORE_DATA;
    }
    return ERROR_GEN_FAILURE;
}

// `written` by reference: the encoder that fills it is another argument of the same call.
BOOL Answer(Codec::Status status, const std::size_t& written, DWORD* returned)
{
    *returned = static_cast<DWORD>(written);
    // The byte count has been stored by now, so a caller that gets ERROR_MORE_DATA can still see
    // how much was written.
    if (status != Codec::Status::Ok)
        return Fail(FromCodec(status));
    return TRUE;
}

// Counts generic rights alone. GENERIC_READ with GENERIC_WRITE gives 3, as does GENERIC_ALL, and 0
// gives 0. A handle with 0 can neither read nor write but can still send control codes that
// require no access, such as the property query.
DWORD GrantedAccess(DWORD desired)
{
    DWORD granted = 0;
    if (desired & (GENERIC_READ | GENERIC_ALL))
        granted |= kFileReadAccess;
    if (desired & (GENERIC_WRITE | GENERIC_ALL))
        granted |= kFileWriteAccess;
    return granted;
}

// The NVMe admin command that a protocol-specific storage query stands for.
emu::NvmeCommand NvmeCommandForQuery(const Codec::ProtocolSpecificData& query)
{
    emu::NvmeCommand command;
    switch (query.dataType) {
    case NVMeDataTypeIdentify:
        command.dw[0] = kNvmeIdentify;
        command.dw[1] = query.requestSubValue;
        // Identify: the low byte of dword 10 selects the structure and its upper half names a
        // controller. Both values are masked before the shift, so an oversized field cannot spill
        // into its neighbour.
        command.dw[10] = (query.requestValue & 0xFF) | (query.requestSubValue3 & 0xFFFF) << 16;
        command.dw[11] = (query.requestSubValue2 & 0xFFFF) | (query.requestSubValue4 & 0xFF) << 24;
        break;
    case NVMeDataTypeLogPage: {
        // NVMe counts log page dwords from zero: 512 bytes are 128 dwords and are sent as 127.
        // Lengths under 4 bytes give 0, since subtracting 1 would wrap round to a huge count.
        const std::uint32_t dwords = query.dataLength / 4 ? query.dataLength / 4 - 1 : 0;
        command.dw[0] = kNvmeGetLogPage;
        command.dw[1] = kNvmeAllNamespaces;
        // The count is split over two dwords, its low 16 bits here and the rest in dword 11. Log
        // page 2 with 512 bytes gives 0x007F0002. Bit 15 asks the controller to retain the
        // asynchronous event.
        command.dw[10] = (query.requestValue & 0xFF) | (query.requestSubValue4 & 1) << 15 | (dwords & 0xFFFF) << 16;
        command.dw[11] = (dwords >> 16) | (query.requestSubValue3 & 0xFFFF) << 16;
        // Dwords 12 and 13 are the lower and upper half of the offset into the log page.
        command.dw[12] = query.requestSubValue;
        command.dw[13] = query.requestSubValue2;
        break;
    }
    default:
        // Stands for Get Features alone, because ProtocolSpecificQuery lets no data types through
        // except identify, log page and feature.
        command.dw[0] = kNvmeGetFeatures;
        command.dw[10] = query.requestValue;
        command.dw[11] = query.requestSubValue;
        command.dw[12] = query.requestSubValue2;
        command.dw[13] = query.requestSubValue3;
        command.dw[14] = query.requestSubValue4;
        break;
    }
    return command;
}

// Answers a property query by sending a real admin command to the drive. The request is decoded
// into query, translated by NvmeCommandForQuery, run under the lock, and its data is put behind a
// descriptor in the caller's buffer.
BOOL ProtocolSpecificQuery(Drive& drive, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    if (!drive.nvme)
        return Fail(ERROR_NOT_SUPPORTED);
    Codec::ProtocolSpecificData query;
    const Codec::Status status = Codec::DecodeProtocolSpecificQuery(InBytes(in, inLength), outLength, query);
    if (status != Codec::Status::Ok)
        return Fail(FromCodec(status));
    if (query.protocolType != ProtocolTypeNvme || query.dataType < NVMeDataTypeIdentify
        || query.dataType > NVMeDataTypeFeature)
        return Fail(ERROR_NOT_SUPPORTED);
    // Zeroed, so bytes that the backend does not fill reach the caller as zeros and not as
    // leftovers.
    std::vector<std::uint8_t> data(query.dataLength, 0);
    const emu::NvmeCommand command = NvmeCommandForQuery(query);
    emu::NvmeReply reply;
    {
        std::lock_guard<std::mutex> guard(drive.commandLock);
        reply = drive.backend->ExecuteNvme(command, true,
                                           data.empty() ? emu::DataDirection::None : emu::DataDirection::In, data, 0);
    }
    // A drive that vanishes during the command gives the same error as one that Control already
    // finds absent for a property query.
    if (reply.transport != emu::Transport::Delivered)
        return Fail(reply.transport == emu::Transport::NotPresent ? ERROR_NO_SUCH_DEVICE
                                                                  : FromTransport(reply.transport));
    // The status value is dropped here, and the caller learns just that the command failed.
    // ProtocolCommand is the route that hands the status on.
    if (reply.status != 0)
        return Fail(ERROR_IO_DEVICE);
    // A transferred count of 0 is read as not reported, and the whole buffer is kept. For a
    // 4096-byte request, 512 trims the data to 512, 0 keeps 4096, and a larger count cannot make
    // it grow.
    data.resize(std::min<std::size_t>(data.size(), reply.transferred ? reply.transferred : data.size()));
    std::size_t written = 0;
    const Codec::Status encoded
        = Codec::EncodeProtocolDataDescriptor(OutBytes(out, outLength), query, data, reply.dw0, written);
    return Answer(encoded, written, returned);
}

} // namespace

// The handle shares ownership of the machine and the drive, so both live at least as long as it
// does.
DiskHandle::DiskHandle(std::shared_ptr<StorageMachine> machine, std::shared_ptr<Drive> drive, DWORD access)
    : m_machine(std::move(machine))
    , m_drive(std::move(drive))
    , m_access(GrantedAccess(access))
{
}

// Raw disk transfers must start on a sector boundary and cover whole sectors. With 512-byte
// sectors, offset 1024 with length 4096 passes and length 100 is refused. A length of 0 passes.
// The end of the disk is not tested here; the backend's status decides that.
DWORD DiskHandle::CheckTransfer(std::uint64_t offset, DWORD length) const
{
    if (!m_drive->Present())
        return ERROR_DEVICE_NOT_CONNECTED;
    const std::uint32_t sector = m_drive->backend->LogicalSectorSize();
    if (offset % sector != 0 || length % sector != 0)
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

BOOL DiskHandle::Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped)
{
    if (!(m_access & kFileReadAccess))
        return Fail(ERROR_ACCESS_DENIED);
    // An OVERLAPPED carries the offset in two 32-bit halves: OffsetHigh 1 and Offset 0x200 mean
    // 0x100000200. The widening has to come before the shift, or the high half would be lost.
    // Without an OVERLAPPED the handle's own position is used.
    const std::uint64_t offset
        = overlapped ? (std::uint64_t(overlapped->OffsetHigh) << 32 | overlapped->Offset) : m_position.load();
    if (const DWORD error = CheckTransfer(offset, length))
        return Fail(error);
    emu::IoResult result;
    {
        // The guard starts unlocked and takes the mutex just for backends that need transfers one
        // at a time; its destructor releases it if it was taken.
        std::unique_lock<std::mutex> guard(m_drive->commandLock, std::defer_lock);
        if (!m_drive->backend->TakesConcurrentTransfers())
            guard.lock();
        result = m_drive->backend->Read(offset, { static_cast<std::uint8_t*>(buffer), length });
    }
    *transferred = static_cast<DWORD>(result.transferred);
    // The position moves by what was really transferred, also after a failure and also when the
    // offset came from an OVERLAPPED. The next call without one continues from here.
    m_position = offset + result.transferred;
    if (result.status != emu::IoStatus::Ok)
        return Fail(FromIoStatus(result.status));
    return TRUE;
}

// Follows the same path as Read, with one more test between the checks and the transfer. A range
// that touches a single protected volume is refused as a whole, before a byte reaches the backend.
BOOL DiskHandle::Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped)
{
    if (!(m_access & kFileWriteAccess))
        return Fail(ERROR_ACCESS_DENIED);
    const std::uint64_t offset
        = overlapped ? (std::uint64_t(overlapped->OffsetHigh) << 32 | overlapped->Offset) : m_position.load();
    if (const DWORD error = CheckTransfer(offset, length))
        return Fail(error);
    // Windows keeps raw writes out of a mounted file system until it is locked or dismounted.
    for (const auto& volume : m_machine->VolumesOverlapping(m_drive->Number(), offset, length))
        if (m_machine->IsWriteProtected(*volume))
            return Fail(ERROR_ACCESS_DENIED);
    emu::IoResult result;
    {
        std::unique_lock<std::mutex> guard(m_drive->commandLock, std::defer_lock);
        if (!m_drive->backend->TakesConcurrentTransfers())
            guard.lock();
        result = m_drive->backend->Write(offset, { static_cast<const std::uint8_t*>(buffer), length });
    }
    *transferred = static_cast<DWORD>(result.transferred);
    // As in Read, the count and the position are set before the status is tested, so a partly
    // failed write reports how far it came.
    m_position = offset + result.transferred;
    if (result.status != emu::IoStatus::Ok)
        return Fail(FromIoStatus(result.status));
    return TRUE;
}

BOOL DiskHandle::Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    // Bits 14 and 15 of a control code hold the access it needs. IOCTL_SCSI_PASS_THROUGH_DIRECT,
    // 0x4D014, gives 3, so the handle must have been opened for both reading and writing.
    const DWORD required = (code >> 14) & 3;
    if ((required & m_access) != required)
        return Fail(ERROR_ACCESS_DENIED);
    // The error for an absent drive depends on the request: the property and geometry queries
    // report ERROR_NO_SUCH_DEVICE, the other codes ERROR_DEVICE_NOT_CONNECTED.
    if (!m_drive->Present())
        return Fail(code == IOCTL_STORAGE_QUERY_PROPERTY || code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX
                        ? ERROR_NO_SUCH_DEVICE
                        : ERROR_DEVICE_NOT_CONNECTED);
    std::size_t written = 0;
    switch (code) {
    case IOCTL_STORAGE_QUERY_PROPERTY:
        return QueryProperty(*m_drive, in, inLength, out, outLength, returned);
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
        return GetGeometry(*m_drive, out, outLength, returned);
    case IOCTL_SCSI_GET_ADDRESS:
        return Answer(Codec::EncodeScsiAddress(OutBytes(out, outLength), m_drive->scsiPort, m_drive->scsiPath,
                                               m_drive->scsiTarget, m_drive->scsiLun, written),
                      written, returned);
    // The 0 is the partition number, which stands for the whole disk.
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        return Answer(Codec::EncodeStorageDeviceNumber(OutBytes(out, outLength), FILE_DEVICE_DISK,
                                                       static_cast<std::uint32_t>(m_drive->Number()), 0, written),
                      written, returned);
    // Write does not reread the table itself, so a caller that has changed the partition table
    // through this handle sends this code afterwards.
    case IOCTL_DISK_UPDATE_PROPERTIES:
        m_machine->RereadPartitionTable(*m_drive);
        return TRUE;
    // A drive whose entry has no "medium" value counts as loaded.
    case IOCTL_STORAGE_CHECK_VERIFY2:
        // A reader without its card: "medium": false in drives.json.
        return m_drive->spec.raw.value(QLatin1String("medium")).toBool(true) ? TRUE : Fail(ERROR_NOT_READY);
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        return GetDriveLayout(out, outLength, returned);
    case IOCTL_STORAGE_RESET_DEVICE: {
        // The reset waits for a running command and keeps new ones out until it is done.
        std::lock_guard<std::mutex> guard(m_drive->commandLock);
        return m_drive->backend->Reset() ? TRUE : Fail(ERROR_INVALID_FUNCTION);
    }
    case IOCTL_ATA_PASS_THROUGH_DIRECT:
        return AtaPassThrough(in, inLength, out, outLength, returned);
    case IOCTL_SCSI_PASS_THROUGH_DIRECT:
        return ScsiPassThrough(false, in, inLength, out, outLength, returned);
    case IOCTL_SCSI_PASS_THROUGH_DIRECT_EX:
        return ScsiPassThrough(true, in, inLength, out, outLength, returned);
    case IOCTL_STORAGE_PROTOCOL_COMMAND:
        return ProtocolCommand(in, inLength, out, outLength, returned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Works on the drive it is given and not on m_drive. The property must be known before the query
// type is looked at, so an existence query for an unknown property fails with ERROR_NOT_SUPPORTED.
BOOL DiskHandle::QueryProperty(Drive& drive, const void* in, DWORD inLength, void* out, DWORD outLength,
                               DWORD* returned)
{
    Codec::PropertyQuery query;
    if (Codec::DecodePropertyQuery(InBytes(in, inLength), query) != Codec::Status::Ok)
        return Fail(ERROR_INVALID_PARAMETER);
    // The two protocol-specific properties exist for NVMe drives alone; on others they are refused
    // like an unknown id.
    const bool known = query.propertyId == StorageDeviceProperty || query.propertyId == StorageAdapterProperty
        || query.propertyId == StorageAccessAlignmentProperty
        || (drive.nvme
            && (query.propertyId == StorageAdapterProtocolSpecificProperty
                || query.propertyId == StorageDeviceProtocolSpecificProperty));
    if (!known)
        return Fail(ERROR_NOT_SUPPORTED);
    // Success is the whole answer to an existence query; no descriptor is written.
    if (query.queryType == PropertyExistsQuery)
        return TRUE;
    if (query.queryType != PropertyStandardQuery)
        return Fail(ERROR_INVALID_PARAMETER);
    std::size_t written = 0;
    const auto output = OutBytes(out, outLength);
    switch (query.propertyId) {
    case StorageDeviceProperty: {
        Codec::DeviceDescriptor descriptor;
        descriptor.removableMedia = drive.removable;
        descriptor.commandQueueing = !drive.removable;
        descriptor.vendorId = drive.vendorId;
        descriptor.productId = drive.productId;
        descriptor.productRevision = drive.productRevision;
        descriptor.serialNumber = drive.serialNumber;
        descriptor.busType = drive.busType;
        return Answer(Codec::EncodeDeviceDescriptor(output, descriptor, written), written, returned);
    }
    case StorageAdapterProperty: {
        Codec::AdapterDescriptor adapter;
        adapter.maximumTransferLength = drive.maxTransferBytes;
        // One page more than the length needs, because a buffer that starts inside a page touches
        // an extra one: 128 KiB are 32 pages of 4096 bytes, reported as 33.
        adapter.maximumPhysicalPages = drive.maxTransferBytes / 4096 + 1;
        // A mask of 3 asks for buffers aligned to 4 bytes.
        adapter.alignmentMask = 3;
        adapter.commandQueueing = !drive.removable;
        adapter.busType = static_cast<std::uint8_t>(drive.busType);
        // Must agree with ScsiPassThrough, which accepts the extended request on the same
        // extendedSrb flag. Callers can choose the request form by this field.
        adapter.srbType = drive.extendedSrb ? SRB_TYPE_STORAGE_REQUEST_BLOCK : SRB_TYPE_SCSI_REQUEST_BLOCK;
        adapter.addressType = STORAGE_ADDRESS_TYPE_BTL8;
        return Answer(Codec::EncodeAdapterDescriptor(output, adapter, written), written, returned);
    }
    case StorageAccessAlignmentProperty:
        return Answer(Codec::EncodeAccessAlignmentDescriptor(output, drive.backend->LogicalSectorSize(),
                                                             drive.backend->PhysicalSectorSize(), 0, written),
                      written, returned);
    default:
        // Reached by the two NVMe properties alone. The input is passed on undecoded, since the
        // protocol-specific part behind the query header is still to be read.
        return ProtocolSpecificQuery(drive, in, inLength, out, outLength, returned);
    }
}

BOOL DiskHandle::GetDriveLayout(void* out, DWORD outLength, DWORD* returned)
{
    if (!m_drive->spec.raw.value(QLatin1String("medium")).toBool(true))
        return Fail(ERROR_NOT_READY);
    // Decode fetches sectors through this function, which takes the lock for one read at a time.
    // The caller must therefore not hold commandLock, as std::mutex cannot be locked twice by one
    // thread.
    const DriveLayout::Reader read = [this](std::uint64_t offset, std::span<std::uint8_t> buffer) {
        std::unique_lock<std::mutex> guard(m_drive->commandLock, std::defer_lock);
        if (!m_drive->backend->TakesConcurrentTransfers())
            guard.lock();
        return m_drive->backend->Read(offset, buffer).status == emu::IoStatus::Ok;
    };
    DriveLayout layout;
    if (!DriveLayout::Decode(read, m_drive->backend->LogicalSectorSize(), m_drive->backend->CapacityBytes(), layout))
        return Fail(ERROR_IO_DEVICE);
    std::size_t written = 0;
    // The layout grows with the number of partitions, so a caller with too small a buffer gets
    // ERROR_INSUFFICIENT_BUFFER and can repeat the call with a larger one.
    if (!layout.Encode(OutBytes(out, outLength), written))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(written);
    return TRUE;
}

// Capacity and sector size are asked from the backend on each call and not taken from the drive's
// description.
BOOL DiskHandle::GetGeometry(Drive& drive, void* out, DWORD outLength, DWORD* returned)
{
    Codec::DiskGeometry geometry;
    geometry.diskSize = drive.backend->CapacityBytes();
    geometry.bytesPerSector = drive.backend->LogicalSectorSize();
    geometry.removable = drive.removable;
    std::size_t written = 0;
    return Answer(Codec::EncodeDiskGeometryEx(OutBytes(out, outLength), geometry, written), written, returned);
}

// Rebuilds the ATA task file from the two register arrays of the request, runs it and spreads the
// resulting registers over the same arrays. Index 0 is feature on the way in and error on the way
// out; index 6 is command, then status. Count is at 1, the LBA bytes at 2 to 4 and device at 5.
BOOL DiskHandle::AtaPassThrough(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    Codec::AtaPassThroughRequest request;
    const Codec::Status status = Codec::DecodeAtaPassThroughDirect(InBytes(in, inLength), outLength, request);
    if (status != Codec::Status::Ok)
        return Fail(FromCodec(status));
    const bool is48Bit = request.ataFlags & ATA_FLAGS_48BIT_COMMAND;
    const auto& cur = request.current;
    const auto& prev = request.previous;
    emu::AtaTaskFile taskFile;
    taskFile.command = cur[6];
    taskFile.device = cur[5];
    // The previous registers are the high bytes of a 48-bit command. In a 28-bit command they are
    // ignored, whatever the caller left in them.
    taskFile.feature = static_cast<std::uint16_t>(cur[0] | (is48Bit ? prev[0] << 8 : 0));
    taskFile.count = static_cast<std::uint16_t>(cur[1] | (is48Bit ? prev[1] << 8 : 0));
    taskFile.lba = std::uint64_t(cur[2]) | std::uint64_t(cur[3]) << 8 | std::uint64_t(cur[4]) << 16;
    // Where the LBA's upper bits come from depends on the command size. With current bytes 56 34
    // 12 and device E1, a 28-bit command takes the low nibble of device and addresses 0x1123456. A
    // 48-bit command ignores that nibble and takes three more bytes from the previous registers.
    if (is48Bit)
        taskFile.lba |= std::uint64_t(prev[2]) << 24 | std::uint64_t(prev[3]) << 32 | std::uint64_t(prev[4]) << 40;
    else
        taskFile.lba |= std::uint64_t(cur[5] & 0x0F) << 24;
    // Data moves just when there is both a length and a direction flag. If both flags are set,
    // reading from the device wins.
    emu::DataDirection direction = emu::DataDirection::None;
    if (request.dataLength && (request.ataFlags & ATA_FLAGS_DATA_IN))
        direction = emu::DataDirection::In;
    else if (request.dataLength && (request.ataFlags & ATA_FLAGS_DATA_OUT))
        direction = emu::DataDirection::Out;
    std::span<std::uint8_t> data;
    if (direction != emu::DataDirection::None)
        data = { request.data, request.dataLength };
    emu::AtaReply reply;
    {
        std::lock_guard<std::mutex> guard(m_drive->commandLock);
        reply = m_drive->backend->ExecuteAta(taskFile, is48Bit, request.ataFlags & ATA_FLAGS_USE_DMA, direction, data,
                                             request.timeoutSeconds);
    }
    // The call fails when the command could not be delivered. A command that the drive itself
    // ended with an error still returns TRUE, and the caller has to look at the returned status
    // and error registers.
    if (reply.transport != emu::Transport::Delivered)
        return Fail(FromTransport(reply.transport));
    const emu::AtaRegisters& r = reply.registers;
    // The casts keep the low byte of each shifted value: an LBA of 0x0102030405 gives 05 04 03
    // here, and 02 01 00 in the previous registers.
    const Codec::TaskFile current { r.error,
                                    static_cast<std::uint8_t>(r.count),
                                    static_cast<std::uint8_t>(r.lba),
                                    static_cast<std::uint8_t>(r.lba >> 8),
                                    static_cast<std::uint8_t>(r.lba >> 16),
                                    r.device,
                                    r.status,
                                    0 };
    // Stays all zero for a 28-bit command, which has no high-order registers.
    Codec::TaskFile previous {};
    if (is48Bit)
        previous = { 0,
                     static_cast<std::uint8_t>(r.count >> 8),
                     static_cast<std::uint8_t>(r.lba >> 24),
                     static_cast<std::uint8_t>(r.lba >> 32),
                     static_cast<std::uint8_t>(r.lba >> 40),
                     r.device,
                     r.status,
                     0 };
    *returned = static_cast<DWORD>(
        Codec::EncodeAtaPassThroughDirectReply(InBytes(in, inLength), OutBytes(out, outLength), previous, current));
    return TRUE;
}

// Handles both request forms. The two decoders fill the same request type, so everything between
// decoding and encoding is common to them.
BOOL DiskHandle::ScsiPassThrough(bool extended, const void* in, DWORD inLength, void* out, DWORD outLength,
                                 DWORD* returned)
{
    // Only adapters that take storage request blocks carry the extended request.
    if (extended && !m_drive->extendedSrb)
        return Fail(ERROR_INVALID_FUNCTION);
    Codec::ScsiPassThroughRequest request;
    const Codec::Status status = extended
        ? Codec::DecodeScsiPassThroughDirectEx(InBytes(in, inLength), outLength, request)
        : Codec::DecodeScsiPassThroughDirect(InBytes(in, inLength), outLength, request);
    if (status != Codec::Status::Ok)
        return Fail(FromCodec(status));
    std::span<std::uint8_t> data;
    emu::DataDirection direction = emu::DataDirection::None;
    switch (request.direction) {
    case Codec::ScsiDirection::In:
        // A direction with a length of 0 becomes a command without data, and the span is cleared
        // after the switch, so no pointer goes along with it.
        direction = request.dataInLength ? emu::DataDirection::In : emu::DataDirection::None;
        data = { request.dataIn, request.dataInLength };
        break;
    case Codec::ScsiDirection::Out:
        direction = request.dataOutLength ? emu::DataDirection::Out : emu::DataDirection::None;
        // The backend takes one writable span for both directions, hence the cast. With direction
        // Out it must do no more than read from it.
        data = { const_cast<std::uint8_t*>(request.dataOut), request.dataOutLength };
        break;
    case Codec::ScsiDirection::Unspecified:
        break;
    case Codec::ScsiDirection::Bidirectional:
        return Fail(ERROR_NOT_SUPPORTED);
    }
    if (direction == emu::DataDirection::None)
        data = {};
    emu::ScsiReply scsi;
    {
        std::lock_guard<std::mutex> guard(m_drive->commandLock);
        scsi = m_drive->backend->ExecuteScsi(request.cdb, direction, data, request.timeoutSeconds);
    }
    // As with ATA, only failed delivery fails the call. A SCSI status such as CHECK CONDITION
    // returns TRUE and travels in the reply together with its sense data.
    if (scsi.transport != emu::Transport::Delivered)
        return Fail(FromTransport(scsi.transport));
    Codec::ScsiPassThroughReply reply;
    reply.scsiStatus = scsi.status;
    reply.sense = scsi.sense;
    // The backend reports one count; the direction decides which field gets it. A command without
    // data sets neither.
    if (direction == emu::DataDirection::In)
        reply.dataInTransferred = static_cast<std::uint32_t>(scsi.transferred);
    else if (direction == emu::DataDirection::Out)
        reply.dataOutTransferred = static_cast<std::uint32_t>(scsi.transferred);
    *returned = static_cast<DWORD>(
        Codec::EncodeScsiPassThroughReply(InBytes(in, inLength), OutBytes(out, outLength), request, reply));
    return TRUE;
}

// Sends a caller-built NVMe command. Most outcomes return TRUE and are described inside the reply,
// so the caller must read returnStatus and errorCode. A completion status of 2, for example, gives
// the error status and an errorCode of 4.
BOOL DiskHandle::ProtocolCommand(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    Codec::ProtocolCommandRequest request;
    const Codec::Status status = Codec::DecodeStorageProtocolCommand(InBytes(in, inLength), outLength, request);
    if (status != Codec::Status::Ok)
        return Fail(FromCodec(status));
    if (request.protocolType != ProtocolTypeNvme || !m_drive->nvme)
        return Fail(ERROR_NOT_SUPPORTED);
    emu::NvmeCommand command;
    // The 64-byte command is read as 16 little-endian dwords, so dword 10 comes from bytes 40 to
    // 43.
    for (int i = 0; i < 16; ++i)
        command.dw[i] = LittleEndian::Get32(request.command.data(), static_cast<std::size_t>(i) * 4);
    std::vector<std::uint8_t> data;
    emu::DataDirection direction = emu::DataDirection::None;
    // Data for the device takes precedence: if the request also asks for data back, that part is
    // not carried out.
    if (!request.dataToDevice.empty()) {
        data = request.dataToDevice;
        direction = emu::DataDirection::Out;
    } else if (request.dataFromDeviceLength) {
        data.assign(request.dataFromDeviceLength, 0);
        direction = emu::DataDirection::In;
    }
    emu::NvmeReply nvme;
    {
        std::lock_guard<std::mutex> guard(m_drive->commandLock);
        // The flag separates admin commands from I/O commands, whose opcodes overlap: the same
        // byte means different things in the two sets.
        nvme = m_drive->backend->ExecuteNvme(command,
                                             request.commandSpecific == STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND,
                                             direction, data, request.timeoutSeconds);
    }
    // An absent drive or a timeout leaves no completion to describe, so these two fail the call
    // itself. A refused command goes on to the switch below and gets a protocol status.
    if (nvme.transport == emu::Transport::NotPresent || nvme.transport == emu::Transport::TimedOut)
        return Fail(FromTransport(nvme.transport));
    Codec::ProtocolCommandReply reply;
    switch (nvme.transport) {
    case emu::Transport::Delivered:
        reply.returnStatus = nvme.status == 0 ? STORAGE_PROTOCOL_STATUS_SUCCESS : STORAGE_PROTOCOL_STATUS_ERROR;
        break;
    case emu::Transport::Refused:
        reply.returnStatus = STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED;
        break;
    default:
        reply.returnStatus = STORAGE_PROTOCOL_STATUS_INVALID_REQUEST;
        break;
    }
    // ErrorCode carries the completion's status field as in dword 3 bits 31:17, phase bit clear.
    reply.errorCode = static_cast<std::uint32_t>(nvme.status) << 1;
    reply.fixedReturnData = nvme.dw0;
    // Data is returned for a delivered read alone. As in ProtocolSpecificQuery, a count of 0
    // stands for the full length, and the minimum keeps the end of the range inside the buffer.
    if (direction == emu::DataDirection::In && nvme.transport == emu::Transport::Delivered)
        reply.dataFromDevice.assign(
            data.begin(), data.begin() + std::min(data.size(), nvme.transferred ? nvme.transferred : data.size()));
    *returned = static_cast<DWORD>(
        Codec::EncodeStorageProtocolCommandReply(InBytes(in, inLength), OutBytes(out, outLength), request, reply));
    return TRUE;
}

} // namespace winapi::storage

#endif
