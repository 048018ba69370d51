#include "Device/Ata/AtaSelfTest.h"

#include "Device/Bytes.h"

#include <algorithm>

using Common::DataStructs::SelfTestLogEntry;
using Common::DataStructs::ToInt;

namespace Ata::SelfTest {

namespace {

constexpr std::size_t kCapabilityByte = 367;
constexpr std::uint8_t kOfflineImmediate = 0x01; // bit 0
constexpr std::uint8_t kSelfTest = 0x10;         // bit 4
constexpr std::uint8_t kConveyance = 0x20;       // bit 5
constexpr std::uint8_t kSelective = 0x40;        // bit 6
constexpr std::size_t kShortMinutes = 372;
constexpr std::size_t kExtendedMinutes = 373;
constexpr std::size_t kConveyanceMinutes = 374;
constexpr std::size_t kExtendedMinutesWord = 375;

constexpr std::size_t kDescriptors = 21;
constexpr std::size_t kDescriptorBytes = 24;
constexpr std::size_t kFirstDescriptor = 2;
constexpr std::uint32_t kNoFailureAddress = 0xFFFFFFFF;

struct Kind {
    std::uint8_t code;
    SelfTestType type;
    const char* name;
};
constexpr Kind kKinds[] = {
    { 0x00, SelfTestType::Offline, "[0x00] Offline" },
    { 0x01, SelfTestType::Short, "[0x01] Short offline" },
    { 0x81, SelfTestType::Short, "[0x81] Short captive" },
    { 0x02, SelfTestType::Extended, "[0x02] Extended offline" },
    { 0x82, SelfTestType::Extended, "[0x82] Extended captive" },
    { 0x03, SelfTestType::Conveyance, "[0x03] Conveyance offline" },
    { 0x83, SelfTestType::Conveyance, "[0x83] Conveyance captive" },
    { 0x04, SelfTestType::Selective, "[0x04] Selective offline" },
    { 0x84, SelfTestType::Selective, "[0x84] Selective captive" },
};

constexpr const char* kResults[] = {
    "[0x00] completed without error",
    "[0x01] aborted by the host",
    "[0x02] interrupted by the host with a hardware or software reset",
    "[0x03] fatal error or unknown test error occurred",
    "[0x04] completed with unknown failure",
    "[0x05] completed with electrical failure",
    "[0x06] completed with servo and/or seek test failure",
    "[0x07] completed with read failure",
    "[0x08] completed with failure and drive is suspected of having handling damage",
};

} // namespace

bool Supports(const Block& smartData, SelfTestType type)
{
    const std::uint8_t capability = smartData[kCapabilityByte];
    switch (type) {
    case SelfTestType::Short:
    case SelfTestType::Extended:
    case SelfTestType::Abort:
        return (capability & kOfflineImmediate) && (capability & kSelfTest);
    case SelfTestType::Conveyance:
        return capability & kConveyance;
    case SelfTestType::Selective:
        return capability & kSelective;
    default:
        return false;
    }
}

std::uint32_t DurationMinutes(const Block& smartData, SelfTestType type)
{
    switch (type) {
    case SelfTestType::Short:
        return smartData[kShortMinutes];
    case SelfTestType::Extended:
        if (smartData[kExtendedMinutes] == 0xFF)
            return std::uint32_t(smartData[kExtendedMinutesWord])
                | std::uint32_t(smartData[kExtendedMinutesWord + 1]) << 8;
        return smartData[kExtendedMinutes];
    case SelfTestType::Conveyance:
        return (smartData[kCapabilityByte] & kConveyance) ? smartData[kConveyanceMinutes] : 0;
    default:
        return 0;
    }
}

std::uint8_t Subcommand(SelfTestType type)
{
    switch (type) {
    case SelfTestType::Short:
        return 0x01;
    case SelfTestType::Extended:
        return 0x02;
    case SelfTestType::Conveyance:
        return 0x03;
    case SelfTestType::Abort:
        return 0x7F;
    default:
        return 0x00;
    }
}

ErrorCode StatusResult(std::uint8_t executionStatus)
{
    const std::uint8_t status = executionStatus >> 4;
    if (status == 0)
        return ErrorCode::Success;
    if (status == 1)
        return ErrorCode::CommandAborted;
    if (status == 2)
        return ErrorCode::Interrupted;
    if (status <= 8)
        return ErrorCode::DeviceError;
    if (status == StatusInProgress)
        return ErrorCode::Pending;
    return ErrorCode::Unknown;
}

std::vector<SelfTestLogEntry> ParseLog(const Block& log)
{
    std::vector<SelfTestLogEntry> entries;
    for (std::size_t i = 0; i < kDescriptors; ++i) {
        const auto first = log.begin() + std::ptrdiff_t(kFirstDescriptor + i * kDescriptorBytes);
        if (std::all_of(first, first + kDescriptorBytes, [](std::uint8_t b) {
                return b == 0;
            }))
            continue;
        const std::uint8_t* d = &*first;
        SelfTestLogEntry entry;
        entry.Type = ToInt(SelfTestType::Undefined);
        for (const Kind& kind : kKinds) {
            if (kind.code == d[0]) {
                entry.Type = ToInt(kind.type);
                entry.Name = kind.name;
            }
        }
        const std::uint8_t status = d[1] >> 4;
        if (status < std::size(kResults))
            entry.Result = kResults[status];
        entry.RemainingPercent = static_cast<std::int32_t>(RemainingPercent(d[1]));
        const std::span<const std::uint8_t> descriptor(d, kDescriptorBytes);
        entry.LifeTimeHours = Bytes::Le16(descriptor, 2);
        const std::uint32_t failure = Bytes::Le32(descriptor, 5);
        entry.AddressOfFirstFailure = failure == kNoFailureAddress ? 0 : failure;
        entries.insert(entries.begin(), std::move(entry));
    }
    return entries;
}

} // namespace Ata::SelfTest
