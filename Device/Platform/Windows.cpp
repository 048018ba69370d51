#include "Device/Platform/Windows.h"

#include "Device/Commands/ScsiUtils.h"

#include "common/Hardware/HardwareIds.h"
#include "common/Platform/Windows/UniqueHandle.h"
#include "common/Utils/String.h"

#include "winapi/base/Errors.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/setupapi/CfgMgr32.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <thread>

Q_LOGGING_CATEGORY(lcPlatform, "device.platform")

using Common::Platform::UniqueHandle;

namespace Platform {

using Common::DataStructs::Transport;
using Common::DataStructs::VolumeExtent;

namespace {

constexpr const char* kPhysicalDrivePrefix = "\\\\.\\PhysicalDrive";
constexpr int kPhysicalDriveCount = 128;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kDeviceFlags
    = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_DEVICE;
constexpr std::uint32_t kMaxPassthroughTimeout = 108000000;

constexpr DWORD kDescriptorBufferSize = 1000;
constexpr DWORD kQueryBufferSize = 256;
constexpr DWORD kGeometryBufferSize = 40;
constexpr DWORD kVolumeNameSize = 260;
constexpr DWORD kVolumePathNamesSize = 500;
constexpr DWORD kFirstExtentBufferSize = 500;
// Far beyond any real volume's extent list; stops a driver that keeps asking for more.
constexpr DWORD kMaxExtentBufferSize = 1024 * 1024;
constexpr DWORD kMaxInterfaceDetailSize = 1024;
constexpr ULONG kDeviceIdSize = 255;
constexpr int kDismountAttempts = 4;
constexpr std::chrono::milliseconds kDismountRetryDelay(500);

constexpr std::size_t kScsiPassThroughBufferSize = 120;
constexpr std::size_t kScsiPassThroughExBufferSize = 160;
constexpr std::size_t kScsiExCdbOffset = 56;
constexpr std::size_t kStorAddressLength = 16;
constexpr std::size_t kNvmeQueryHeaderSize = 48;
constexpr std::size_t kNvmeProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
constexpr std::size_t kNvmeCommandOffset = offsetof(STORAGE_PROTOCOL_COMMAND, Command);
constexpr std::size_t kNvmeCommandLength = 64;
constexpr std::size_t kNvmeProtocolDataStart = kNvmeCommandOffset + kNvmeCommandLength;
constexpr std::uint32_t kSecurityUnit = 512;

static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) + Scsi::Command::MaxSenseLength == kScsiPassThroughBufferSize);
static_assert(kNvmeQueryHeaderSize
              == offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA));
static_assert(kNvmeProtocolDataStart == 144);

// A failed call is a failure even when Windows left no error code behind.
ErrorCode LastFailure()
{
    const ErrorCode code = FromWindowsError(GetLastError());
    return code == ErrorCode::Success ? ErrorCode::Unknown : code;
}

QString Hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

bool Control(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned)
{
    returned = 0;
    return DeviceIoControl(handle, code, in, inSize, out, outSize, &returned, nullptr) != FALSE;
}

// Asks Windows to re-read the drive's layout; a failure is only mapped (and so logged).
void UpdateProperties(HANDLE handle)
{
    DWORD returned = 0;
    if (!Control(handle, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, returned))
        FromWindowsError(GetLastError());
}

ErrorCode GetDeviceNumber(HANDLE handle, DWORD& number)
{
    STORAGE_DEVICE_NUMBER deviceNumber {};
    DWORD returned = 0;
    if (!Control(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &deviceNumber, sizeof(deviceNumber), returned))
        return LastFailure();
    if (returned < offsetof(STORAGE_DEVICE_NUMBER, PartitionNumber))
        return ErrorCode::InvalidBuffer;
    number = deviceNumber.DeviceNumber;
    return ErrorCode::Success;
}

bool QueryProperty(HANDLE handle, STORAGE_PROPERTY_ID property, std::vector<std::uint8_t>& out, DWORD& returned)
{
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    return Control(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(),
                   static_cast<DWORD>(out.size()), returned);
}

