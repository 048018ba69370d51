#include "winapi/storage/IoctlCodec.h"

#include "winapi/storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace winapi::storage::Codec {

using namespace LittleEndian;

namespace {

// ATA_FLAGS_DATA_IN / ATA_FLAGS_DATA_OUT of the request's AtaFlags.
constexpr std::uint16_t kAtaFlagsDataIn = 0x02;
constexpr std::uint16_t kAtaFlagsDataOut = 0x04;
constexpr std::uint16_t kStorAddressTypeBtl8 = 1;
constexpr std::uint32_t kProtocolStructureVersion = 1;
constexpr std::uint8_t kMediaTypeRemovable = 11;
constexpr std::uint8_t kMediaTypeFixed = 12;
constexpr std::uint32_t kTracksPerCylinder = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kCacheLineBytes = 64;

bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Output and input are often one buffer; echo the request into the answer only when they differ.
void EchoRequest(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::size_t length)
{
    length = std::min({ length, in.size(), out.size() });
    if (length && in.data() != out.data())
        std::memmove(out.data(), in.data(), length);
}

TaskFile ReadTaskFile(const std::uint8_t* p, std::size_t offset)
{
    TaskFile registers {};
    std::memcpy(registers.data(), p + offset, registers.size());
    return registers;
}

std::size_t CopyOut(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& whole)
{
    const std::size_t n = std::min(out.size(), whole.size());
    std::memcpy(out.data(), whole.data(), n);
    return n;
}

} // namespace

Status DecodeAtaPassThroughDirect(std::span<const std::uint8_t> in, std::size_t outLength,
                                  AtaPassThroughRequest& request)
{
    if (in.size() < kAtaPassThroughDirectSize || Get16(in.data(), 0) != kAtaPassThroughDirectSize)
        return Status::InvalidParameter;
    if (outLength < kAtaPassThroughDirectSize)
        return Status::BufferTooSmall;
    const std::uint8_t* p = in.data();
    request.ataFlags = Get16(p, 2);
    request.pathId = p[4];
    request.targetId = p[5];
    request.lun = p[6];
    request.dataLength = Get32(p, 8);
    request.timeoutSeconds = Get32(p, 12);
    request.data = GetPointer(p, 24);
    request.previous = ReadTaskFile(p, 32);
    request.current = ReadTaskFile(p, 40);
    const bool dataIn = request.ataFlags & kAtaFlagsDataIn;
    const bool dataOut = request.ataFlags & kAtaFlagsDataOut;
    if (dataIn && dataOut)
        return Status::InvalidParameter;
    if ((dataIn || dataOut) && request.dataLength && !request.data)
        return Status::InvalidParameter;
    return Status::Ok;
}

std::size_t EncodeAtaPassThroughDirectReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                            const TaskFile& previous, const TaskFile& current)
{
    EchoRequest(in, out, kAtaPassThroughDirectSize);
    std::memcpy(out.data() + 32, previous.data(), previous.size());
    std::memcpy(out.data() + 40, current.data(), current.size());
    return kAtaPassThroughDirectSize;
}

Status DecodeScsiPassThroughDirect(std::span<const std::uint8_t> in, std::size_t outLength,
                                   ScsiPassThroughRequest& request)
{
    if (in.size() < kScsiPassThroughDirectSize || Get16(in.data(), 0) != kScsiPassThroughDirectSize)
        return Status::InvalidParameter;
    const std::uint8_t* p = in.data();
    request = {};
    request.extended = false;
    request.pathId = p[3];
    request.targetId = p[4];
    request.lun = p[5];
    const std::uint8_t cdbLength = p[6];
    request.senseLength = p[7];
    const std::uint8_t direction = p[8];
    const std::uint32_t transferLength = Get32(p, 12);
    request.timeoutSeconds = Get32(p, 16);
    std::uint8_t* buffer = GetPointer(p, 24);
    request.senseOffset = Get32(p, 32);
    if (cdbLength == 0 || cdbLength > kScsiMaxCdbLength)
        return Status::InvalidParameter;
    if (direction > static_cast<std::uint8_t>(ScsiDirection::Unspecified))
        return Status::InvalidParameter;
    if (transferLength && !buffer)
        return Status::InvalidParameter;
    if (request.senseLength
        && (request.senseOffset < kScsiPassThroughDirectSize
            || !Fits(request.senseOffset, request.senseLength, outLength)))
        return Status::InvalidParameter;
    request.cdb.assign(p + 36, p + 36 + cdbLength);
    request.direction = static_cast<ScsiDirection>(direction);
    if (request.direction == ScsiDirection::In) {
        request.dataIn = buffer;
        request.dataInLength = transferLength;
    } else if (request.direction == ScsiDirection::Out) {
        request.dataOut = buffer;
        request.dataOutLength = transferLength;
    }
    return Status::Ok;
}

