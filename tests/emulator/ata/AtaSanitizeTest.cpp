/*
 * Drives an emulated ATA disk through the sanitize command and checks what a host sees before,
 * during and after it. A test starts an operation, moves the drive's simulated clock by hand and
 * then asks for status or reads data, so progress depends on how far the clock was advanced. The
 * fixture's drive offers all three methods with a duration of 100 seconds. Tests for faults or
 * limited support build their own TestDrive from another JSON description.
 */
#include "emulator/EmuTestSupport.h"

using namespace emu;
using namespace emu::test;

namespace {

const char* kSanitizeDrive
    = R"({"sectors": 8192, "capabilities": {"sanitize": {"crypto": true, "block": true, "overwrite": true, "seconds": 100}}})";

constexpr uint8_t kSanitize = 0xB4;
// The key travels in the LBA field and has to fit the feature code: 0x0011 goes with kCrypto,
// 0x0012 with kBlock. A swapped pair is aborted.
constexpr uint64_t kCrypto = 0x43727970;
constexpr uint64_t kBlock = 0x426B4572;

class AtaSanitizeTest : public ::testing::Test {
protected:
    AtaReply Status(uint16_t count = 0) { return drive.Ata(kSanitize, 0x0000, count); }
    TestDrive drive { Entry(kSanitizeDrive) };
};

TEST_F(AtaSanitizeTest, BlockEraseRunsOnSimulatedTimeAndReportsProgress)
{
    drive.WriteBytes(0, std::vector<uint8_t>(4096, 0xAB));
    auto idle = Status();
    ASSERT_TRUE(TestDrive::Ok(idle));
    // An idle drive reports 0xFFFF, the same progress value as a finished one, so the flags in
    // COUNT are needed to tell them apart.
    EXPECT_EQ(idle.registers.lba & 0xFFFF, 0xFFFFu);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSanitize, 0x0012, 0x10, kBlock)));
    drive.clock->Advance(50);
    auto half = Status();
    ASSERT_TRUE(TestDrive::Ok(half));
    // 50 of 100 seconds scales to 0x10000 * 50 / 100 = 0x8000.
    EXPECT_EQ(half.registers.lba & 0xFFFF, 0x8000u);
    EXPECT_EQ(half.registers.count & 0xC000, 0x4000) << "in progress";
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::NotReady);
    const auto refused = drive.Ata(0xE7);
    EXPECT_TRUE(TestDrive::Aborted(refused));
    EXPECT_EQ(drive.Ata(0x0B).registers.lba & 0xFFFFFF, 0x02041Bu) << "NOT READY, sanitize in progress";
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSanitize, 0x0011, 0, kCrypto))) << "one at a time";
    std::array<uint8_t, 512> id {};
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(id, 0xEC))) << "identify still answers";
    drive.clock->Advance(50);
    auto done = Status();
    ASSERT_TRUE(TestDrive::Ok(done));
    EXPECT_EQ(done.registers.count & 0x8000, 0x8000) << "completed without error";
    EXPECT_EQ(done.registers.lba & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(drive.ReadBytes(0, 4096), std::vector<uint8_t>(4096, 0));
    // Completion is forgotten when power is lost, unlike a failure.
    drive->PowerCycle();
    EXPECT_EQ(Status().registers.count & 0x8000, 0);
}

TEST_F(AtaSanitizeTest, CryptoScrambleChangesTheMediaKey)
{
    drive.WriteBytes(0, std::vector<uint8_t>(4096, 0xAB));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSanitize, 0x0011, 0, kCrypto)));
    drive.clock->Advance(100);
    ASSERT_TRUE(TestDrive::Ok(Status()));
    EXPECT_EQ(drive->GetMedium()->MediaKeyGeneration(), 1u);
    EXPECT_NE(drive.ReadBytes(0, 4096), std::vector<uint8_t>(4096, 0xAB));
}

TEST_F(AtaSanitizeTest, OverwriteWritesThePatternWithInversion)
{
    struct Case {
        uint16_t count;
        uint32_t expected;
    };
    // Bit 7 of COUNT asks for inversion between passes and the low bits give the number of passes.
    // Two passes (0x82) end on the inverted pattern, three (0x83) are back at the plain one, and
    // without bit 7 the pattern stays plain.
    const Case cases[] = { { 0x01, 0x11223344 }, { 0x82, ~0x11223344u }, { 0x83, 0x11223344 }, { 0x00, 0x11223344 } };
    for (const auto& c : cases) {
        TestDrive fresh(Entry(kSanitizeDrive));
        ASSERT_TRUE(TestDrive::Ok(fresh.Ata(kSanitize, 0x0014, c.count, 0x4F5700000000ull | 0x11223344)));
        fresh.clock->Advance(100);
        ASSERT_TRUE(TestDrive::Ok(fresh.Ata(kSanitize)));
        const auto bytes = fresh.ReadBytes(512 * 100, 512);
        // The pattern is stored low byte first. The top byte is cast before the shift because 0xEE
        // << 24, from the inverted pattern, does not fit in a signed int.
        const uint32_t word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
        EXPECT_EQ(word, c.expected) << std::hex << c.count;
    }
}

