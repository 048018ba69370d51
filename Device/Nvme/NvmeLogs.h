#pragma once

#include "datastructs/SelfTestLogEntry.h"
#include "datastructs/SmartAttribute.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Pure decoders of the NVMe log pages the device reads (NVMe base 2.0 section 5.16.1).
namespace Nvme {

constexpr std::uint32_t kErrorEntryBytes = 64;
constexpr std::uint32_t kSmartLogBytes = 512;
constexpr std::uint32_t kEffectsLogBytes = 4096;
constexpr std::uint32_t kSelfTestLogBytes = 564;
constexpr std::uint32_t kBootPartitionHeaderBytes = 16;
constexpr std::uint32_t kSanitizeLogBytes = 512;

// SMART / Health Information (02h, figure 207): attributes 7000 onwards; empty for a short log.
std::vector<Common::DataStructs::SmartAttribute> DecodeSmartAttributes(std::span<const std::uint8_t> log);
// "PASSED" without a critical warning, else "FAILED!".
std::string HealthText(std::uint8_t criticalWarning);

// Device Self-test (06h, figure 212): the short and extended entries in log order; empty
// for a short log.
std::vector<Common::DataStructs::SelfTestLogEntry> DecodeSelfTestLog(std::span<const std::uint8_t> log);
// Result text of a self-test status code (bits 3:0).
std::string SelfTestResultText(std::uint8_t code);

// Error Information (01h, figure 205): the error count of the newest entry.
std::optional<std::uint64_t> ErrorCount(std::span<const std::uint8_t> log);

// Sanitize Status (81h, figure 291).
struct SanitizeStatus {
    static constexpr std::uint8_t NeverSanitized = 0, Completed = 1, InProgress = 2, Failed = 3,
                                  CompletedNoDeallocate = 4;
    std::uint16_t Progress = 0; // SPROG, of 65536
    std::uint8_t Status = 0;    // SSTAT bits 2:0
    std::uint32_t OverwriteSeconds = 0;
    std::uint32_t BlockEraseSeconds = 0;
    std::uint32_t CryptoEraseSeconds = 0;
};
std::optional<SanitizeStatus> DecodeSanitizeStatus(std::span<const std::uint8_t> log);

// Commands Supported and Effects (05h, figure 210): "Admin Command Set" and "I/O Command
// Set" with one line per supported opcode; empty for a short log.
std::string CommandEffectsText(std::span<const std::uint8_t> log);

} // namespace Nvme
