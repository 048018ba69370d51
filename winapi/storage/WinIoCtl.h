/*
 * Supplies the Windows storage control codes, enums and structures for builds on other hosts, and
 * on Windows pulls in the system headers instead. The structures are exchanged as raw bytes, so
 * field order, width and padding are part of the contract, and the static_asserts pin the sizes
 * and offsets that matter. Several structures end in an array of one element that stands for a
 * tail of variable length, so their sizeof is not the size of a full reply.
 */
#pragma once

// Storage and disk control codes and the structures they carry, in the Windows x64 layouts.
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else

#include "winapi/base/Types.h"

#include <cstddef>

// CTL_CODE: device type << 16 | access << 14 | function << 2 | method.
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
// By the formula above, 0x002D1080 is device type 0x2D, access 0, function 0x420 and method 0.
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr DWORD IOCTL_STORAGE_RESET_DEVICE = 0x002D5010;
// The low half 0xD3C0 splits into access 3, which is read and write together, function 0x4F0 and
// method 0. The query codes with access 0 ask for neither right.
constexpr DWORD IOCTL_STORAGE_PROTOCOL_COMMAND = 0x002DD3C0;
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY_EX = 0x000700A0;
constexpr DWORD IOCTL_DISK_UPDATE_PROPERTIES = 0x00070140;
constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT_EX = 0x00070050;
constexpr DWORD IOCTL_STORAGE_CHECK_VERIFY2 = 0x002D0800;
constexpr DWORD IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x00560000;
// Device type 9 with functions 6, 7 and 8. The method takes the two lowest bits, so neighbouring
// functions lie 4 apart.
constexpr DWORD FSCTL_LOCK_VOLUME = 0x00090018;
constexpr DWORD FSCTL_UNLOCK_VOLUME = 0x0009001C;
constexpr DWORD FSCTL_DISMOUNT_VOLUME = 0x00090020;

// The same number forms the upper half of the IOCTL_DISK codes, and VolumeHandle reports it as the
// device type of a volume's disk.
constexpr DWORD FILE_DEVICE_DISK = 0x00000007;

// Device-interface class of disks and the setup class of disk drives.
inline constexpr GUID GUID_DEVINTERFACE_DISK
    = { 0x53F56307, 0xB6BF, 0x11D0, { 0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B } };
inline constexpr GUID GUID_DEVCLASS_DISKDRIVE
    = { 0x4D36E967, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };

// The values travel in the query buffer, so they are written out. The numbering jumps from 6 to 49
// for the protocol-specific properties.
enum STORAGE_PROPERTY_ID {
    StorageDeviceProperty = 0,
    StorageAdapterProperty = 1,
    StorageDeviceIdProperty = 2,
    StorageDeviceUniqueIdProperty = 3,
    StorageDeviceWriteCacheProperty = 4,
    StorageMiniportProperty = 5,
    StorageAccessAlignmentProperty = 6,
    StorageAdapterProtocolSpecificProperty = 49,
    StorageDeviceProtocolSpecificProperty = 50,
};
using PSTORAGE_PROPERTY_ID = STORAGE_PROPERTY_ID*;

enum STORAGE_QUERY_TYPE {
    PropertyStandardQuery = 0,
    PropertyExistsQuery = 1,
    PropertyMaskQuery = 2,
};

// The parameters begin at byte 8. A protocol-specific query lays a STORAGE_PROTOCOL_SPECIFIC_DATA
// over them, so it needs 8 + 40 = 48 bytes, not the 12 that sizeof gives.
struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    BYTE AdditionalParameters[1];
};
using PSTORAGE_PROPERTY_QUERY = STORAGE_PROPERTY_QUERY*;

// The descriptors below start with these same two fields. A caller can fetch just these 8 bytes,
// read Size and then ask again with a buffer that is large enough.
struct STORAGE_DESCRIPTOR_HEADER {
    DWORD Version;
    DWORD Size;
};

enum STORAGE_BUS_TYPE {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeSsa = 5,
    BusTypeFibre = 6,
    BusTypeUsb = 7,
    BusTypeRAID = 8,
    BusTypeiScsi = 9,
    BusTypeSas = 10,
    BusTypeSata = 11,
    BusTypeSd = 12,
    BusTypeMmc = 13,
    BusTypeVirtual = 14,
    BusTypeFileBackedVirtual = 15,
    BusTypeSpaces = 16,
    BusTypeNvme = 17,
    BusTypeSCM = 18,
    BusTypeUfs = 19,
    BusTypeMax = 20,
    BusTypeMaxReserved = 0x7F,
};

// The four string offsets count from the start of this structure, and the strings lie behind the
// fixed fields. RawDeviceProperties begins at byte 36, while padding brings sizeof to 40.
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};
using PSTORAGE_DEVICE_DESCRIPTOR = STORAGE_DEVICE_DESCRIPTOR*;

constexpr BYTE SRB_TYPE_SCSI_REQUEST_BLOCK = 0;
constexpr BYTE SRB_TYPE_STORAGE_REQUEST_BLOCK = 1;
constexpr BYTE STORAGE_ADDRESS_TYPE_BTL8 = 0;