template <class T>
T ReadAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value {};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <class T>
void WriteAt(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The NUL-terminated text at `offset`, cut at the end of what the driver returned.
std::string TextAt(const std::vector<std::uint8_t>& bytes, DWORD returned, DWORD offset)
{
    const std::size_t end = std::min<std::size_t>(returned, bytes.size());
    if (offset == 0 || offset >= end)
        return {};
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(begin, strnlen(begin, end - offset));
}

ErrorCode DismountVolume(const std::string& volumeName, LockedVolumes& locked)
{
    std::string path;
    if (volumeName.rfind("\\\\", 0) == 0)
        path = volumeName;
    else if (volumeName.size() >= 3 && volumeName[1] == ':')
        path = std::string("\\\\.\\") + volumeName[0] + ':';
    else
        return ErrorCode::InvalidParameter;

    const QString name = QString::fromStdString(volumeName);
    qCDebug(lcPlatform).noquote() << "Attempting to dismount volume:" << name;
    UniqueHandle volume(CreateFileA(path.c_str(), kReadWrite, kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume)
        return LastFailure();
    qCDebug(lcPlatform).noquote() << "Successfully opened volume handle:" << name;

    DWORD returned = 0;
    if (!Control(volume.Get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, returned)) {
        const ErrorCode code = LastFailure();
        qCWarning(lcPlatform).noquote() << "Failed to lock volume:" << name << "with error:" << ToInt(code);
    }
    if (!Control(volume.Get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, returned)) {
        const ErrorCode code = LastFailure();
        qCWarning(lcPlatform).noquote() << "Failed to dismount volume:" << name << "with error:" << ToInt(code);
        return code;
    }
    locked.Add(std::move(volume));
    qCInfo(lcPlatform).noquote() << "Successfully dismounted volume:" << name;
    return ErrorCode::Success;
}

ErrorCode ScsiExtendedPassthrough(Scsi::Command& command)
{
    if (command.cdbLength > Scsi::Command::MaxCdbLength) {
        qCCritical(lcPlatform) << "Attempted to send a SCSI command with a CDB larger than currently supported";
        return ErrorCode::NotSupported;
    }
    std::vector<std::uint8_t> buffer(kScsiPassThroughExBufferSize, 0);
    SCSI_PASS_THROUGH_DIRECT_EX request {};
    request.Version = 0;
    request.Length = sizeof(SCSI_PASS_THROUGH_DIRECT_EX);
    request.CdbLength = command.cdbLength;
    request.StorAddressLength = kStorAddressLength;
    request.StorAddressOffset = static_cast<ULONG>(sizeof(SCSI_PASS_THROUGH_DIRECT_EX) - 1 + command.cdbLength);
    request.SenseInfoOffset = static_cast<ULONG>(request.StorAddressOffset + kStorAddressLength);
    request.SenseInfoLength = std::min(command.senseLength, Scsi::Command::MaxSenseLength);
    request.TimeOutValue = command.timeout / 1000;
    if (command.flags & Scsi::Command::FlagDataIn) {
        request.DataDirection = SCSI_IOCTL_DATA_IN;
        request.DataInBuffer = command.data;
        request.DataInTransferLength = command.dataLength;
    } else if (command.flags & Scsi::Command::FlagDataOut) {
        request.DataDirection = SCSI_IOCTL_DATA_OUT;
        request.DataOutBuffer = command.data;
        request.DataOutTransferLength = command.dataLength;
    } else if (command.flags & Scsi::Command::FlagBidirectional) {
        request.DataDirection = SCSI_IOCTL_DATA_BIDIRECTIONAL;
        request.DataInBuffer = command.data;
        request.DataInTransferLength = command.dataLength;
        request.DataOutBuffer = command.data;
        request.DataOutTransferLength = command.dataLength;
    } else {
        request.DataDirection = SCSI_IOCTL_DATA_UNSPECIFIED;
    }
    std::memcpy(buffer.data(), &request, kScsiExCdbOffset);
    if (command.cdb && command.cdbLength)
        std::memcpy(buffer.data() + kScsiExCdbOffset, command.cdb, command.cdbLength);
    STOR_ADDRESS_BTL8 address {};
    address.Type = STOR_ADDRESS_TYPE_BTL8;
    address.AddressLength = STOR_ADDR_BTL8_ADDRESS_LENGTH;
    WriteAt(buffer, request.StorAddressOffset, address);

    DWORD returned = 0;
    if (!Control(command.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT_EX, buffer.data(), static_cast<DWORD>(buffer.size()),
                 buffer.data(), static_cast<DWORD>(buffer.size()), returned))
        return LastFailure();
    const auto reply = ReadAt<SCSI_PASS_THROUGH_DIRECT_EX>(buffer, 0);
    const std::size_t senseOffset = std::min<std::size_t>(reply.SenseInfoOffset, buffer.size());
    const std::size_t senseLength
        = std::min<std::size_t>({ reply.SenseInfoLength, Scsi::Command::MaxSenseLength, buffer.size() - senseOffset });
    std::memcpy(command.sense, buffer.data() + senseOffset, senseLength);
    command.senseLength = static_cast<std::uint8_t>(senseLength);
    command.status = reply.ScsiStatus;
    return Scsi::GetCommandError(command.status, command.sense, senseLength);
}

// Identify, Get Log Page and Get Features travel as protocol-specific storage queries.
ErrorCode NvmeQuery(Nvme::Command& command, STORAGE_PROPERTY_ID property, DWORD dataType, DWORD value, DWORD sub,
                    DWORD sub2, DWORD sub3, DWORD sub4, const char* failure)
{
    std::vector<std::uint8_t> buffer(kNvmeQueryHeaderSize + command.dataLength, 0);
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    std::memcpy(buffer.data(), &query, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
    STORAGE_PROTOCOL_SPECIFIC_DATA protocol {};
    protocol.ProtocolType = ProtocolTypeNvme;
    protocol.DataType = dataType;
    protocol.ProtocolDataRequestValue = value;
    protocol.ProtocolDataRequestSubValue = sub;
    protocol.ProtocolDataRequestSubValue2 = sub2;
    protocol.ProtocolDataRequestSubValue3 = sub3;
    protocol.ProtocolDataRequestSubValue4 = sub4;
    protocol.ProtocolDataOffset = kNvmeProtocolDataOffset;
    protocol.ProtocolDataLength = command.dataLength;
    WriteAt(buffer, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters), protocol);

    DWORD returned = 0;
    if (!Control(command.handle, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(), static_cast<DWORD>(buffer.size()),
                 buffer.data(), static_cast<DWORD>(buffer.size()), returned)) {
        const ErrorCode code = LastFailure();
        qCWarning(lcPlatform) << failure << ToInt(code);
        return code;
    }
    const auto descriptor = ReadAt<STORAGE_PROTOCOL_DATA_DESCRIPTOR>(buffer, 0);
    const STORAGE_PROTOCOL_SPECIFIC_DATA& answer = descriptor.ProtocolSpecificData;
    if (dataType == NVMeDataTypeFeature)
        command.result = answer.FixedProtocolReturnData;
    const std::size_t start
        = offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) + std::size_t(answer.ProtocolDataOffset);
    const std::size_t available = std::min<std::size_t>(buffer.size(), returned);
    if (command.data && command.dataLength && start < available) {
        const std::size_t length
            = std::min<std::size_t>({ command.dataLength, answer.ProtocolDataLength, available - start });
        std::memcpy(command.data, buffer.data() + start, length);
    }
    return ErrorCode::Success;
}

ErrorCode NvmeIdentify(Nvme::Command& command)
{
    return NvmeQuery(command, StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, command.cdw10 & 0xFF,
                     command.nsid, command.cdw11 & 0xFFFF, command.cdw10 >> 16, command.cdw11 >> 24,
                     "Failed NvmeIdentify.");
}

ErrorCode NvmeLogPage(Nvme::Command& command)
{
    return NvmeQuery(command, StorageDeviceProtocolSpecificProperty, NVMeDataTypeLogPage, command.cdw10 & 0xFF,
                     command.cdw12, command.cdw13, command.cdw11 >> 16, (command.cdw10 >> 15) & 1,
                     "Failed NvmeLogPage.");
}

ErrorCode NvmeFeature(Nvme::Command& command)
{
    return NvmeQuery(command, StorageDeviceProtocolSpecificProperty, NVMeDataTypeFeature, command.cdw10, command.cdw11,
                     command.cdw12, command.cdw13, command.cdw14, "Failed NvmeFeature.");
}

ErrorCode NvmeProtocolCommand(Nvme::Command& command)
{
    std::vector<std::uint8_t> buffer(kNvmeProtocolDataStart + command.dataLength, 0);
    STORAGE_PROTOCOL_COMMAND request {};
    request.Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
    request.Length = sizeof(STORAGE_PROTOCOL_COMMAND);
    request.ProtocolType = ProtocolTypeNvme;
    request.Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
    request.CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
    request.TimeOutValue = command.timeout / 1000;
    request.CommandSpecific
        = command.IsAdmin() ? STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND : STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND;
    const std::uint8_t direction = command.GetDirection();
    if (direction == Nvme::Command::FromDevice) {
        request.DataFromDeviceBufferOffset = kNvmeProtocolDataStart;
        request.DataFromDeviceTransferLength = command.dataLength;
    } else if (direction == Nvme::Command::ToDevice) {
        request.DataToDeviceBufferOffset = kNvmeProtocolDataStart;
        request.DataToDeviceTransferLength = command.dataLength;
        if (command.data && command.dataLength)
            std::memcpy(buffer.data() + kNvmeProtocolDataStart, command.data, command.dataLength);
    }
    std::memcpy(buffer.data(), &request, kNvmeCommandOffset);
    // NVMe base 2.0 figure 88: the submission queue entry, dword by dword.
    std::uint32_t entry[16] = {};
    entry[0] = command.Opcode();
    entry[1] = command.nsid;
    entry[10] = command.cdw10;
    entry[11] = command.cdw11;
    entry[12] = command.cdw12;
    entry[13] = command.cdw13;
    entry[14] = command.cdw14;
    entry[15] = command.cdw15;
    std::memcpy(buffer.data() + kNvmeCommandOffset, entry, sizeof(entry));

    DWORD returned = 0;
    if (!Control(command.handle, IOCTL_STORAGE_PROTOCOL_COMMAND, buffer.data(), static_cast<DWORD>(buffer.size()),
                 buffer.data(), static_cast<DWORD>(buffer.size()), returned)) {
        const ErrorCode code = LastFailure();
        qCWarning(lcPlatform) << "Failed calling NvmeProtocolCommand." << ToInt(code);
        return code;
    }
    const auto reply = ReadAt<STORAGE_PROTOCOL_COMMAND>(buffer, 0);
    const ErrorCode code = FromStorageProtocolStatus(reply.ReturnStatus);
    if (code != ErrorCode::Success) {
        qCWarning(lcPlatform) << "NvmeProtocolCommand returned bad status." << ToInt(code);
        if (reply.ErrorCode != 0) {
            const DWORD status = reply.ErrorCode;
            qCWarning(lcPlatform).noquote()
                << "NvmProtocolCommand DW3. SC" << Hex((status >> 1) & 0xFF) << "SCT" << Hex((status >> 9) & 0x7) << "M"
                << Hex((status >> 14) & 1) << "DNR" << Hex((status >> 15) & 1);
        }
        return code;
    }
    if (direction == Nvme::Command::FromDevice && command.data && command.dataLength) {
        const std::size_t length = std::min<std::size_t>(command.dataLength, reply.DataFromDeviceTransferLength);
        std::memcpy(command.data, buffer.data() + kNvmeProtocolDataStart, length);
    }
    return ErrorCode::Success;
}

// The Windows NVMe driver translates SECURITY PROTOCOL IN/OUT (SPC-5 6.40, 6.41).
ErrorCode NvmeSecurityCommand(Nvme::Command& command)
{
    const bool send = command.code == Nvme::Command::SecuritySend;
    // Whole 512-byte units, so that an answer of any length arrives whole.
    const std::uint32_t units = (command.dataLength + kSecurityUnit - 1) / kSecurityUnit;
    std::vector<std::uint8_t> transfer(std::size_t(units) * kSecurityUnit, 0);
    if (send && command.data && command.dataLength)
        std::memcpy(transfer.data(), command.data, command.dataLength);

    std::uint8_t cdb[12] = {};
    cdb[0] = send ? 0xB5 : 0xA2;
    cdb[1] = static_cast<std::uint8_t>(command.cdw10 >> 24);
    cdb[2] = static_cast<std::uint8_t>(command.cdw10 >> 16);
    cdb[3] = static_cast<std::uint8_t>(command.cdw10 >> 8);
    cdb[4] = 0x80; // INC_512: the length counts 512-byte units
    cdb[6] = static_cast<std::uint8_t>(units >> 24);
    cdb[7] = static_cast<std::uint8_t>(units >> 16);
    cdb[8] = static_cast<std::uint8_t>(units >> 8);
    cdb[9] = static_cast<std::uint8_t>(units);

    Scsi::Command scsi;
    scsi.handle = command.handle;
    scsi.timeout = Scsi::Command::DefaultTimeout;
    scsi.cdb = cdb;
    scsi.cdbLength = sizeof(cdb);
    if (send)
        scsi.SetDataOut(transfer.data(), static_cast<std::uint32_t>(transfer.size()));
    else
        scsi.SetDataIn(transfer.data(), static_cast<std::uint32_t>(transfer.size()));
    const ErrorCode code = Passthrough(scsi);
    if (code == ErrorCode::Success && !send && command.data && command.dataLength)
        std::memcpy(command.data, transfer.data(), command.dataLength);
    return code;
}

ErrorCode Transfer(bool write, HANDLE handle, std::uint64_t offset, void* buffer, std::uint32_t size)
{
    OVERLAPPED overlapped {};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const BOOL ok = write ? WriteFile(handle, buffer, size, &done, &overlapped)
                          : ReadFile(handle, buffer, size, &done, &overlapped);
    ErrorCode code = ErrorCode::Success;
    if (!ok) {
        code = LastFailure();
    } else if (done != size) {
        // A short transfer loses data silently unless it fails here.
        code = ErrorCode::DeviceError;
        std::vector<std::uint8_t> geometry(kGeometryBufferSize, 0);
        DWORD returned = 0;
        if (Control(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry.data(), kGeometryBufferSize,
                    returned)
            && returned >= offsetof(DISK_GEOMETRY_EX, Data)) {
            const auto size64 = static_cast<std::uint64_t>(ReadAt<DISK_GEOMETRY_EX>(geometry, 0).DiskSize.QuadPart);
            if (offset + done >= size64)
                code = ErrorCode::InvalidRange;
        }
    }
    if (code != ErrorCode::Success)
        qCWarning(lcPlatform) << (write ? "Write failed." : "Read failed.") << ToInt(code)
                              << (write ? "Bytes Written" : "Bytes Read") << done << "Offset" << offset << "Size"
                              << size;
    return code;
}

} // namespace