Status DecodeScsiPassThroughDirectEx(std::span<const std::uint8_t> in, std::size_t outLength,
                                     ScsiPassThroughRequest& request)
{
    if (in.size() < kScsiPassThroughDirectExSize || Get32(in.data(), 0) != 0
        || Get32(in.data(), 4) != kScsiPassThroughDirectExSize)
        return Status::InvalidParameter;
    const std::uint8_t* p = in.data();
    request = {};
    request.extended = true;
    const std::uint32_t cdbLength = Get32(p, 8);
    const std::uint8_t addressLength = p[12];
    request.senseLength = p[14];
    const std::uint8_t direction = p[15];
    request.timeoutSeconds = Get32(p, 20);
    const std::uint32_t addressOffset = Get32(p, 24);
    request.senseOffset = Get32(p, 28);
    request.dataOutLength = Get32(p, 32);
    request.dataInLength = Get32(p, 36);
    request.dataOut = GetPointer(p, 40);
    request.dataIn = GetPointer(p, 48);
    if (cdbLength == 0 || !Fits(56, cdbLength, in.size()))
        return Status::InvalidParameter;
    if (addressLength < kStorAddressBtl8Size || !Fits(addressOffset, addressLength, in.size())
        || Get16(p, addressOffset) != kStorAddressTypeBtl8)
        return Status::InvalidParameter;
    if (direction > static_cast<std::uint8_t>(ScsiDirection::Bidirectional))
        return Status::InvalidParameter;
    if ((request.dataOutLength && !request.dataOut) || (request.dataInLength && !request.dataIn))
        return Status::InvalidParameter;
    if (request.senseLength && !Fits(request.senseOffset, request.senseLength, outLength))
        return Status::InvalidParameter;
    request.cdb.assign(p + 56, p + 56 + cdbLength);
    request.direction = static_cast<ScsiDirection>(direction);
    request.pathId = p[addressOffset + 8];
    request.targetId = p[addressOffset + 9];
    request.lun = p[addressOffset + 10];
    // Buffers that the direction does not use are not transferred.
    if (request.direction != ScsiDirection::In && request.direction != ScsiDirection::Bidirectional) {
        request.dataIn = nullptr;
        request.dataInLength = 0;
    }
    if (request.direction != ScsiDirection::Out && request.direction != ScsiDirection::Bidirectional) {
        request.dataOut = nullptr;
        request.dataOutLength = 0;
    }
    return Status::Ok;
}

std::size_t EncodeScsiPassThroughReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                       const ScsiPassThroughRequest& request, const ScsiPassThroughReply& reply)
{
    const std::size_t headerSize = request.extended ? kScsiPassThroughDirectExSize : kScsiPassThroughDirectSize;
    EchoRequest(in, out, in.size());
    const std::size_t senseLength = std::min<std::size_t>(reply.sense.size(), request.senseLength);
    std::uint8_t* p = out.data();
    if (request.extended) {
        p[13] = reply.scsiStatus;
        p[14] = static_cast<std::uint8_t>(senseLength);
        Put32(p, 32, reply.dataOutTransferred);
        Put32(p, 36, reply.dataInTransferred);
    } else {
        p[2] = reply.scsiStatus;
        p[7] = static_cast<std::uint8_t>(senseLength);
        Put32(p, 12, request.direction == ScsiDirection::In ? reply.dataInTransferred : reply.dataOutTransferred);
    }
    if (senseLength)
        std::memcpy(p + request.senseOffset, reply.sense.data(), senseLength);
    return std::max<std::size_t>(headerSize, senseLength ? request.senseOffset + senseLength : 0);
}

