/*
 * Exercises the SMART command of an emulated disk: attribute data, thresholds, health status,
 * self-tests and logs. Each request uses one command code and picks its action with the feature
 * register, while the LBA carries a fixed signature plus a log or subcommand number. Self-tests
 * started in the background progress with the simulated clock, so tests advance it and then look
 * at the status byte in the SMART data and at the self-test log. Captive tests instead move the
 * clock themselves before the command returns.
 */
#include "emulator/EmuTestSupport.h"

#include <numeric>

using namespace emu;
using namespace emu::test;

namespace {

constexpr uint8_t kSmart = 0xB0;
// The low byte is zero so that a log address or self-test subcommand can be combined with it by
// OR. A drive that has exceeded a threshold answers with 0x2CF400 in the upper two bytes instead.
constexpr uint64_t kSmartLba = 0xC24F00;

const char* kSmartDrive
    = R"({"sectors": 8192, "capabilities": {"selfTests": {"shortMinutes": 2, "extendedMinutes": 300, "conveyanceMinutes": 5}},
    "smart": {"powerOnHours": 1234, "attributes": [
        {"id": 5, "flags": "0x33", "value": 100, "worst": 100, "threshold": 10, "raw": 3},
        {"id": 194, "flags": "0x22", "value": 65, "worst": 50, "threshold": 0, "raw": 35}]}})";

class AtaSmartTest : public ::testing::Test {
protected:
    std::array<uint8_t, 512> ReadData()
    {
        std::array<uint8_t, 512> data {};
        // ASSERT macros work only in functions returning void, so a failed read is recorded here
        // and the caller still gets the buffer.
        EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(data, kSmart, 0xD0, 1, kSmartLba)));
        return data;
    }
    std::array<uint8_t, 512> ReadLog(uint8_t log)
    {
        std::array<uint8_t, 512> data {};
        EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(data, kSmart, 0xD5, 1, kSmartLba | log)));
        return data;
    }
    // 0x01 starts the short test, 0x02 the extended and 0x03 the conveyance test, and 0x7F aborts
    // a running one. Bit 7 added to a test number makes it captive.
    AtaReply Offline(uint8_t subcommand) { return drive.Ata(kSmart, 0xD4, 0, kSmartLba | subcommand); }
    TestDrive drive { Entry(kSmartDrive) };
};

TEST_F(AtaSmartTest, ReadDataAndThresholdsLayout)
{
    const auto data = ReadData();
    // Attribute entries are 12 bytes long and start at byte 2: id, two flag bytes, value, worst,
    // then the raw value. The second entry therefore begins at 2 + 12 = 14.
    EXPECT_EQ(data[2], 5);
    EXPECT_EQ(data[3] | data[4] << 8, 0x33);
    EXPECT_EQ(data[5], 100);
    EXPECT_EQ(data[7], 3) << "raw r0";
    EXPECT_EQ(data[14], 194);
    EXPECT_EQ(data[363], 0x00);
    EXPECT_EQ(data[367] & 0x31, 0x31) << "self-tests incl. conveyance";
    EXPECT_EQ(data[372], 2);
    // 300 minutes do not fit in one byte, so 0xFF refers the host to bytes 375 and 376, which hold
    // 0x2C and 0x01.
    EXPECT_EQ(data[373], 0xFF) << "long extended test: see the 16-bit field";
    EXPECT_EQ(data[375] | data[376] << 8, 300);
    EXPECT_EQ(data[374], 5);
    EXPECT_EQ(std::accumulate(data.begin(), data.end(), 0u) % 256, 0u);
    std::array<uint8_t, 512> thresholds {};
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(thresholds, kSmart, 0xD1, 1, kSmartLba | 1)));
    EXPECT_EQ(thresholds[2], 5);
    EXPECT_EQ(thresholds[3], 10);
    const auto status = drive.Ata(kSmart, 0xDA, 0, kSmartLba);
    EXPECT_TRUE(TestDrive::Ok(status));
    EXPECT_EQ(status.registers.lba & 0xFFFF00, kSmartLba) << "healthy";
}

