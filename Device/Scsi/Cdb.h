#pragma once

#include <array>
#include <cstdint>

// Command descriptor blocks of the SCSI commands the SCSI device class sends, built
// apart from their transport. Multi-byte fields are big-endian, as the standards say.
namespace Scsi {

// Operation codes (SPC-5 and SBC-4 command tables).
namespace Op {
constexpr std::uint8_t TestUnitReady = 0x00;
constexpr std::uint8_t FormatUnit = 0x04;
constexpr std::uint8_t Read6 = 0x08;
constexpr std::uint8_t Write6 = 0x0A;
constexpr std::uint8_t Inquiry = 0x12;
constexpr std::uint8_t ModeSelect6 = 0x15;
constexpr std::uint8_t ModeSense6 = 0x1A;
constexpr std::uint8_t StartStopUnit = 0x1B;
constexpr std::uint8_t SendDiagnostic = 0x1D;
constexpr std::uint8_t ReadCapacity10 = 0x25;
constexpr std::uint8_t Read10 = 0x28;
constexpr std::uint8_t Write10 = 0x2A;
constexpr std::uint8_t ReadDefectData10 = 0x37;
constexpr std::uint8_t WriteSame10 = 0x41;
constexpr std::uint8_t Sanitize = 0x48;
constexpr std::uint8_t LogSense = 0x4D;
constexpr std::uint8_t ModeSelect10 = 0x55;
constexpr std::uint8_t ModeSense10 = 0x5A;
constexpr std::uint8_t Read16 = 0x88;
constexpr std::uint8_t Write16 = 0x8A;
constexpr std::uint8_t SynchronizeCache16 = 0x91;
constexpr std::uint8_t WriteSame16 = 0x93;
constexpr std::uint8_t ZoneManagementOut = 0x94;
constexpr std::uint8_t ZoneManagementIn = 0x95;
constexpr std::uint8_t ServiceActionIn16 = 0x9E;
constexpr std::uint8_t ReportLuns = 0xA0;
constexpr std::uint8_t MaintenanceIn = 0xA3;
constexpr std::uint8_t Read12 = 0xA8;
constexpr std::uint8_t Write12 = 0xAA;
} // namespace Op

// Service actions of SERVICE ACTION IN (16) and MAINTENANCE IN.
namespace ServiceAction {
constexpr std::uint16_t ReadCapacity16 = 0x10;
constexpr std::uint16_t GetPhysicalElementStatus = 0x17;
constexpr std::uint16_t RemoveElementAndTruncate = 0x18;
constexpr std::uint16_t RestoreElementsAndRebuild = 0x19;
constexpr std::uint16_t ReportSupportedOperationCodes = 0x0C;
} // namespace ServiceAction

// One CDB of 6 to 16 bytes; the bytes past `length` are zero.
struct Cdb {
    std::array<std::uint8_t, 16> bytes {};
    std::uint16_t length = 0;

    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t operator[](std::size_t index) const { return bytes[index]; }
};

// A CDB of `length` bytes with only its operation code set.
inline Cdb StartCdb(std::uint8_t opCode, std::uint16_t length)
{
    Cdb cdb;
    cdb.bytes[0] = opCode;
    cdb.length = length;
    return cdb;
}

// Allocation lengths the device class asks for.
constexpr std::uint32_t ReportAllOpCodesLength = 8192;
constexpr std::uint32_t ReportOneOpCodeLength = 32;
constexpr std::uint32_t ReadCapacity10Length = 8;
constexpr std::uint32_t ReadCapacity16Length = 32;

// INQUIRY (SPC-5 6.7).
Cdb MakeInquiry(std::uint8_t pageCode, bool evpd, std::uint16_t allocationLength);
// READ CAPACITY (10) (SBC-4 5.20).
Cdb MakeReadCapacity10();
// READ CAPACITY (16) (SBC-4 5.21) with an allocation length of 32.
Cdb MakeReadCapacity16();
// REPORT SUPPORTED OPERATION CODES (SPC-5 6.35), reporting options 0: every command.
Cdb MakeReportAllOperationCodes();
// The same for one command: reporting options 1 without a service action, else 2.
Cdb MakeReportOneOperationCode(std::uint8_t opCode, std::uint16_t serviceAction);
// MODE SENSE (6) and (10) of the current values (SPC-5 6.11, 6.12).
Cdb MakeModeSense6(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, std::uint8_t allocationLength);
Cdb MakeModeSense10(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, bool llbaa,
                    std::uint16_t allocationLength);
// READ or WRITE in the form of `opCode` (6, 10, 12 or 16 bytes: 08h/0Ah, 28h/2Ah,
// A8h/AAh, 88h/8Ah). The fields are cut to the form's widths; callers check ranges first.
// Any other code gives an empty CDB (length 0).
Cdb MakeReadWrite(std::uint8_t opCode, std::uint64_t lba, std::uint32_t blocks);
// WRITE SAME (10) or (16) (SBC-4 5.48, 5.49), with the UNMAP bit when asked.
Cdb MakeWriteSame10(std::uint32_t lba, std::uint16_t blocks, bool unmap);
Cdb MakeWriteSame16(std::uint64_t lba, std::uint32_t blocks, bool unmap);

} // namespace Scsi