Status DecodeStorageProtocolCommand(std::span<const std::uint8_t> in, std::size_t outLength,
                                    ProtocolCommandRequest& request)
{
    if (in.size() < kStorageProtocolCommandSize)
        return Status::InvalidParameter;
    const std::uint8_t* p = in.data();
    if (Get32(p, 0) != kProtocolStructureVersion || Get32(p, 4) != kStorageProtocolCommandLength)
        return Status::InvalidParameter;
    request = {};
    request.protocolType = Get32(p, 8);
    request.flags = Get32(p, 12);
    const std::uint32_t commandLength = Get32(p, 24);
    const std::uint32_t errorInfoLength = Get32(p, 28);
    const std::uint32_t toDeviceLength = Get32(p, 32);
    request.dataFromDeviceLength = Get32(p, 36);
    request.timeoutSeconds = Get32(p, 40);
    const std::uint32_t errorInfoOffset = Get32(p, 44);
    const std::uint32_t toDeviceOffset = Get32(p, 48);
    request.dataFromDeviceOffset = Get32(p, 52);
    request.commandSpecific = Get32(p, 56);
    if (commandLength != kNvmeCommandSize || !Fits(kStorageProtocolCommandSize, commandLength, in.size()))
        return Status::InvalidParameter;
    const std::uint64_t commandEnd = kStorageProtocolCommandSize + commandLength;
    if (errorInfoLength && !Fits(errorInfoOffset, errorInfoLength, outLength))
        return Status::InvalidParameter;
    if (toDeviceLength && (toDeviceOffset < commandEnd || !Fits(toDeviceOffset, toDeviceLength, in.size())))
        return Status::InvalidParameter;
    if (request.dataFromDeviceLength
        && (request.dataFromDeviceOffset < commandEnd
            || !Fits(request.dataFromDeviceOffset, request.dataFromDeviceLength, outLength)))
        return Status::InvalidParameter;
    std::memcpy(request.command.data(), p + kStorageProtocolCommandSize, kNvmeCommandSize);
    if (toDeviceLength)
        request.dataToDevice.assign(p + toDeviceOffset, p + toDeviceOffset + toDeviceLength);
    return Status::Ok;
}

std::size_t EncodeStorageProtocolCommandReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                              const ProtocolCommandRequest& request, const ProtocolCommandReply& reply)
{
    EchoRequest(in, out, in.size());
    std::uint8_t* p = out.data();
    Put32(p, 16, reply.returnStatus);
    Put32(p, 20, reply.errorCode);
    Put32(p, 64, reply.fixedReturnData);
    const std::size_t returned = std::min<std::size_t>(reply.dataFromDevice.size(), request.dataFromDeviceLength);
    Put32(p, 36, static_cast<std::uint32_t>(returned));
    if (returned)
        std::memcpy(p + request.dataFromDeviceOffset, reply.dataFromDevice.data(), returned);
    return std::max<std::size_t>(kStorageProtocolCommandLength, returned ? request.dataFromDeviceOffset + returned : 0);
}

Status DecodePropertyQuery(std::span<const std::uint8_t> in, PropertyQuery& query)
{
    if (in.size() < kPropertyQueryHeaderSize)
        return Status::InvalidParameter;
    query.propertyId = Get32(in.data(), 0);
    query.queryType = Get32(in.data(), 4);
    return Status::Ok;
}

Status DecodeProtocolSpecificQuery(std::span<const std::uint8_t> in, std::size_t outLength, ProtocolSpecificData& data)
{
    if (in.size() < kPropertyQueryHeaderSize + kProtocolSpecificDataSize)
        return Status::InvalidParameter;
    const std::uint8_t* p = in.data() + kPropertyQueryHeaderSize;
    data.protocolType = Get32(p, 0);
    data.dataType = Get32(p, 4);
    data.requestValue = Get32(p, 8);
    data.requestSubValue = Get32(p, 12);
    data.dataOffset = Get32(p, 16);
    data.dataLength = Get32(p, 20);
    data.fixedReturnData = Get32(p, 24);
    data.requestSubValue2 = Get32(p, 28);
    data.requestSubValue3 = Get32(p, 32);
    data.requestSubValue4 = Get32(p, 36);
    if (data.dataOffset < kProtocolSpecificDataSize)
        return Status::InvalidParameter;
    if (!Fits(kDescriptorHeaderSize + std::uint64_t(data.dataOffset), data.dataLength, outLength))
        return Status::BufferTooSmall;
    return Status::Ok;
}

