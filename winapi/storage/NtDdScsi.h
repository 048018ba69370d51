#pragma once

// ATA and SCSI pass-through requests and the SCSI address, in the Windows x64 layouts.
#ifdef _WIN32
#include <windows.h>
#include <ntddscsi.h>
#else

#include "winapi/base/Types.h"

#include <cstddef>

constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x0004D014;
constexpr DWORD IOCTL_SCSI_GET_ADDRESS = 0x00041018;
constexpr DWORD IOCTL_ATA_PASS_THROUGH_DIRECT = 0x0004D030;
constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT_EX = 0x0004D048;

constexpr USHORT ATA_FLAGS_DRDY_REQUIRED = 0x01;
constexpr USHORT ATA_FLAGS_DATA_IN = 0x02;
constexpr USHORT ATA_FLAGS_DATA_OUT = 0x04;
constexpr USHORT ATA_FLAGS_48BIT_COMMAND = 0x08;
constexpr USHORT ATA_FLAGS_USE_DMA = 0x10;
constexpr USHORT ATA_FLAGS_NO_MULTIPLE = 0x20;

constexpr UCHAR SCSI_IOCTL_DATA_OUT = 0;
constexpr UCHAR SCSI_IOCTL_DATA_IN = 1;
constexpr UCHAR SCSI_IOCTL_DATA_UNSPECIFIED = 2;
constexpr UCHAR SCSI_IOCTL_DATA_BIDIRECTIONAL = 3;

constexpr USHORT STOR_ADDRESS_TYPE_BTL8 = 1;
constexpr ULONG STOR_ADDR_BTL8_ADDRESS_LENGTH = 4;

struct ATA_PASS_THROUGH_DIRECT {
    USHORT Length;
    USHORT AtaFlags;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR ReservedAsUchar;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    ULONG ReservedAsUlong;
    PVOID DataBuffer;
    UCHAR PreviousTaskFile[8];
    UCHAR CurrentTaskFile[8];
};
using PATA_PASS_THROUGH_DIRECT = ATA_PASS_THROUGH_DIRECT*;

struct SCSI_PASS_THROUGH_DIRECT {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    PVOID DataBuffer;
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
};
using PSCSI_PASS_THROUGH_DIRECT = SCSI_PASS_THROUGH_DIRECT*;

struct SCSI_PASS_THROUGH_DIRECT_EX {
    ULONG Version;
    ULONG Length;
    ULONG CdbLength;
    UCHAR StorAddressLength;
    UCHAR ScsiStatus;
    UCHAR SenseInfoLength;
    UCHAR DataDirection;
    ULONG Reserved;
    ULONG TimeOutValue;
    ULONG StorAddressOffset;
    ULONG SenseInfoOffset;
    ULONG DataOutTransferLength;
    ULONG DataInTransferLength;
    PVOID DataOutBuffer;
    PVOID DataInBuffer;
    UCHAR Cdb[1];
};
using PSCSI_PASS_THROUGH_DIRECT_EX = SCSI_PASS_THROUGH_DIRECT_EX*;

struct STOR_ADDRESS_BTL8 {
    USHORT Type;
    USHORT Port;
    ULONG AddressLength;
    UCHAR Path;
    UCHAR Target;
    UCHAR Lun;
    UCHAR Reserved;
};
using PSTOR_ADDRESS_BTL8 = STOR_ADDRESS_BTL8*;

struct SCSI_ADDRESS {
    ULONG Length;
    UCHAR PortNumber;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
};
using PSCSI_ADDRESS = SCSI_ADDRESS*;

static_assert(sizeof(ATA_PASS_THROUGH_DIRECT) == 48 && offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile) == 40);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56 && offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24
              && offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT_EX) == 64 && offsetof(SCSI_PASS_THROUGH_DIRECT_EX, Cdb) == 56);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT_EX, DataInBuffer) == 48);
static_assert(sizeof(STOR_ADDRESS_BTL8) == 12);
static_assert(sizeof(SCSI_ADDRESS) == 8);

#endif