std::vector<std::string> EnumeratePhysicalDrives()
{
    std::vector<std::string> paths;
    for (int number = 0; number < kPhysicalDriveCount; ++number) {
        const std::string path = kPhysicalDrivePrefix + std::to_string(number);
        const UniqueHandle handle(CreateFileA(path.c_str(), kReadWrite, kShareReadWrite, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_DEVICE, nullptr));
        if (handle)
            paths.push_back(path);
    }
    return paths;
}

ErrorCode GetDeviceDetails(StorageDevice& device)
{
    HANDLE handle = CreateFileA(device.DevicePath.c_str(), kReadWrite, kShareReadWrite, nullptr, OPEN_EXISTING,
                                kDeviceFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastFailure();

    const std::size_t nameStart = device.DevicePath.find_first_not_of("\\.");
    device.DeviceName = nameStart == std::string::npos ? std::string() : device.DevicePath.substr(nameStart);

    GetStorageDescriptor(handle, device);

    std::vector<std::uint8_t> out(kQueryBufferSize, 0);
    DWORD returned = 0;
    if (QueryProperty(handle, StorageAccessAlignmentProperty, out, returned)
        && returned >= offsetof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR, BytesOffsetForSectorAlignment)) {
        const auto alignment = ReadAt<STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR>(out, 0);
        device.LogicalSectorSize = alignment.BytesPerLogicalSector ? alignment.BytesPerLogicalSector : 512;
        device.PhysicalSectorSize
            = alignment.BytesPerPhysicalSector ? alignment.BytesPerPhysicalSector : device.LogicalSectorSize;
    } else {
        device.LogicalSectorSize = 512;
        device.PhysicalSectorSize = 512;
    }

    std::fill(out.begin(), out.end(), 0);
    if (QueryProperty(handle, StorageAdapterProperty, out, returned)
        && returned > offsetof(STORAGE_ADAPTER_DESCRIPTOR, SrbType))
        device.UsesExtendedSrb = ReadAt<STORAGE_ADAPTER_DESCRIPTOR>(out, 0).SrbType == SRB_TYPE_STORAGE_REQUEST_BLOCK;

    std::vector<std::uint8_t> geometry(kGeometryBufferSize, 0);
    if (Control(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry.data(), kGeometryBufferSize, returned)
        && returned >= offsetof(DISK_GEOMETRY_EX, Data)) {
        device.Size = static_cast<std::uint64_t>(ReadAt<DISK_GEOMETRY_EX>(geometry, 0).DiskSize.QuadPart);
        device.Sectors = device.Size / device.LogicalSectorSize;
    }

    SCSI_ADDRESS address {};
    if (Control(handle, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof(address), returned)
        && returned >= sizeof(address)) {
        device.ScsiHost = address.PortNumber;
        device.ScsiChannel = address.PathId;
        device.ScsiId = address.TargetId;
        device.ScsiLun = address.Lun;
    }

    DetectUsbParent(handle, device);
    UpdatePartitionInformation(handle, device);

    UpdateProperties(handle);
    CloseHandle(handle);
    return ErrorCode::Success;
}