Status EncodeProtocolDataDescriptor(std::span<std::uint8_t> out, const ProtocolSpecificData& request,
                                    std::span<const std::uint8_t> data, std::uint32_t fixedReturnData,
                                    std::size_t& written)
{
    const std::size_t dataStart = kDescriptorHeaderSize + request.dataOffset;
    if (out.size() < dataStart)
        return Status::BufferTooSmall;
    const std::size_t length = std::min<std::size_t>({ data.size(), request.dataLength, out.size() - dataStart });
    std::uint8_t* p = out.data();
    std::memset(p, 0, dataStart);
    Put32(p, 0, kDescriptorHeaderSize + kProtocolSpecificDataSize);
    Put32(p, 4, kDescriptorHeaderSize + kProtocolSpecificDataSize);
    std::uint8_t* block = p + kDescriptorHeaderSize;
    Put32(block, 0, request.protocolType);
    Put32(block, 4, request.dataType);
    Put32(block, 8, request.requestValue);
    Put32(block, 12, request.requestSubValue);
    Put32(block, 16, request.dataOffset);
    Put32(block, 20, static_cast<std::uint32_t>(length));
    Put32(block, 24, fixedReturnData);
    Put32(block, 28, request.requestSubValue2);
    Put32(block, 32, request.requestSubValue3);
    Put32(block, 36, request.requestSubValue4);
    if (length)
        std::memcpy(p + dataStart, data.data(), length);
    written = dataStart + length;
    return Status::Ok;
}

Status EncodeDeviceDescriptor(std::span<std::uint8_t> out, const DeviceDescriptor& descriptor, std::size_t& written)
{
    if (out.size() < kDescriptorHeaderSize)
        return Status::BufferTooSmall;
    std::vector<std::uint8_t> whole(kDeviceDescriptorSize, 0);
    auto appendText = [&whole](const std::optional<std::string>& text) -> std::uint32_t {
        if (!text)
            return 0;
        const auto offset = static_cast<std::uint32_t>(whole.size());
        whole.insert(whole.end(), text->begin(), text->end());
        whole.push_back(0);
        return offset;
    };
    const std::uint32_t vendor = appendText(descriptor.vendorId);
    const std::uint32_t product = appendText(descriptor.productId);
    const std::uint32_t revision = appendText(descriptor.productRevision);
    const std::uint32_t serial = appendText(descriptor.serialNumber);
    std::uint8_t* p = whole.data();
    Put32(p, 0, kDeviceDescriptorSize);
    Put32(p, 4, static_cast<std::uint32_t>(whole.size()));
    p[8] = descriptor.deviceType;
    p[9] = descriptor.deviceTypeModifier;
    p[10] = descriptor.removableMedia;
    p[11] = descriptor.commandQueueing;
    Put32(p, 12, vendor);
    Put32(p, 16, product);
    Put32(p, 20, revision);
    Put32(p, 24, serial);
    Put32(p, 28, descriptor.busType);
    Put32(p, 32, 0);
    written = CopyOut(out, whole);
    return Status::Ok;
}

Status EncodeAdapterDescriptor(std::span<std::uint8_t> out, const AdapterDescriptor& descriptor, std::size_t& written)
{
    if (out.size() < kDescriptorHeaderSize)
        return Status::BufferTooSmall;
    std::vector<std::uint8_t> whole(kAdapterDescriptorSize, 0);
    std::uint8_t* p = whole.data();
    Put32(p, 0, kAdapterDescriptorSize);
    Put32(p, 4, kAdapterDescriptorSize);
    Put32(p, 8, descriptor.maximumTransferLength);
    Put32(p, 12, descriptor.maximumPhysicalPages);
    Put32(p, 16, descriptor.alignmentMask);
    p[20] = descriptor.adapterUsesPio;
    p[21] = 0;
    p[22] = descriptor.commandQueueing;
    p[23] = 0;
    p[24] = descriptor.busType;
    Put16(p, 26, descriptor.busMajorVersion);
    Put16(p, 28, descriptor.busMinorVersion);
    p[30] = descriptor.srbType;
    p[31] = descriptor.addressType;
    written = CopyOut(out, whole);
    return Status::Ok;
}

