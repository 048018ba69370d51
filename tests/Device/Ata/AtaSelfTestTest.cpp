#include "Device/Ata/AtaSelfTest.h"

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;

namespace {

Ata::Block SmartData(std::uint8_t capability)
{
    Ata::Block data {};
    data[367] = capability;
    return data;
}

void PutDescriptor(Ata::Block& log, std::size_t index, std::uint8_t code, std::uint8_t status, std::uint16_t hours,
                   std::uint32_t failure)
{
    const std::size_t at = 2 + index * 24;
    log[at] = code;
    log[at + 1] = status;
    log[at + 2] = static_cast<std::uint8_t>(hours);
    log[at + 3] = static_cast<std::uint8_t>(hours >> 8);
    for (int i = 0; i < 4; ++i)
        log[at + 5 + std::size_t(i)] = static_cast<std::uint8_t>(failure >> (8 * i));
}

} // namespace

TEST(AtaSelfTestTest, SupportedKindsFromTheCapabilityByte)
{
    const struct {
        std::uint8_t capability;
        bool shortTest, extended, abort, conveyance, selective;
    } cases[] = {
        { 0x11, true, true, true, false, false },    { 0x51, true, true, true, false, true },
        { 0x31, true, true, true, true, false },     { 0x10, false, false, false, false, false },
        { 0x01, false, false, false, false, false }, { 0xFF, true, true, true, true, true },
    };
    for (const auto& c : cases) {
        const Ata::Block data = SmartData(c.capability);
        EXPECT_EQ(Ata::SelfTest::Supports(data, SelfTestType::Short), c.shortTest) << int(c.capability);
        EXPECT_EQ(Ata::SelfTest::Supports(data, SelfTestType::Extended), c.extended) << int(c.capability);
        EXPECT_EQ(Ata::SelfTest::Supports(data, SelfTestType::Abort), c.abort) << int(c.capability);
        EXPECT_EQ(Ata::SelfTest::Supports(data, SelfTestType::Conveyance), c.conveyance) << int(c.capability);
        EXPECT_EQ(Ata::SelfTest::Supports(data, SelfTestType::Selective), c.selective) << int(c.capability);
        EXPECT_FALSE(Ata::SelfTest::Supports(data, SelfTestType::Undefined));
        EXPECT_FALSE(Ata::SelfTest::Supports(data, SelfTestType::Offline));
    }
}

TEST(AtaSelfTestTest, Durations)
{
    Ata::Block data = SmartData(0x31);
    data[372] = 2;
    data[373] = 0xFF;
    data[374] = 5;
    data[375] = 0xE0;
    data[376] = 0x01;
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Short), 2u);
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Extended), 480u);
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Conveyance), 5u);
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Selective), 0u);
    data[373] = 90;
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Extended), 90u);
    data[367] = 0x11;
    EXPECT_EQ(Ata::SelfTest::DurationMinutes(data, SelfTestType::Conveyance), 0u);
}

TEST(AtaSelfTestTest, SubcommandsAndStatus)
{
    EXPECT_EQ(Ata::SelfTest::Subcommand(SelfTestType::Short), 0x01);
    EXPECT_EQ(Ata::SelfTest::Subcommand(SelfTestType::Extended), 0x02);
    EXPECT_EQ(Ata::SelfTest::Subcommand(SelfTestType::Conveyance), 0x03);
    EXPECT_EQ(Ata::SelfTest::Subcommand(SelfTestType::Abort), 0x7F);
    EXPECT_EQ(Ata::SelfTest::Subcommand(SelfTestType::Selective), 0x00);

    const struct {
        std::uint8_t status;
        ErrorCode result;
        std::uint32_t remaining;
    } cases[] = {
        { 0xF3, ErrorCode::Pending, 30 },       { 0x00, ErrorCode::Success, 0 },
        { 0x10, ErrorCode::CommandAborted, 0 }, { 0x25, ErrorCode::Interrupted, 50 },
        { 0x30, ErrorCode::DeviceError, 0 },    { 0x73, ErrorCode::DeviceError, 30 },
        { 0x80, ErrorCode::DeviceError, 0 },    { 0x90, ErrorCode::Unknown, 0 },
        { 0xE0, ErrorCode::Unknown, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ata::SelfTest::StatusResult(c.status), c.result) << int(c.status);
        EXPECT_EQ(Ata::SelfTest::RemainingPercent(c.status), c.remaining) << int(c.status);
    }
}