ErrorCode GetStorageDescriptor(HANDLE handle, StorageDevice& device)
{
    std::vector<std::uint8_t> out(kDescriptorBufferSize, 0);
    DWORD returned = 0;
    if (!QueryProperty(handle, StorageDeviceProperty, out, returned))
        return LastFailure();
    if (returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength))
        return ErrorCode::InvalidBuffer;
    const auto descriptor = ReadAt<STORAGE_DEVICE_DESCRIPTOR>(out, 0);
    const auto text = [&](DWORD offset, std::string& field, bool printableOnly) {
        if (offset == 0)
            return;
        field = TextAt(out, returned, offset);
        if (printableOnly)
            Common::Utils::String::RemoveNonPrintable(field);
    };
    text(descriptor.SerialNumberOffset, device.Serial, true);
    text(descriptor.ProductIdOffset, device.Model, true);
    text(descriptor.VendorIdOffset, device.Manufacturer, true);
    text(descriptor.ProductRevisionOffset, device.Firmware, false);
    device.Removable = descriptor.RemovableMedia || descriptor.BusType == BusTypeUsb;
    device.Transport = ToInt(StorageBusTypeToTransport(descriptor.BusType));
    return ErrorCode::Success;
}

ErrorCode DetectUsbParent(HANDLE handle, StorageDevice& device)
{
    DWORD ownNumber = 0;
    if (const ErrorCode code = GetDeviceNumber(handle, ownNumber); code != ErrorCode::Success)
        return code;

    HDEVINFO interfaces
        = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (interfaces == INVALID_HANDLE_VALUE)
        return LastFailure();
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!SetupDiEnumDeviceInterfaces(interfaces, nullptr, &GUID_DEVINTERFACE_DISK, index, &interfaceData))
            break;
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA(interfaces, &interfaceData, nullptr, 0, &required, nullptr);
        if (required == 0 || required > kMaxInterfaceDetailSize)
            continue;
        std::vector<std::uint8_t> detailBuffer(required + 1, 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(detailBuffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA deviceInfo {};
        deviceInfo.cbSize = sizeof(deviceInfo);
        if (!SetupDiGetDeviceInterfaceDetailA(interfaces, &interfaceData, detail, required, nullptr, &deviceInfo))
            continue;

        const UniqueHandle disk(CreateFileA(detail->DevicePath, GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!disk)
            continue;
        DWORD number = 0;
        const ErrorCode numberCode = GetDeviceNumber(disk.Get(), number);
        if (numberCode != ErrorCode::Success || number != ownNumber)
            continue;

        DEVINST parent = 0;
        char parentId[kDeviceIdSize + 1] = {};
        if (CM_Get_Parent(&parent, deviceInfo.DevInst, 0) == CR_SUCCESS
            && CM_Get_Device_IDA(parent, parentId, kDeviceIdSize, 0) == CR_SUCCESS) {
            const std::string id(parentId, strnlen(parentId, kDeviceIdSize));
            if (Common::Utils::String::ContainsIgnoreCase(id, "USB\\"))
                device.Transport = ToInt(Transport::Usb);
            std::uint16_t vendor = 0;
            std::uint16_t product = 0;
            std::string vendorName;
            if (device.Transport == ToInt(Transport::Nvme) && Common::Hardware::ParseHardwareId(id, &vendor, &product)
                && Common::Hardware::LookupPciNames(vendor, product, &vendorName))
                device.Manufacturer = vendorName;
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(interfaces);
    return ErrorCode::Success;
}

ErrorCode UpdatePartitionInformation(HANDLE handle, StorageDevice& device)
{
    DWORD ownNumber = 0;
    if (const ErrorCode code = GetDeviceNumber(handle, ownNumber); code != ErrorCode::Success)
        return code;

    char name[kVolumeNameSize] = {};
    HANDLE find = FindFirstVolumeA(name, kVolumeNameSize);
    if (find == INVALID_HANDLE_VALUE) {
        // A machine without any volume has nothing to list.
        if (GetLastError() == ERROR_NO_MORE_FILES)
            return ErrorCode::Success;
        return LastFailure();
    }
    ErrorCode result = ErrorCode::Success;
    std::vector<std::uint8_t> extents(kFirstExtentBufferSize, 0);
    do {
        const std::string full(name, strnlen(name, kVolumeNameSize));
        std::string stripped = full;
        if (!stripped.empty() && stripped.back() == '\\')
            stripped.pop_back();
        HANDLE volume
            = CreateFileA(stripped.c_str(), kReadWrite, kShareReadWrite, nullptr, OPEN_EXISTING, kDeviceFlags, nullptr);
        if (volume == INVALID_HANDLE_VALUE)
            continue;
        DWORD returned = 0;
        bool listed = false;
        for (;;) {
            if (Control(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, extents.data(),
                        static_cast<DWORD>(extents.size()), returned)) {
                listed = true;
                break;
            }
            const ErrorCode code = FromWindowsError(GetLastError());
            if (code != ErrorCode::BufferTooSmall)
                break;
            if (extents.size() * 2 > kMaxExtentBufferSize) {
                qCWarning(lcPlatform).noquote() << "Volume extents do not fit in" << kMaxExtentBufferSize
                                                << "bytes:" << QString::fromStdString(stripped);
                result = code;
                break;
            }
            extents.assign(extents.size() * 2, 0);
        }
        if (listed && returned >= offsetof(VOLUME_DISK_EXTENTS, Extents)) {
            const auto count = ReadAt<DWORD>(extents, 0);
            const std::size_t fitting
                = (std::min<std::size_t>(returned, extents.size()) - offsetof(VOLUME_DISK_EXTENTS, Extents))
                / sizeof(DISK_EXTENT);
            for (std::size_t i = 0; i < std::min<std::size_t>(count, fitting); ++i) {
                const auto extent
                    = ReadAt<DISK_EXTENT>(extents, offsetof(VOLUME_DISK_EXTENTS, Extents) + i * sizeof(DISK_EXTENT));
                if (extent.DiskNumber != ownNumber)
                    continue;
                VolumeExtent entry;
                entry.VolumePath = stripped;
                entry.StartingOffset = static_cast<std::uint64_t>(extent.StartingOffset.QuadPart);
                entry.Length = static_cast<std::uint64_t>(extent.ExtentLength.QuadPart);
                GetVolumePathNames(full, entry.MountPoints);
                device.Partitions.push_back(std::move(entry));
            }
        }
        UpdateProperties(volume);
        CloseHandle(volume);
    } while (FindNextVolumeA(find, name, kVolumeNameSize));
    if (!FindVolumeClose(find))
        return LastFailure();
    return result;
}

ErrorCode GetVolumePathNames(const std::string& volumeName, std::vector<std::string>& paths)
{
    paths.clear();
    char buffer[kVolumePathNamesSize] = {};
    DWORD returned = 0;
    if (!GetVolumePathNamesForVolumeNameA(volumeName.c_str(), buffer, kVolumePathNamesSize, &returned))
        return LastFailure();
    const std::size_t end = std::min<std::size_t>(returned, kVolumePathNamesSize);
    std::size_t offset = 0;
    while (offset < end && buffer[offset] != '\0') {
        const std::size_t length = strnlen(buffer + offset, end - offset);
        paths.emplace_back(buffer + offset, length);
        offset += length + 1;
    }
    return ErrorCode::Success;
}

ErrorCode OpenDevice(const std::string& path, HANDLE& handle)
{
    handle = CreateFileA(path.c_str(), kReadWrite, kShareReadWrite, nullptr, OPEN_EXISTING, kDeviceFlags, nullptr);
    return handle == INVALID_HANDLE_VALUE ? LastFailure() : ErrorCode::Success;
}

ErrorCode CloseDevice(HANDLE& handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return ErrorCode::Success;
    UpdateProperties(handle);
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return ErrorCode::Success;
}

ErrorCode ResetDevice(HANDLE handle)
{
    DWORD returned = 0;
    return Control(handle, IOCTL_STORAGE_RESET_DEVICE, nullptr, 0, nullptr, 0, returned) ? ErrorCode::Success
                                                                                         : LastFailure();
}

ErrorCode Read(HANDLE handle, std::uint64_t offset, void* buffer, std::uint32_t size)
{
    return Transfer(false, handle, offset, buffer, size);
}

ErrorCode Write(HANDLE handle, std::uint64_t offset, const void* buffer, std::uint32_t size)
{
    return Transfer(true, handle, offset, const_cast<void*>(buffer), size);
}

ErrorCode Passthrough(Ata::Command& command)
{
    ATA_PASS_THROUGH_DIRECT request {};
    request.Length = sizeof(ATA_PASS_THROUGH_DIRECT);
    request.DataBuffer = command.data;
    request.DataTransferLength = command.dataLength;
    request.TimeOutValue = command.timeout / 1000;
    const bool extended = command.IsExtended();
    if (command.flags & Ata::Command::FlagDataIn)
        request.AtaFlags |= ATA_FLAGS_DATA_IN;
    if (command.flags & Ata::Command::FlagDataOut)
        request.AtaFlags |= ATA_FLAGS_DATA_OUT;
    if (command.flags & Ata::Command::FlagDeviceReady)
        request.AtaFlags |= ATA_FLAGS_DRDY_REQUIRED;
    if (command.flags & Ata::Command::FlagDma)
        request.AtaFlags |= ATA_FLAGS_USE_DMA;
    if (command.flags & Ata::Command::FlagNoMultiple)
        request.AtaFlags |= ATA_FLAGS_NO_MULTIPLE;
    if (extended)
        request.AtaFlags |= ATA_FLAGS_48BIT_COMMAND;

    std::uint8_t featureLow = 0, featureHigh = 0, countLow = 0, countHigh = 0;
    std::uint8_t lba[6] = {};
    command.GetFeatureBytes(featureLow, featureHigh);
    command.GetCountBytes(countLow, countHigh);
    command.GetLbaBytes(lba);
    // ATA-8 ACS 7.1 task file order: features, count, LBA low/mid/high, device, command.
    std::uint8_t device = command.device;
    if (extended) {
        const std::uint8_t previous[8] = { featureHigh, countHigh, lba[3], lba[4], lba[5], command.device, 0, 0 };
        std::memcpy(request.PreviousTaskFile, previous, sizeof(previous));
    } else {
        device = static_cast<std::uint8_t>(device | (lba[3] & 0x0F));
    }
    const std::uint8_t current[8] = { featureLow, countLow, lba[0], lba[1], lba[2], device, command.command, 0 };
    std::memcpy(request.CurrentTaskFile, current, sizeof(current));

    DWORD returned = 0;
    if (!Control(command.handle, IOCTL_ATA_PASS_THROUGH_DIRECT, &request, sizeof(request), &request, sizeof(request),
                 returned))
        return LastFailure();
    const std::uint8_t* result = request.CurrentTaskFile;
    command.resultError = result[0];
    command.resultDevice = result[5];
    command.resultStatus = result[6];
    const std::uint8_t* previous = request.PreviousTaskFile;
    command.SetResultCount(result[1], extended ? previous[1] : 0);
    command.SetResultLba(result[2], result[3], result[4], extended ? previous[2] : 0, extended ? previous[3] : 0,
                         extended ? previous[4] : 0);
    return ErrorCode::Success;
}

ErrorCode Passthrough(Scsi::Command& command)
{
    if (command.flags & Scsi::Command::FlagExtended)
        return ScsiExtendedPassthrough(command);
    if (command.cdbLength > Scsi::Command::MaxCdbLength)
        return ErrorCode::NotSupported;

    std::vector<std::uint8_t> buffer(kScsiPassThroughBufferSize, 0);
    SCSI_PASS_THROUGH_DIRECT request {};
    request.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.CdbLength = static_cast<UCHAR>(command.cdbLength);
    request.SenseInfoLength = std::min(command.senseLength, Scsi::Command::MaxSenseLength);
    if (command.flags & Scsi::Command::FlagDataIn)
        request.DataIn = SCSI_IOCTL_DATA_IN;
    else if (command.flags & Scsi::Command::FlagDataOut)
        request.DataIn = SCSI_IOCTL_DATA_OUT;
    else if (command.flags & Scsi::Command::FlagBidirectional)
        return ErrorCode::NotSupported;
    else
        request.DataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
    request.DataTransferLength = command.dataLength;
    request.DataBuffer = command.data;
    request.TimeOutValue = command.timeout / 1000;
    request.SenseInfoOffset = sizeof(SCSI_PASS_THROUGH_DIRECT);
    if (command.cdb && command.cdbLength)
        std::memcpy(request.Cdb, command.cdb, command.cdbLength);
    WriteAt(buffer, 0, request);

    DWORD returned = 0;
    if (!Control(command.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, buffer.data(), static_cast<DWORD>(buffer.size()),
                 buffer.data(), static_cast<DWORD>(buffer.size()), returned))
        return LastFailure();
    const auto reply = ReadAt<SCSI_PASS_THROUGH_DIRECT>(buffer, 0);
    const std::size_t senseLength = std::min<std::size_t>(reply.SenseInfoLength, Scsi::Command::MaxSenseLength);
    std::memcpy(command.sense, buffer.data() + sizeof(SCSI_PASS_THROUGH_DIRECT), senseLength);
    command.senseLength = static_cast<std::uint8_t>(senseLength);
    command.status = reply.ScsiStatus;
    return Scsi::GetCommandError(command.status, command.sense, senseLength);
}

ErrorCode Passthrough(Nvme::Command& command)
{
    switch (command.code) {
    case Nvme::Command::Identify:
        return NvmeIdentify(command);
    case Nvme::Command::GetLogPage:
        return NvmeLogPage(command);
    case Nvme::Command::GetFeatures:
        return NvmeFeature(command);
    case Nvme::Command::DeviceSelfTest:
    case Nvme::Command::FormatNvm:
    case Nvme::Command::Sanitize:
    case Nvme::Command::DatasetManagement:
        return NvmeProtocolCommand(command);
    case Nvme::Command::SecuritySend:
    case Nvme::Command::SecurityReceive:
        return NvmeSecurityCommand(command);
    default:
        qCCritical(lcPlatform).noquote() << "Encountered an unsupported NVMe operation." << Hex(command.code);
        return ErrorCode::NotSupported;
    }
}

ErrorCode DismountDevice(HANDLE handle, StorageDevice& device, LockedVolumes& locked)
{
    const std::vector<VolumeExtent> previous = device.Partitions;
    device.Partitions.clear();
    if (UpdatePartitionInformation(handle, device) != ErrorCode::Success) {
        qCWarning(lcPlatform) << "Failed to update partition information, continuing with stale data.";
        device.Partitions = previous;
    }
    if (device.Partitions.empty())
        return ErrorCode::Success;

    qCInfo(lcPlatform).noquote() << "Dismounting" << device.Partitions.size()
                                 << "partition(s) on device:" << QString::fromStdString(device.DevicePath);
    locked.Reserve(locked.Count() + device.Partitions.size());
    ErrorCode first = ErrorCode::Success;
    for (const VolumeExtent& extent : device.Partitions) {
        ErrorCode code = DismountVolume(extent.VolumePath, locked);
        for (int attempt = 1; attempt < kDismountAttempts && code != ErrorCode::Success; ++attempt) {
            std::this_thread::sleep_for(kDismountRetryDelay);
            code = DismountVolume(extent.VolumePath, locked);
        }
        if (first == ErrorCode::Success)
            first = code;
    }
    return first;
}

ErrorCode SetVolumeMountPoint(const std::string& mountPoint, const std::string& volumeName)
{
    return SetVolumeMountPointA(mountPoint.c_str(), volumeName.c_str()) ? ErrorCode::Success : LastFailure();
}

ErrorCode DeleteVolumeMountPoint(const std::string& mountPoint)
{
    return DeleteVolumeMountPointA(mountPoint.c_str()) ? ErrorCode::Success : LastFailure();
}

std::string GetFreeDriveLetter()
{
    const DWORD used = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
        if (!(used & (1u << letter)))
            return std::string(1, static_cast<char>('A' + letter)) + ":\\";
    return {};
}

std::uint32_t GetMaxPassthroughTimeout()
{
    return kMaxPassthroughTimeout;
}

ErrorCode FromWindowsError(DWORD error)
{
    // Never destroyed: devices still close at program exit, after function statics are gone.
    static const auto& table = *new const std::map<DWORD, ErrorCode> {
        { ERROR_SUCCESS, ErrorCode::Success },
        { ERROR_CANCELLED, ErrorCode::Canceled },
        { ERROR_NOT_SUPPORTED, ErrorCode::NotSupported },
        { ERROR_INVALID_FUNCTION, ErrorCode::NotSupported },
        { ERROR_INVALID_PARAMETER, ErrorCode::InvalidParameter },
        { ERROR_INVALID_PASSWORD, ErrorCode::InvalidPassword },
        { ERROR_OUTOFMEMORY, ErrorCode::OutOfMemory },
        { ERROR_ACCESS_DENIED, ErrorCode::AccessDenied },
        { ERROR_INSUFFICIENT_BUFFER, ErrorCode::BufferTooSmall },
        { ERROR_MORE_DATA, ErrorCode::BufferTooSmall },
        { ERROR_FILE_NOT_FOUND, ErrorCode::FileNotFound },
        { ERROR_PATH_NOT_FOUND, ErrorCode::FileNotFound },
        { ERROR_NOT_READY, ErrorCode::DeviceNotReady },
        { ERROR_INVALID_NAME, ErrorCode::InvalidParameter },
        { ERROR_GEN_FAILURE, ErrorCode::DeviceError },
        { ERROR_IO_DEVICE, ErrorCode::DeviceError },
        { ERROR_SECTOR_NOT_FOUND, ErrorCode::InvalidRange },
        { ERROR_DEVICE_NOT_CONNECTED, ErrorCode::DeviceMissing },
        { ERROR_DEV_NOT_EXIST, ErrorCode::DeviceMissing },
        { ERROR_NO_SUCH_DEVICE, ErrorCode::DeviceMissing },
        { ERROR_SEM_TIMEOUT, ErrorCode::Timeout },
    };
    const auto found = table.find(error);
    if (found == table.end()) {
        qCCritical(lcPlatform) << "Encountered an unknown error code." << error;
        return ErrorCode::Unknown;
    }
    qCDebug(lcPlatform).noquote() << "Mapped Windows error" << error << "to"
                                  << QString::fromStdString(Common::DataStructs::ErrorCodeToString(found->second));
    return found->second;
}

ErrorCode FromStorageProtocolStatus(DWORD status)
{
    static const std::map<DWORD, ErrorCode> table {
        { STORAGE_PROTOCOL_STATUS_SUCCESS, ErrorCode::Success },
        { STORAGE_PROTOCOL_STATUS_ERROR, ErrorCode::DeviceError },
        { STORAGE_PROTOCOL_STATUS_INVALID_REQUEST, ErrorCode::InvalidParameter },
        { STORAGE_PROTOCOL_STATUS_NO_DEVICE, ErrorCode::DeviceMissing },
        { STORAGE_PROTOCOL_STATUS_BUSY, ErrorCode::DeviceNotReady },
        { STORAGE_PROTOCOL_STATUS_DATA_OVERRUN, ErrorCode::BufferTooSmall },
        { STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED, ErrorCode::NotSupported },
    };
    const auto found = table.find(status);
    if (found == table.end()) {
        qCCritical(lcPlatform) << "Encountered an unknown storage protocol status." << status;
        return ErrorCode::Unknown;
    }
    qCDebug(lcPlatform).noquote() << "Mapped storage protocol status" << status << "to"
                                  << QString::fromStdString(Common::DataStructs::ErrorCodeToString(found->second));
    return found->second;
}

Transport StorageBusTypeToTransport(DWORD busType)
{
    static const std::map<DWORD, Transport> table {
        { BusTypeScsi, Transport::Scsi },   { BusTypeAtapi, Transport::Ata },
        { BusTypeAta, Transport::Ata },     { BusTypeFibre, Transport::FibreChannel },
        { BusTypeUsb, Transport::Usb },     { BusTypeRAID, Transport::Raid },
        { BusTypeiScsi, Transport::Iscsi }, { BusTypeSas, Transport::Scsi },
        { BusTypeSata, Transport::Ata },    { BusTypeMmc, Transport::Mmc },
        { BusTypeNvme, Transport::Nvme },   { BusTypeUfs, Transport::Ufs },
    };
    const auto found = table.find(busType);
    if (found == table.end()) {
        qCCritical(lcPlatform) << "Encountered an unhandled StorageBusType." << busType;
        return Transport::Undetermined;
    }
    return found->second;
}

} // namespace Platform
