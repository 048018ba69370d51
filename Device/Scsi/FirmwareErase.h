#pragma once

#include "Device/Scsi/Cdb.h"

#include "datastructs/ErrorCode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// SANITIZE and FORMAT UNIT with their parameter lists, REQUEST SENSE, and the progress
// of a background erasure as the drive reports it in sense data.
namespace Scsi {

namespace Op {
constexpr std::uint8_t RequestSense = 0x03;
} // namespace Op

// SANITIZE service actions (SBC-4 5.30).
enum class SanitizeServiceAction : std::uint8_t {
    Overwrite = 0x01,
    BlockErase = 0x02,
    CryptographicErase = 0x03,
    ExitFailureMode = 0x1F,
};

constexpr std::uint8_t MaxSanitizeOverwriteCount = 31;
constexpr std::uint16_t SanitizeOverwriteListLength = 8;
// Bytes of sense data read while an erasure runs.
constexpr std::uint8_t ProgressSenseLength = 252;
constexpr std::uint32_t FormatUnitImmediateTimeout = 60 * 1000;
// Per whole decimal terabyte of capacity, when the command waits for the format.
constexpr std::uint32_t FormatUnitTimeoutPerTerabyte = 10 * 60 * 60 * 1000;

// IMMED and AUSE set; a parameter list only for overwrite.
Cdb MakeSanitize(SanitizeServiceAction action);
// INVERT, OVERWRITE COUNT (0 sent as 1) and a four-byte pattern; nothing for a count above 31.
std::optional<std::array<std::uint8_t, SanitizeOverwriteListLength>>
MakeSanitizeOverwriteList(std::uint32_t pattern, std::uint8_t count, bool invert);

// FMTDATA and CMPLST with the short parameter list header, defect list format 0.
Cdb MakeFormatUnit();
// Header FOV, DCRT, STPF and IMMED; with security initialize an initialization pattern
// descriptor follows (IP set) whose SI bit asks the drive to overwrite every block,
// reallocated ones included, with its default pattern.
struct FormatUnitList {
    std::array<std::uint8_t, 8> bytes {};
    std::uint32_t length = 0;
};
FormatUnitList MakeFormatUnitList(bool securityInitialize, bool immediate);
// 60 s with IMMED; else 10 hours per whole decimal terabyte of sizeBytes, at least once,
// at most what the command's 32-bit millisecond field holds.
std::uint32_t FormatUnitTimeout(std::uint64_t sizeBytes, bool immediate);

Cdb MakeRequestSense(std::uint8_t allocationLength);

// What the sense data of a running or finished erasure says.
struct EraseProgress {
    enum class Note {
        None,
        FormatFailed,   // "Format Unit command failed to run"
        SanitizeFailed, // "Sanitize command failed to run"
        Unrecognized,   // "Unrecognized sense data"
        SeemsDone,      // sanitize in progress without a progress field
        SeemsDoneDescriptor,
    };
    Common::DataStructs::ErrorCode result = Common::DataStructs::ErrorCode::Success;
    double percent = 0;
    Note note = Note::None;
};

// Progress P (16 bits) as percent: P * 100 / 65536.
double ProgressPercent(std::uint16_t progress);
// The progress field of sense data: fixed format with SKSV set, else the descriptor
// format's sense-key specific descriptor (SKSV set) or progress indication descriptor.
std::optional<std::uint16_t> FindSenseProgress(const std::uint8_t* sense, std::size_t length);

EraseProgress DecodeFormatUnitProgress(const std::uint8_t* sense, std::size_t length);
EraseProgress DecodeSanitizeProgress(const std::uint8_t* sense, std::size_t length);

} // namespace Scsi
