#pragma once

#include "Device/Scsi/Cdb.h"

#include "datastructs/DeviceNotification.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/SelfTestLogEntry.h"
#include "datastructs/Smart.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// LOG SENSE pages (SPC-5 7.3) and SEND DIAGNOSTIC self-tests (SPC-5 6.42), decoded
// apart from their transport. Every length the drive sends is checked against the page
// and the buffer.
namespace Scsi::Log {

using Common::DataStructs::ErrorCode;

namespace Page {
constexpr std::uint8_t SupportedPages = 0x00;
constexpr std::uint8_t WriteErrors = 0x02;
constexpr std::uint8_t ReadErrors = 0x03;
constexpr std::uint8_t VerifyErrors = 0x05;
constexpr std::uint8_t FormatStatus = 0x08;
constexpr std::uint8_t Temperature = 0x0D;
constexpr std::uint8_t StartStopCycles = 0x0E;
constexpr std::uint8_t SelfTestResults = 0x10;
constexpr std::uint8_t SolidStateMedia = 0x11;
constexpr std::uint8_t BackgroundScan = 0x15;
constexpr std::uint8_t InformationalExceptions = 0x2F;
} // namespace Page

// Subpage of the background scan page.
constexpr std::uint8_t PendingDefectsSubpage = 0x01;

constexpr std::size_t HeaderLength = 4;
constexpr std::size_t ParameterHeaderLength = 4;
// Value bytes kept per parameter; the rest of a longer one is dropped.
constexpr std::size_t MaxParameterLength = 32;
constexpr std::uint16_t FirstReadLength = 256;
// A parameter that carries no number the attribute list can show.
constexpr std::uint64_t NoValue = 0xFFFFFFFFFFFFFFFEull;

struct LogParameter {
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    std::array<std::uint8_t, MaxParameterLength> value {};
};

struct ParsedLogPage {
    ErrorCode result = ErrorCode::Success;
    std::uint8_t pageCode = 0;
    std::uint8_t subpageCode = 0;
    std::uint16_t pageLength = 0;
    std::vector<LogParameter> parameters;
};

// What the walk met besides whole parameters.
struct DecodeNotes {
    // Full lengths of the parameters cut to MaxParameterLength.
    std::vector<std::uint8_t> truncatedLengths;
    // A parameter ran past the end of the page or of the buffer; the walk stopped there.
    bool overrun = false;
};

// LOG SENSE (10) of the current cumulative values (page control 01b).
Cdb MakeLogSense(std::uint8_t pageCode, std::uint8_t subpageCode, std::uint16_t parameterPointer,
                 std::uint16_t allocationLength);

// PAGE LENGTH of a page header; 0 when the buffer holds no header.
std::uint16_t PageLength(std::span<const std::uint8_t> page);

// Header and parameters of a page read into `page`. The parameters lie within both the
// page length and the buffer; one that runs past either is not stored.
ParsedLogPage DecodeLogPage(std::span<const std::uint8_t> page, DecodeNotes* notes = nullptr);

// The number a parameter holds, by its length: 1, 2, 3, 4, 6 or 8 bytes big-endian; 10
// bytes as a 64-bit number after two zero bytes (all ones when they are not zero);
// NoValue for any other length.
std::uint64_t ParameterValue(const LogParameter& parameter);
// `width` value bytes from `offset`, big-endian.
std::uint64_t ValueBytes(const LogParameter& parameter, std::size_t offset, std::size_t width);
// A counter of at most eight bytes, read over its own length.
std::uint64_t CounterValue(const LogParameter& parameter);

// Health from the first informational exceptions parameter: "FAILED!" for a failure
// prediction (ASC 5Dh) or a warning (ASC 0Bh), else "PASSED".
std::string HealthText(const LogParameter& informationalException);
// The most recent temperature and the trip point of an informational exceptions
// parameter; nothing where the drive left 0 or FFh.
std::optional<std::uint8_t> ExceptionTemperature(const LogParameter& informationalException);
std::optional<std::uint8_t> ExceptionTripTemperature(const LogParameter& informationalException);

// "Week: <ww> Year: <yyyy>" from a date-of-manufacture parameter (year in bytes 0 to 3,
// week in 4 and 5, Latin-1, each cut at a NUL).
std::string ManufactureDateText(const LogParameter& parameter);

// The self-test results entries: parameters 0001h to 0014h that hold a test, in page order.
std::vector<Common::DataStructs::SelfTestLogEntry> DecodeSelfTestResults(const std::vector<LogParameter>& parameters);
// The texts of one entry's self-test code (bits 7:5) and result (bits 3:0).
Common::DataStructs::SelfTestType SelfTestTypeOf(std::uint8_t code);
std::string SelfTestName(std::uint8_t code);
std::string SelfTestResultText(std::uint8_t result);

// Pending-defect count: the last parameter 0000h of the pending defects page.
std::optional<std::uint32_t> PendingDefectCount(const std::vector<LogParameter>& parameters);

// SEND DIAGNOSTIC self-test codes; nothing for a type the class does not run, or for a
// foreground abort.
std::optional<std::uint8_t> SelfTestCode(Common::DataStructs::SelfTestType type, bool foreground);
Cdb MakeSendDiagnostic(std::uint8_t selfTestCode);
// Milliseconds: 60 s in the background; in the foreground 120 s for a short test and the
// drive's extended minutes (2 hours when it gives none) for an extended one.
std::uint32_t SelfTestTimeout(Common::DataStructs::SelfTestType type, bool foreground, std::uint32_t extendedMinutes);

// Sum of the three uncorrected-error counters of a SMART record.
std::uint64_t UncorrectedErrorSum(const Common::DataStructs::Smart& smart);
// The "SMART errors" explanation from the records before and after erasure: the larger
// remapped count when above 10, the larger uncorrectable sum when above 0; empty when
// neither.
QString SmartErrorsText(const Common::DataStructs::Smart& pre, const Common::DataStructs::Smart& post);
// Brings the "SMART errors" notification in line with the text: removed when it is empty,
// else its explanation replaced, or a warning added.
void UpdateSmartErrorsNotification(std::vector<Common::DataStructs::DeviceNotification>& notifications,
                                   const QString& text);

} // namespace Scsi::Log