TEST(AtaSelfTestTest, LogInReverseDescriptorOrder)
{
    Ata::Block log {};
    log[0] = 0x01;
    PutDescriptor(log, 0, 0x01, 0x00, 100, 0xFFFFFFFF);
    PutDescriptor(log, 1, 0x82, 0x73, 200, 0x00001234);
    PutDescriptor(log, 3, 0x42, 0x90, 300, 0);
    log[508] = 2;
    const auto entries = Ata::SelfTest::ParseLog(log);
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_EQ(entries[0].Type, ToInt(SelfTestType::Undefined));
    EXPECT_EQ(entries[0].Name, "");
    EXPECT_EQ(entries[0].Result, "");
    EXPECT_EQ(entries[0].LifeTimeHours, 300u);

    EXPECT_EQ(entries[1].Type, ToInt(SelfTestType::Extended));
    EXPECT_EQ(entries[1].Name, "[0x82] Extended captive");
    EXPECT_EQ(entries[1].Result, "[0x07] completed with read failure");
    EXPECT_EQ(entries[1].RemainingPercent, 30);
    EXPECT_EQ(entries[1].AddressOfFirstFailure, 0x1234u);

    EXPECT_EQ(entries[2].Type, ToInt(SelfTestType::Short));
    EXPECT_EQ(entries[2].Name, "[0x01] Short offline");
    EXPECT_EQ(entries[2].Result, "[0x00] completed without error");
    EXPECT_EQ(entries[2].LifeTimeHours, 100u);
    EXPECT_EQ(entries[2].AddressOfFirstFailure, 0u);
}

TEST(AtaSelfTestTest, LogNamesAndResults)
{
    const struct {
        std::uint8_t code;
        SelfTestType type;
        const char* name;
    } kinds[] = {
        { 0x00, SelfTestType::Offline, "[0x00] Offline" },
        { 0x81, SelfTestType::Short, "[0x81] Short captive" },
        { 0x02, SelfTestType::Extended, "[0x02] Extended offline" },
        { 0x03, SelfTestType::Conveyance, "[0x03] Conveyance offline" },
        { 0x83, SelfTestType::Conveyance, "[0x83] Conveyance captive" },
        { 0x04, SelfTestType::Selective, "[0x04] Selective offline" },
        { 0x84, SelfTestType::Selective, "[0x84] Selective captive" },
    };
    for (const auto& k : kinds) {
        Ata::Block log {};
        PutDescriptor(log, 5, k.code, 0x10, 1, 0);
        const auto entries = Ata::SelfTest::ParseLog(log);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Type, ToInt(k.type));
        EXPECT_EQ(entries[0].Name, k.name);
        EXPECT_EQ(entries[0].Result, "[0x01] aborted by the host");
    }
    const char* results[] = {
        "[0x02] interrupted by the host with a hardware or software reset",
        "[0x03] fatal error or unknown test error occurred",
        "[0x04] completed with unknown failure",
        "[0x05] completed with electrical failure",
        "[0x06] completed with servo and/or seek test failure",
        "[0x07] completed with read failure",
        "[0x08] completed with failure and drive is suspected of having handling damage",
    };
    for (std::uint8_t status = 2; status <= 8; ++status) {
        Ata::Block log {};
        PutDescriptor(log, 20, 0x01, static_cast<std::uint8_t>(status << 4), 1, 0);
        const auto entries = Ata::SelfTest::ParseLog(log);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Result, results[status - 2]);
    }
}
