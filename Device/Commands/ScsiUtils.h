#pragma once

#include "datastructs/ErrorCode.h"

#include <cstddef>
#include <cstdint>

// Readers of SCSI sense data (SPC-5 4.4) and the outcome of a SCSI command. Every
// function reads only the `length` bytes it is given; bytes past them count as zero.
namespace Scsi {

// Response codes (SPC-5 4.4.1), byte 0 without the VALID bit.
constexpr std::uint8_t SenseFixedCurrent = 0x70;
constexpr std::uint8_t SenseFixedDeferred = 0x71;
constexpr std::uint8_t SenseDescriptorCurrent = 0x72;
constexpr std::uint8_t SenseDescriptorDeferred = 0x73;

// Sense keys (SPC-5 4.4.5).
constexpr std::uint8_t SenseKeyNoSense = 0x0;
constexpr std::uint8_t SenseKeyRecoveredError = 0x1;
constexpr std::uint8_t SenseKeyNotReady = 0x2;
constexpr std::uint8_t SenseKeyMediumError = 0x3;
constexpr std::uint8_t SenseKeyHardwareError = 0x4;
constexpr std::uint8_t SenseKeyIllegalRequest = 0x5;
constexpr std::uint8_t SenseKeyDataProtect = 0x7;
constexpr std::uint8_t SenseKeyAbortedCommand = 0xB;

// Status codes (SAM-5 5.3.1).
constexpr std::uint8_t StatusGood = 0x00;
constexpr std::uint8_t StatusCheckCondition = 0x02;
constexpr std::uint8_t StatusConditionMet = 0x04;
constexpr std::uint8_t StatusBusy = 0x08;
constexpr std::uint8_t StatusReservationConflict = 0x18;
constexpr std::uint8_t StatusTaskSetFull = 0x28;
constexpr std::uint8_t StatusTaskAborted = 0x40;

// Descriptor types (SPC-5 4.4.2.1; SAT-4 12.2.2.6 for ATA Status Return).
constexpr std::uint8_t DescriptorSenseKeySpecific = 0x02;
constexpr std::uint8_t DescriptorAtaStatusReturn = 0x09;
constexpr std::uint8_t DescriptorProgressIndication = 0x0A;

// Sense key, ASC and ASCQ of fixed (70h/71h) or descriptor (72h/73h) sense data.
// Other response codes leave the three values as they were.
void GetSenseCodes(const std::uint8_t* sense, std::size_t length, std::uint8_t& key, std::uint8_t& asc,
                   std::uint8_t& ascq);

// The first descriptor of `type` in descriptor-format sense data, or nullptr for other
// formats, when there is none, or when it does not lie wholly inside the buffer.
const std::uint8_t* FindSenseDescriptor(const std::uint8_t* sense, std::size_t length, std::uint8_t type);

// The outcome that the sense data carries: 0 for no sense, NO SENSE, and the SAT
// "ATA PASS-THROUGH INFORMATION AVAILABLE" answer (1/00h/1Dh).
Common::DataStructs::ErrorCode GetSenseError(const std::uint8_t* sense, std::size_t length);

// The outcome of a completed command: the sense data decides first; when it reports
// success, a status that tells of a failure (BUSY, RESERVATION CONFLICT, TASK SET FULL,
// TASK ABORTED, or CHECK CONDITION without sense) still fails the command.
Common::DataStructs::ErrorCode GetCommandError(std::uint8_t status, const std::uint8_t* sense, std::size_t length);

} // namespace Scsi
