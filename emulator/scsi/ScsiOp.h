/*
 * Gives names to the operation code in byte 0 of a CDB, for code that selects or builds commands
 * by it.
 */
#pragma once

#include <cstdint>

// SCSI operation codes the emulated drives and bridges answer (SPC-4 / SBC-4 / SAT-4).
namespace emu::ScsiOp {

inline constexpr uint8_t TestUnitReady = 0x00;
inline constexpr uint8_t RequestSense = 0x03;
inline constexpr uint8_t FormatUnit = 0x04;
// The top three bits of an operation code tell the CDB length, which is why one command has
// several codes: 08h is in group 0 (6 bytes), 28h in group 1 (10), 88h in group 4 (16) and A8h in
// group 5 (12).
inline constexpr uint8_t Read6 = 0x08;
inline constexpr uint8_t Write6 = 0x0A;
inline constexpr uint8_t Inquiry = 0x12;
inline constexpr uint8_t ModeSelect6 = 0x15;
inline constexpr uint8_t ModeSense6 = 0x1A;
inline constexpr uint8_t SendDiagnostic = 0x1D;
inline constexpr uint8_t ReadCapacity10 = 0x25;
inline constexpr uint8_t Read10 = 0x28;
inline constexpr uint8_t Write10 = 0x2A;
inline constexpr uint8_t SynchronizeCache10 = 0x35;
inline constexpr uint8_t WriteSame10 = 0x41;
inline constexpr uint8_t Unmap = 0x42;
inline constexpr uint8_t Sanitize = 0x48;
inline constexpr uint8_t LogSense = 0x4D;
inline constexpr uint8_t ModeSelect10 = 0x55;
inline constexpr uint8_t ModeSense10 = 0x5A;
inline constexpr uint8_t AtaPassThrough16 = 0x85;
inline constexpr uint8_t Read16 = 0x88;
inline constexpr uint8_t Write16 = 0x8A;
inline constexpr uint8_t SynchronizeCache16 = 0x91;
inline constexpr uint8_t WriteSame16 = 0x93;
// This code alone doesn't identify a command: the service action does, such as 10h for READ
// CAPACITY (16).
inline constexpr uint8_t ServiceActionIn16 = 0x9E;
inline constexpr uint8_t ReportLuns = 0xA0;
inline constexpr uint8_t AtaPassThrough12 = 0xA1;
inline constexpr uint8_t SecurityProtocolIn = 0xA2;
// Also split by service action: 0Ch is REPORT SUPPORTED OPERATION CODES.
inline constexpr uint8_t MaintenanceIn = 0xA3;
inline constexpr uint8_t Read12 = 0xA8;
inline constexpr uint8_t Write12 = 0xAA;
inline constexpr uint8_t SecurityProtocolOut = 0xB5;

} // namespace emu::ScsiOp