struct STORAGE_ADAPTER_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    DWORD MaximumTransferLength;
    DWORD MaximumPhysicalPages;
    DWORD AlignmentMask;
    BOOLEAN AdapterUsesPio;
    BOOLEAN AdapterScansDown;
    BOOLEAN CommandQueueing;
    BOOLEAN AcceleratedTransfer;
    // One byte here, but a four-byte enum in STORAGE_DEVICE_DESCRIPTOR. It sits at byte 24, and a
    // padding byte follows so that the next WORD starts at 26.
    BYTE BusType;
    WORD BusMajorVersion;
    WORD BusMinorVersion;
    BYTE SrbType;
    BYTE AddressType;
};
using PSTORAGE_ADAPTER_DESCRIPTOR = STORAGE_ADAPTER_DESCRIPTOR*;

// Logical and physical sector sizes can differ: a drive that emulates 512-byte sectors on
// 4096-byte ones reports 512 and 4096.
struct STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    DWORD BytesPerCacheLine;
    DWORD BytesOffsetForCacheAlignment;
    DWORD BytesPerLogicalSector;
    DWORD BytesPerPhysicalSector;
    DWORD BytesOffsetForSectorAlignment;
};
using PSTORAGE_ACCESS_ALIGNMENT_DESCRIPTOR = STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR*;

enum STORAGE_PROTOCOL_TYPE {
    ProtocolTypeUnknown = 0,
    ProtocolTypeScsi = 1,
    ProtocolTypeAta = 2,
    ProtocolTypeNvme = 3,
    ProtocolTypeSd = 4,
    ProtocolTypeUfs = 5,
    ProtocolTypeProprietary = 0x7E,
    ProtocolTypeMaxReserved = 0x7F,
};

enum STORAGE_PROTOCOL_NVME_DATA_TYPE {
    NVMeDataTypeUnknown = 0,
    NVMeDataTypeIdentify = 1,
    NVMeDataTypeLogPage = 2,
    NVMeDataTypeFeature = 3,
};

// ProtocolDataOffset counts from the start of this structure, not from the descriptor around it.
// An offset of 40 therefore means data right behind it, which is byte 48 of a
// STORAGE_PROTOCOL_DATA_DESCRIPTOR.
struct STORAGE_PROTOCOL_SPECIFIC_DATA {
    STORAGE_PROTOCOL_TYPE ProtocolType;
    DWORD DataType;
    DWORD ProtocolDataRequestValue;
    DWORD ProtocolDataRequestSubValue;
    DWORD ProtocolDataOffset;
    DWORD ProtocolDataLength;
    DWORD FixedProtocolReturnData;
    DWORD ProtocolDataRequestSubValue2;
    DWORD ProtocolDataRequestSubValue3;
    DWORD ProtocolDataRequestSubValue4;
};
using PSTORAGE_PROTOCOL_SPECIFIC_DATA = STORAGE_PROTOCOL_SPECIFIC_DATA*;

struct STORAGE_PROTOCOL_DATA_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecificData;
};
using PSTORAGE_PROTOCOL_DATA_DESCRIPTOR = STORAGE_PROTOCOL_DATA_DESCRIPTOR*;

constexpr DWORD STORAGE_PROTOCOL_STRUCTURE_VERSION = 1;
constexpr DWORD STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST = 0x80000000;
constexpr DWORD STORAGE_PROTOCOL_COMMAND_LENGTH_NVME = 0x40;
constexpr DWORD STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND = 0x01;
constexpr DWORD STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND = 0x02;

// Zero means pending, not success, so a zeroed STORAGE_PROTOCOL_COMMAND does not read as
// completed.
constexpr DWORD STORAGE_PROTOCOL_STATUS_PENDING = 0x0;
constexpr DWORD STORAGE_PROTOCOL_STATUS_SUCCESS = 0x1;
constexpr DWORD STORAGE_PROTOCOL_STATUS_ERROR = 0x2;
constexpr DWORD STORAGE_PROTOCOL_STATUS_INVALID_REQUEST = 0x3;
constexpr DWORD STORAGE_PROTOCOL_STATUS_NO_DEVICE = 0x4;
constexpr DWORD STORAGE_PROTOCOL_STATUS_BUSY = 0x5;
constexpr DWORD STORAGE_PROTOCOL_STATUS_DATA_OVERRUN = 0x6;
constexpr DWORD STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES = 0x7;
constexpr DWORD STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED = 0xFF;

