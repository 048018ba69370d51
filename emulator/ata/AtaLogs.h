#pragma once

#include "emulator/core/DriveSpec.h"
#include "emulator/core/SelfTestEngine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// Log pages and SMART data structures of the ATA model, each one 512-byte page.
namespace emu::AtaLogs {

using Page = std::array<uint8_t, 512>;

// General purpose log addresses (ACS-4 9.1).
constexpr uint8_t kLogDirectory = 0x00;
constexpr uint8_t kDeviceStatistics = 0x04;
constexpr uint8_t kIdentifyDeviceData = 0x30;
constexpr uint8_t kSctCommandStatus = 0xE0;
constexpr uint8_t kSctDataTransfer = 0xE1;

// SMART log addresses used through SMART READ LOG.
constexpr uint8_t kSmartSummaryErrorLog = 0x01;
constexpr uint8_t kSmartSelfTestLog = 0x06;

struct Context {
    const DriveSpec* spec = nullptr;
    const Page* identify = nullptr; // current IDENTIFY DEVICE data
    uint64_t accessibleSectors = 0;
    bool senseDataEnabled = false;
    uint32_t powerOnHours = 0;
    double depopulationSeconds = 0;
    const std::set<uint32_t>* wrongPageCodes = nullptr; // fault: (log << 8 | page) answered with a wrong page code
};

// Number of pages of each log the drive has, 0 when it has none.
uint16_t PageCount(const DriveSpec& spec, uint8_t log);
// One page of a readable log, or nothing when log or page does not exist.
std::optional<Page> Read(const Context& context, uint8_t log, uint16_t page);

// SMART READ DATA (ACS-3 SMART data structure) and READ ATTRIBUTE THRESHOLDS.
struct SmartState {
    uint8_t offlineStatus = 0x00;
    uint8_t selfTestStatus = 0x00; // bits 7:4 status, 3:0 remaining tens of percent
    uint32_t powerOnHours = 0;
    int temperatureC = 35;
};
Page SmartData(const DriveSpec& spec, const SmartState& state);
Page SmartThresholds(const DriveSpec& spec);
Page SmartErrorLog(uint16_t errorCount);
Page SmartSelfTestLog(const SelfTestEngine& engine);

// SCT status (log E0h read), with the outcome of the last SCT command.
struct SctStatus {
    uint16_t extendedStatus = 0; // FFFFh after a rejected command
    uint16_t actionCode = 0;
    uint16_t functionCode = 0;
    bool rejected = false;
    int temperatureC = 35;
};
Page SctStatusPage(const SctStatus& status);

} // namespace emu::AtaLogs