TEST_F(AtaSmartTest, ThresholdExceededShowsInEverySmartReply)
{
    struct Case {
        const char* json;
    };
    // Either the explicit flag or an attribute value below its threshold, here 9 against 10, makes
    // the drive report failure.
    const Case cases[] = {
        { R"({"sectors": 2048, "smart": {"failing": true}})" },
        { R"({"sectors": 2048, "smart": {"attributes": [{"id": 5, "value": 9, "threshold": 10}]}})" },
    };
    for (const auto& c : cases) {
        TestDrive failing(Entry(c.json));
        EXPECT_EQ(failing.Ata(kSmart, 0xDA, 0, kSmartLba).registers.lba & 0xFFFF00, 0x2CF400u) << c.json;
        std::array<uint8_t, 512> data {};
        const auto read = failing.AtaIn(data, kSmart, 0xD0, 1, kSmartLba);
        EXPECT_TRUE(TestDrive::Ok(read));
        EXPECT_EQ(read.registers.lba & 0xFFFF00, 0x2CF400u);
    }
}

TEST_F(AtaSmartTest, CommandErrors)
{
    std::array<uint8_t, 512> data {};
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(data, kSmart, 0xD0, 1, 0))) << "no SMART signature";
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSmart, 0xEE, 0, kSmartLba)));
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(data, kSmart, 0xD5, 1, kSmartLba | 0x80)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSmart, 0xD9, 0, kSmartLba)));
    EXPECT_EQ(Word(drive.Identify(), 85) & 1, 0);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(data, kSmart, 0xD0, 1, kSmartLba))) << "disabled";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSmart, 0xD8, 0, kSmartLba)));
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(data, kSmart, 0xD0, 1, kSmartLba)));
    TestDrive none(Entry(R"({"sectors": 2048, "capabilities": {"smart": false}})"));
    EXPECT_TRUE(TestDrive::Aborted(none.AtaIn(data, kSmart, 0xD0, 1, kSmartLba)));
    EXPECT_EQ(Word(none.Identify(), 82) & 1, 0);
}

TEST_F(AtaSmartTest, ShortSelfTestProgressesAndIsLogged)
{
    ASSERT_TRUE(TestDrive::Ok(Offline(0x01)));
    // The high nibble is the state, with 0xF for running, and the low nibble the remaining tenths.
    // It starts at 9, and after 60 of 120 seconds 5 are left, giving 0xF5.
    EXPECT_EQ(ReadData()[363], 0xF9) << "in progress, 90% left";
    drive.clock->Advance(60);
    EXPECT_EQ(ReadData()[363], 0xF5);
    EXPECT_TRUE(TestDrive::Aborted(Offline(0x02))) << "one test at a time";
    drive.clock->Advance(60);
    // The refused second test did not disturb the first, which still finishes on time.
    EXPECT_EQ(ReadData()[363], 0x00);
    const auto log = ReadLog(0x06);
    EXPECT_EQ(log[2], 0x01);
    EXPECT_EQ(log[3], 0x00);
    EXPECT_EQ(log[4] | log[5] << 8, 1234);
    EXPECT_EQ(log[508], 1);
    EXPECT_EQ(std::accumulate(log.begin(), log.end(), 0u) % 256, 0u);
}

TEST_F(AtaSmartTest, SelfTestLogWrapsAfterTwentyOneEntries)
{
    // The log has 21 slots, so one more run is needed to wrap. Each run must finish before the
    // next, as a second start would be aborted.
    for (int i = 0; i < 22; ++i) {
        ASSERT_TRUE(TestDrive::Ok(Offline(0x01))) << i;
        drive.clock->Advance(120);
        ASSERT_EQ(ReadData()[363], 0x00) << i;
    }
    const auto log = ReadLog(0x06);
    EXPECT_EQ(log[508], 1) << "the 22nd entry took the first slot";
    EXPECT_EQ(log[4] | log[5] << 8, 1234 + 22 * 120 / 3600) << "its timestamp is the newest";
    // Slots are 24 bytes apart from byte 2; the last one starts at 2 + 20 * 24 = 482, below the
    // index at byte 508.
    for (int slot = 0; slot < 21; ++slot)
        EXPECT_EQ(log[2 + slot * 24], 0x01) << slot;
}

