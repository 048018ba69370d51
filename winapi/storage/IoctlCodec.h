#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Decoders for the request structures that storage IOCTLs carry and encoders for the structures they
// answer with, in the public Windows x64 layouts. Each decoder reads the structure's own length and
// offset fields and checks them against the caller's buffers, as the Windows storage stack does.
namespace winapi::storage::Codec {

enum class Status {
    Ok,
    InvalidParameter, // malformed request: wrong length field, offsets outside the buffer, bad direction
    BufferTooSmall,   // the output buffer cannot hold even the fixed part of the answer
    MoreData,         // the answer was cut to fit; the count fields tell the full size
};

// Byte sizes of the fixed parts (x64).
inline constexpr std::size_t kAtaPassThroughDirectSize = 48;
inline constexpr std::size_t kScsiPassThroughDirectSize = 56;
inline constexpr std::size_t kScsiPassThroughDirectExSize = 64;
inline constexpr std::size_t kStorAddressBtl8Size = 12;
inline constexpr std::size_t kStorageProtocolCommandSize = 80;   // the command itself starts here
inline constexpr std::size_t kStorageProtocolCommandLength = 84; // the value of its Length field
inline constexpr std::size_t kNvmeCommandSize = 64;
inline constexpr std::size_t kPropertyQueryHeaderSize = 8;
inline constexpr std::size_t kProtocolSpecificDataSize = 40;
inline constexpr std::size_t kDescriptorHeaderSize = 8;
inline constexpr std::size_t kDeviceDescriptorSize = 40;
inline constexpr std::size_t kAdapterDescriptorSize = 32;
inline constexpr std::size_t kAccessAlignmentDescriptorSize = 28;
inline constexpr std::size_t kDiskGeometrySize = 24;
inline constexpr std::size_t kDiskGeometryExSize = 32; // Geometry and DiskSize; Data[] is optional
inline constexpr std::size_t kScsiAddressSize = 8;
inline constexpr std::size_t kStorageDeviceNumberSize = 12;
inline constexpr std::size_t kVolumeDiskExtentsHeaderSize = 8;
inline constexpr std::size_t kDiskExtentSize = 24;
inline constexpr std::size_t kScsiMaxCdbLength = 16;

// The eight-byte ATA register block: features, count, LBA low/mid/high, device, command (status on
// return, error in byte 0), reserved.
using TaskFile = std::array<std::uint8_t, 8>;

struct AtaPassThroughRequest {
    std::uint16_t ataFlags = 0;
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t timeoutSeconds = 0;
    std::uint8_t* data = nullptr;
    TaskFile previous {};
    TaskFile current {};
};

Status DecodeAtaPassThroughDirect(std::span<const std::uint8_t> in, std::size_t outLength,
                                  AtaPassThroughRequest& request);
// Copies the request into the output buffer (the caller may pass one buffer for both) with the returned registers.
std::size_t EncodeAtaPassThroughDirectReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                            const TaskFile& previous, const TaskFile& current);

enum class ScsiDirection : std::uint8_t { Out = 0, In = 1, Unspecified = 2, Bidirectional = 3 };

struct ScsiPassThroughRequest {
    bool extended = false;
    std::vector<std::uint8_t> cdb;
    ScsiDirection direction = ScsiDirection::Unspecified;
    std::uint8_t* dataIn = nullptr;
    std::uint32_t dataInLength = 0;
    const std::uint8_t* dataOut = nullptr;
    std::uint32_t dataOutLength = 0;
    std::uint32_t timeoutSeconds = 0;
    std::uint32_t senseOffset = 0;
    std::uint8_t senseLength = 0;
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
};

struct ScsiPassThroughReply {
    std::uint8_t scsiStatus = 0;
    std::vector<std::uint8_t> sense; // cut to the request's sense length
    std::uint32_t dataInTransferred = 0;
    std::uint32_t dataOutTransferred = 0;
};

Status DecodeScsiPassThroughDirect(std::span<const std::uint8_t> in, std::size_t outLength,
                                   ScsiPassThroughRequest& request);
Status DecodeScsiPassThroughDirectEx(std::span<const std::uint8_t> in, std::size_t outLength,
                                     ScsiPassThroughRequest& request);
// Writes the request header back with status, sense length, transfer counts and the sense bytes.
std::size_t EncodeScsiPassThroughReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                       const ScsiPassThroughRequest& request, const ScsiPassThroughReply& reply);