// The buffer offsets count from the start of this structure. The command bytes begin at 80, so an
// NVMe command of 0x40 bytes ends at 144, and error or data buffers have to lie beyond that.
struct STORAGE_PROTOCOL_COMMAND {
    DWORD Version;
    DWORD Length;
    STORAGE_PROTOCOL_TYPE ProtocolType;
    DWORD Flags;
    DWORD ReturnStatus;
    DWORD ErrorCode;
    DWORD CommandLength;
    DWORD ErrorInfoLength;
    DWORD DataToDeviceTransferLength;
    DWORD DataFromDeviceTransferLength;
    DWORD TimeOutValue;
    DWORD ErrorInfoOffset;
    DWORD DataToDeviceBufferOffset;
    DWORD DataFromDeviceBufferOffset;
    DWORD CommandSpecific;
    DWORD Reserved0;
    DWORD FixedProtocolReturnData;
    DWORD Reserved1[3];
    BYTE Command[1];
};
using PSTORAGE_PROTOCOL_COMMAND = STORAGE_PROTOCOL_COMMAND*;

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};
using PSTORAGE_DEVICE_NUMBER = STORAGE_DEVICE_NUMBER*;

enum MEDIA_TYPE {
    Unknown = 0,
    RemovableMedia = 11,
    FixedMedia = 12,
};

// The capacity is the product of the four counts. With 255 tracks, 63 sectors and 512 bytes a
// cylinder holds 8225280 bytes, so a disk that is not a whole number of cylinders needs DiskSize
// in DISK_GEOMETRY_EX for its exact length.
struct DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};

struct DISK_GEOMETRY_EX {
    DISK_GEOMETRY Geometry;
    LARGE_INTEGER DiskSize;
    BYTE Data[1];
};
using PDISK_GEOMETRY_EX = DISK_GEOMETRY_EX*;

// LARGE_INTEGER is aligned to 8, so four padding bytes follow DiskNumber and the size is 24, not
// 20.
struct DISK_EXTENT {
    DWORD DiskNumber;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER ExtentLength;
};

// A reply with n extents takes 8 + 24 * n bytes: 32 for one and 56 for two.
struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    DISK_EXTENT Extents[1];
};
using PVOLUME_DISK_EXTENTS = VOLUME_DISK_EXTENTS*;

// A changed field type or packing stops the build here instead of shifting bytes in the buffers.
// The sizes include trailing padding.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40 && offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(sizeof(STORAGE_ADAPTER_DESCRIPTOR) == 32 && offsetof(STORAGE_ADAPTER_DESCRIPTOR, SrbType) == 30);
static_assert(sizeof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR) == 28);
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
static_assert(sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == 48);
static_assert(sizeof(STORAGE_PROTOCOL_COMMAND) == 84 && offsetof(STORAGE_PROTOCOL_COMMAND, Command) == 80);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, FixedProtocolReturnData) == 64);
static_assert(sizeof(DISK_GEOMETRY) == 24 && offsetof(DISK_GEOMETRY_EX, DiskSize) == 24);
static_assert(sizeof(DISK_EXTENT) == 24 && offsetof(VOLUME_DISK_EXTENTS, Extents) == 8);

// IOCTL_DISK_GET_DRIVE_LAYOUT_EX. An MBR layout lists its four primary slots, empty ones
// (type 0) included; a GPT layout lists the used entries only.
enum PARTITION_STYLE {
    PARTITION_STYLE_MBR = 0,
    PARTITION_STYLE_GPT = 1,
    PARTITION_STYLE_RAW = 2,
};

struct PARTITION_INFORMATION_MBR {
    BYTE PartitionType;
    BOOLEAN BootIndicator;
    BOOLEAN RecognizedPartition;
    DWORD HiddenSectors;
    GUID PartitionId;
};

// The fields add up to 16 + 16 + 8 + 72 = 112 bytes. This is the larger union member, so it sets
// the size of a partition entry.
struct PARTITION_INFORMATION_GPT {
    GUID PartitionType;
    GUID PartitionId;
    DWORD64 Attributes;
    WORD Name[36]; // UTF-16 code units, whatever the host's wchar_t
};

struct PARTITION_INFORMATION_EX {
    PARTITION_STYLE PartitionStyle;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER PartitionLength;
    DWORD PartitionNumber;
    BOOLEAN RewritePartition;
    BOOLEAN IsServicePartition;
    // PartitionStyle tells which member holds data. The union starts at byte 32, and 32 + 112
    // gives the 144 asserted below for MBR entries too.
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
};

struct DRIVE_LAYOUT_INFORMATION_MBR {
    DWORD Signature;
    DWORD CheckSum;
};

struct DRIVE_LAYOUT_INFORMATION_GPT {
    GUID DiskId;
    LARGE_INTEGER StartingUsableOffset;
    LARGE_INTEGER UsableLength;
    DWORD MaxPartitionCount;
};

// PartitionStyle is a plain DWORD here but an enum in the entries, with the same values. A layout
// with n entries takes 48 + 144 * n bytes, so the four slots of an MBR disk need 624.
struct DRIVE_LAYOUT_INFORMATION_EX {
    DWORD PartitionStyle;
    DWORD PartitionCount;
    union {
        DRIVE_LAYOUT_INFORMATION_MBR Mbr;
        DRIVE_LAYOUT_INFORMATION_GPT Gpt;
    };
    PARTITION_INFORMATION_EX PartitionEntry[1];
};
using PDRIVE_LAYOUT_INFORMATION_EX = DRIVE_LAYOUT_INFORMATION_EX*;

static_assert(sizeof(PARTITION_INFORMATION_EX) == 144 && offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == 48);

#endif
