#pragma once

#include "Device/Ata/AtaIdentify.h"

#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/SelfTestLogEntry.h"

#include <cstdint>
#include <vector>

// SMART self-tests (ACS-3 7.44.5, SMART data bytes 363-376, SMART self-test log of
// ACS-3 A.19). Pure functions over 512-byte blocks.
namespace Ata::SelfTest {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;

// Off-line data collection capability, byte 367 of the SMART data.
bool Supports(const Block& smartData, SelfTestType type);
// Minutes from the SMART data's polling times; 0 for a kind without a time.
std::uint32_t DurationMinutes(const Block& smartData, SelfTestType type);
// The LBA 7:0 subcommand of SMART EXECUTE OFF-LINE IMMEDIATE.
std::uint8_t Subcommand(SelfTestType type);
inline constexpr std::uint8_t CaptiveBit = 0x80;

// Self-test execution status, byte 363 of the SMART data.
inline constexpr std::size_t StatusByte = 363;
inline constexpr std::uint8_t StatusInProgress = 0x0F;
// Bits 7:4 as the result of a status poll: 0 done, 8 aborted by the host, 20 interrupted
// by a reset, 9 a test failure, 22 still running, 1 anything the standard reserves.
ErrorCode StatusResult(std::uint8_t executionStatus);
inline std::uint32_t RemainingPercent(std::uint8_t executionStatus)
{
    return (executionStatus & 0x0F) * 10u;
}

// The log's filled descriptors in reverse descriptor order (the log's own newest-entry
// index is not used).
std::vector<Common::DataStructs::SelfTestLogEntry> ParseLog(const Block& log);

} // namespace Ata::SelfTest