TEST_F(AtaSmartTest, AbortAndResetEndTheTest)
{
    ASSERT_TRUE(TestDrive::Ok(Offline(0x02)));
    drive.clock->Advance(60);
    ASSERT_TRUE(TestDrive::Ok(Offline(0x7F)));
    EXPECT_EQ(ReadData()[363] >> 4, 1) << "aborted by the host";
    ASSERT_TRUE(TestDrive::Ok(Offline(0x03)));
    drive->HardReset();
    EXPECT_EQ(ReadData()[363] >> 4, 2) << "interrupted by reset";
    const auto log = ReadLog(0x06);
    // The aborted extended test is in slot 1 and the interrupted conveyance test in slot 2, whose
    // entry starts at byte 26.
    EXPECT_EQ(log[508], 2);
    EXPECT_EQ(log[2 + 24], 0x03);
    EXPECT_EQ(log[3 + 24] >> 4, 2);
    EXPECT_EQ(log[2], 0x02);
    EXPECT_EQ(log[3] >> 4, 1);
}

TEST_F(AtaSmartTest, CaptiveTestsAndReadFailures)
{
    TestDrive bad(Entry(R"({"sectors": 8192, "faults": {"readErrors": [{"lba": 4000, "count": 2}]}})"));
    const auto captive = bad.Ata(kSmart, 0xD4, 0, kSmartLba | 0x81);
    EXPECT_TRUE(captive.registers.status & AtaStatus::Err) << "captive test ends with the failure";
    EXPECT_EQ(captive.registers.lba & 0xFFFF00, 0x2CF400u);
    // The full two minutes pass even though the bad sector lies about halfway, at 4000 of 8192.
    EXPECT_DOUBLE_EQ(bad.clock->Now(), 120.0);
    std::array<uint8_t, 512> log {};
    ASSERT_TRUE(TestDrive::Ok(bad.AtaIn(log, kSmart, 0xD5, 1, kSmartLba | 0x06)));
    EXPECT_EQ(log[2], 0x81);
    EXPECT_EQ(log[3] >> 4, 7) << "read failure";
    EXPECT_EQ(log[7] | log[8] << 8, 4000) << "first failing LBA";
    EXPECT_TRUE(TestDrive::Ok(drive.Ata(kSmart, 0xD4, 0, kSmartLba | 0x82)));
    EXPECT_DOUBLE_EQ(drive.clock->Now(), 300.0 * 60);
    EXPECT_TRUE(TestDrive::Aborted(Offline(0x04))) << "no selective test";
    TestDrive noConveyance(Entry(R"({"sectors": 2048, "capabilities": {"selfTests": {"conveyance": false}}})"));
    EXPECT_TRUE(TestDrive::Aborted(noConveyance.Ata(kSmart, 0xD4, 0, kSmartLba | 0x03)));
}

TEST_F(AtaSmartTest, InjectedSelfTestFailureAndRemoval)
{
    TestDrive failing(Entry(R"({"sectors": 2048, "faults": {"failOperations": ["self-test"]}})"));
    ASSERT_TRUE(TestDrive::Ok(failing.Ata(kSmart, 0xD4, 0, kSmartLba | 0x01)));
    failing.clock->Advance(120);
    std::array<uint8_t, 512> data {};
    ASSERT_TRUE(TestDrive::Ok(failing.AtaIn(data, kSmart, 0xD0, 1, kSmartLba)));
    EXPECT_EQ(data[363] >> 4, 4);
    TestDrive leaving(
        Entry(R"({"sectors": 2048, "faults": {"removeDuring": {"operation": "self-test", "atProgress": 0.5}}})"));
    ASSERT_TRUE(TestDrive::Ok(leaving.Ata(kSmart, 0xD4, 0, kSmartLba | 0x01)));
    // 60 of 120 seconds is exactly 0.5, so reaching the removal point is enough to lose the drive.
    leaving.clock->Advance(60);
    EXPECT_EQ(leaving.AtaIn(data, kSmart, 0xD0, 1, kSmartLba).transport, Transport::NotPresent);
}

TEST_F(AtaSmartTest, ErrorLogCountsMediaErrors)
{
    TestDrive bad(Entry(R"({"sectors": 2048, "faults": {"readErrors": [10]}})"));
    std::vector<uint8_t> sectors(512 * 16);
    // Each read covers sectors 0 to 15 and so hits bad sector 10 once, which adds one to the error
    // count per command.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bad.AtaIn(sectors, 0x25, 0, 16, 0, 0x40).registers.error & AtaError::Unc);
    std::array<uint8_t, 512> log {};
    ASSERT_TRUE(TestDrive::Ok(bad.AtaIn(log, kSmart, 0xD5, 1, kSmartLba | 0x01)));
    EXPECT_EQ(log[452] | log[453] << 8, 3);
}

} // namespace