TEST_F(AtaSanitizeTest, WrongSignaturesAndMissingMethodsAbort)
{
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSanitize, 0x0011, 0, kBlock)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSanitize, 0x0012, 0, kCrypto)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSanitize, 0x0014, 0, 0x12345678)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSanitize, 0x0099)));
    TestDrive none(Entry(R"({"sectors": 2048})"));
    EXPECT_TRUE(TestDrive::Aborted(none.Ata(kSanitize)));
    TestDrive cryptoOnly(Entry(R"({"sectors": 2048, "capabilities": {"sanitize": {"crypto": true}}})"));
    EXPECT_TRUE(TestDrive::Aborted(cryptoOnly.Ata(kSanitize, 0x0012, 0, kBlock)));
    // Bit 12 announces the sanitize feature set and bit 13 crypto scramble; the bits for overwrite
    // and block erase must stay clear.
    EXPECT_EQ(Word(cryptoOnly.Identify(), 59) & 0xF000, 0x3000);
}

TEST_F(AtaSanitizeTest, FailureStateNeedsClearingWhenFailureModeWasAsked)
{
    struct Case {
        uint16_t count; // COUNT of the sanitize command: bit 4 FAILURE MODE
        bool clears;
    };
    // With FAILURE MODE set at the start, a later status command with COUNT bit 0 clears the
    // failure and reads work again. Without it that request is refused and the media stays
    // unreadable, even after a power cycle.
    for (const Case c : { Case { 0x10, true }, Case { 0x00, false } }) {
        TestDrive failing(Entry(R"({"sectors": 2048, "capabilities": {"sanitize": {"block": true, "seconds": 10}},
            "faults": {"failOperations": ["sanitize"]}})"));
        ASSERT_TRUE(TestDrive::Ok(failing.Ata(kSanitize, 0x0012, c.count, kBlock)));
        failing.clock->Advance(10);
        const auto status = failing.Ata(kSanitize);
        EXPECT_TRUE(TestDrive::Aborted(status));
        EXPECT_EQ(status.registers.count & 0x8000, 0);
        EXPECT_EQ(failing.Ata(0x0B).registers.lba & 0xFFFFFF, 0x033103u) << "SANITIZE COMMAND FAILED";
        std::vector<uint8_t> buffer(512);
        EXPECT_EQ(failing->Read(0, buffer).status, IoStatus::NotReady);
        EXPECT_EQ(TestDrive::Ok(failing.Ata(kSanitize, 0x0000, 0x0001)), c.clears);
        EXPECT_EQ(failing->Read(0, buffer).status, c.clears ? IoStatus::Ok : IoStatus::NotReady);
        failing->PowerCycle();
        EXPECT_EQ(failing->Read(0, buffer).status, c.clears ? IoStatus::Ok : IoStatus::NotReady)
            << "a failure survives power-off";
    }
}

TEST_F(AtaSanitizeTest, RemovalDuringSanitize)
{
    TestDrive removable(Entry(R"({"sectors": 2048, "capabilities": {"sanitize": {"block": true, "seconds": 100}},
        "faults": {"removeDuring": {"operation": "sanitize", "atProgress": 0.3}}})"));
    ASSERT_TRUE(TestDrive::Ok(removable.Ata(kSanitize, 0x0012, 0, kBlock)));
    // 20 of 100 seconds is 0.2, still short of the removal point at 0.3. The next 20 seconds pass
    // it, so the following command finds no drive.
    removable.clock->Advance(20);
    EXPECT_TRUE(TestDrive::Ok(removable.Ata(kSanitize)));
    removable.clock->Advance(20);
    EXPECT_EQ(removable.Ata(kSanitize).transport, Transport::NotPresent);
    EXPECT_FALSE(removable->IsPresent());
    removable->Reinsert();
    const auto status = removable.Ata(kSanitize);
    ASSERT_TRUE(TestDrive::Ok(status));
    EXPECT_EQ(status.registers.count & 0x4000, 0x4000) << "sanitize resumes after power-on";
}

} // namespace