struct ProtocolCommandRequest {
    std::uint32_t protocolType = 0;
    std::uint32_t flags = 0;
    std::uint32_t timeoutSeconds = 0;
    std::uint32_t commandSpecific = 0;
    std::array<std::uint8_t, kNvmeCommandSize> command {};
    std::vector<std::uint8_t> dataToDevice;
    std::uint32_t dataFromDeviceOffset = 0;
    std::uint32_t dataFromDeviceLength = 0;
};

struct ProtocolCommandReply {
    std::uint32_t returnStatus = 0;
    std::uint32_t errorCode = 0;
    std::uint32_t fixedReturnData = 0;
    std::vector<std::uint8_t> dataFromDevice;
};

Status DecodeStorageProtocolCommand(std::span<const std::uint8_t> in, std::size_t outLength,
                                    ProtocolCommandRequest& request);
std::size_t EncodeStorageProtocolCommandReply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                              const ProtocolCommandRequest& request, const ProtocolCommandReply& reply);

struct PropertyQuery {
    std::uint32_t propertyId = 0;
    std::uint32_t queryType = 0;
};

struct ProtocolSpecificData {
    std::uint32_t protocolType = 0;
    std::uint32_t dataType = 0;
    std::uint32_t requestValue = 0;
    std::uint32_t requestSubValue = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t fixedReturnData = 0;
    std::uint32_t requestSubValue2 = 0;
    std::uint32_t requestSubValue3 = 0;
    std::uint32_t requestSubValue4 = 0;
};

Status DecodePropertyQuery(std::span<const std::uint8_t> in, PropertyQuery& query);
// The protocol-specific block that follows the query header; its data must fit the output buffer.
Status DecodeProtocolSpecificQuery(std::span<const std::uint8_t> in, std::size_t outLength, ProtocolSpecificData& data);
// STORAGE_PROTOCOL_DATA_DESCRIPTOR: the block echoed with the returned length, data after it.
Status EncodeProtocolDataDescriptor(std::span<std::uint8_t> out, const ProtocolSpecificData& request,
                                    std::span<const std::uint8_t> data, std::uint32_t fixedReturnData,
                                    std::size_t& written);

struct DeviceDescriptor {
    std::uint8_t deviceType = 0; // 0: direct-access block device
    std::uint8_t deviceTypeModifier = 0;
    bool removableMedia = false;
    bool commandQueueing = false;
    std::optional<std::string> vendorId;
    std::optional<std::string> productId;
    std::optional<std::string> productRevision;
    std::optional<std::string> serialNumber;
    std::uint32_t busType = 0;
};

struct AdapterDescriptor {
    std::uint32_t maximumTransferLength = 0;
    std::uint32_t maximumPhysicalPages = 0;
    std::uint32_t alignmentMask = 0;
    bool adapterUsesPio = false;
    bool commandQueueing = false;
    std::uint8_t busType = 0;
    std::uint16_t busMajorVersion = 0;
    std::uint16_t busMinorVersion = 0;
    std::uint8_t srbType = 0;
    std::uint8_t addressType = 0;
};

// Descriptors answer as much as fits, as Windows does; the Size field always gives the full size.
Status EncodeDeviceDescriptor(std::span<std::uint8_t> out, const DeviceDescriptor& descriptor, std::size_t& written);
Status EncodeAdapterDescriptor(std::span<std::uint8_t> out, const AdapterDescriptor& descriptor, std::size_t& written);
Status EncodeAccessAlignmentDescriptor(std::span<std::uint8_t> out, std::uint32_t logicalSector,
                                       std::uint32_t physicalSector, std::uint32_t alignmentOffset,
                                       std::size_t& written);

struct DiskGeometry {
    std::uint64_t diskSize = 0;
    std::uint32_t bytesPerSector = 512;
    bool removable = false;
};

Status EncodeDiskGeometryEx(std::span<std::uint8_t> out, const DiskGeometry& geometry, std::size_t& written);
Status EncodeScsiAddress(std::span<std::uint8_t> out, std::uint8_t port, std::uint8_t path, std::uint8_t target,
                         std::uint8_t lun, std::size_t& written);
Status EncodeStorageDeviceNumber(std::span<std::uint8_t> out, std::uint32_t deviceType, std::uint32_t deviceNumber,
                                 std::uint32_t partitionNumber, std::size_t& written);

struct DiskExtent {
    std::uint32_t diskNumber = 0;
    std::uint64_t startingOffset = 0;
    std::uint64_t length = 0;
};

// MoreData when not every extent fits: NumberOfDiskExtents still tells how many there are.
Status EncodeVolumeDiskExtents(std::span<std::uint8_t> out, std::span<const DiskExtent> extents, std::size_t& written);

} // namespace winapi::storage::Codec