Status EncodeAccessAlignmentDescriptor(std::span<std::uint8_t> out, std::uint32_t logicalSector,
                                       std::uint32_t physicalSector, std::uint32_t alignmentOffset,
                                       std::size_t& written)
{
    if (out.size() < kDescriptorHeaderSize)
        return Status::BufferTooSmall;
    std::vector<std::uint8_t> whole(kAccessAlignmentDescriptorSize, 0);
    std::uint8_t* p = whole.data();
    Put32(p, 0, kAccessAlignmentDescriptorSize);
    Put32(p, 4, kAccessAlignmentDescriptorSize);
    Put32(p, 8, kCacheLineBytes);
    Put32(p, 12, 0);
    Put32(p, 16, logicalSector);
    Put32(p, 20, physicalSector);
    Put32(p, 24, alignmentOffset);
    written = CopyOut(out, whole);
    return Status::Ok;
}

Status EncodeDiskGeometryEx(std::span<std::uint8_t> out, const DiskGeometry& geometry, std::size_t& written)
{
    if (out.size() < kDiskGeometryExSize)
        return Status::BufferTooSmall;
    std::uint8_t* p = out.data();
    std::memset(p, 0, kDiskGeometryExSize);
    const std::uint64_t cylinderBytes = std::uint64_t(kTracksPerCylinder) * kSectorsPerTrack * geometry.bytesPerSector;
    Put64(p, 0, cylinderBytes ? geometry.diskSize / cylinderBytes : 0);
    Put32(p, 8, geometry.removable ? kMediaTypeRemovable : kMediaTypeFixed);
    Put32(p, 12, kTracksPerCylinder);
    Put32(p, 16, kSectorsPerTrack);
    Put32(p, 20, geometry.bytesPerSector);
    Put64(p, 24, geometry.diskSize);
    written = kDiskGeometryExSize;
    return Status::Ok;
}

Status EncodeScsiAddress(std::span<std::uint8_t> out, std::uint8_t port, std::uint8_t path, std::uint8_t target,
                         std::uint8_t lun, std::size_t& written)
{
    if (out.size() < kScsiAddressSize)
        return Status::BufferTooSmall;
    std::uint8_t* p = out.data();
    Put32(p, 0, kScsiAddressSize);
    p[4] = port;
    p[5] = path;
    p[6] = target;
    p[7] = lun;
    written = kScsiAddressSize;
    return Status::Ok;
}

Status EncodeStorageDeviceNumber(std::span<std::uint8_t> out, std::uint32_t deviceType, std::uint32_t deviceNumber,
                                 std::uint32_t partitionNumber, std::size_t& written)
{
    if (out.size() < kStorageDeviceNumberSize)
        return Status::BufferTooSmall;
    Put32(out.data(), 0, deviceType);
    Put32(out.data(), 4, deviceNumber);
    Put32(out.data(), 8, partitionNumber);
    written = kStorageDeviceNumberSize;
    return Status::Ok;
}

Status EncodeVolumeDiskExtents(std::span<std::uint8_t> out, std::span<const DiskExtent> extents, std::size_t& written)
{
    if (out.size() < kVolumeDiskExtentsHeaderSize + kDiskExtentSize)
        return Status::BufferTooSmall;
    std::uint8_t* p = out.data();
    std::memset(p, 0, kVolumeDiskExtentsHeaderSize);
    Put32(p, 0, static_cast<std::uint32_t>(extents.size()));
    const std::size_t room = (out.size() - kVolumeDiskExtentsHeaderSize) / kDiskExtentSize;
    const std::size_t count = std::min(room, extents.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* e = p + kVolumeDiskExtentsHeaderSize + i * kDiskExtentSize;
        Put32(e, 0, extents[i].diskNumber);
        Put32(e, 4, 0);
        Put64(e, 8, extents[i].startingOffset);
        Put64(e, 16, extents[i].length);
    }
    written = kVolumeDiskExtentsHeaderSize + count * kDiskExtentSize;
    return count < extents.size() ? Status::MoreData : Status::Ok;
}

} // namespace winapi::storage::Codec
