/*
 * Checks the ATA security commands of an emulated disk: passwords, locking, freezing and erasing.
 * Tests send 512-byte password blocks or plain commands, then read the resulting state from
 * IDENTIFY word 128 and try media access to see whether it really applies. Power cycles and
 * hardware resets are part of many sequences, because a set password locks the drive only at the
 * next one. An erase has to follow directly after its prepare command, and it completes within the
 * call by moving the simulated clock.
 */
#include "emulator/EmuTestSupport.h"

#include <cstring>

using namespace emu;
using namespace emu::test;

namespace {

constexpr uint8_t kSetPassword = 0xF1;
constexpr uint8_t kUnlock = 0xF2;
constexpr uint8_t kErasePrepare = 0xF3;
constexpr uint8_t kEraseUnit = 0xF4;
constexpr uint8_t kFreezeLock = 0xF5;
constexpr uint8_t kDisablePassword = 0xF6;

constexpr uint16_t kSupported = 0x0001;
constexpr uint16_t kEnabled = 0x0002;
constexpr uint16_t kLocked = 0x0004;
constexpr uint16_t kFrozen = 0x0008;
constexpr uint16_t kExpired = 0x0010;
constexpr uint16_t kLevelMax = 0x0100;

const char* kSecurityDrive = R"({"sectors": 8192, "model": "SEC", "capabilities": {"security": {"enhancedErase": true,
    "eraseMinutes": 10, "enhancedEraseMinutes": 20, "enhancedMode": "crypto"}}})";

// Builds the data block shared by the password commands. Word 0 is the control word, with bit 0
// choosing the master password; the password follows from byte 2, padded with zeros and without a
// terminator. It may be at most 32 bytes long, because bytes 34 and 35 hold the master password
// identifier, low byte first.
std::array<uint8_t, 512> Block(const char* password, bool master = false, uint16_t masterId = 0)
{
    std::array<uint8_t, 512> block {};
    uint16_t control = master ? 0x0001 : 0x0000;
    block[0] = static_cast<uint8_t>(control);
    block[1] = static_cast<uint8_t>(control >> 8);
    std::memcpy(block.data() + 2, password, std::strlen(password));
    block[34] = static_cast<uint8_t>(masterId);
    block[35] = static_cast<uint8_t>(masterId >> 8);
    return block;
}

class AtaSecurityTest : public ::testing::Test {
protected:
    explicit AtaSecurityTest(const char* json = kSecurityDrive)
        : drive(Entry(json))
    {
    }
    // Asks the drive on each call, so the value is current. It is a command of its own, so keep it
    // out of the gap between erase prepare and erase unit.
    uint16_t Word128() { return Word(drive.Identify(), 128); }
    AtaReply Send(uint8_t command, std::array<uint8_t, 512> block) { return drive.AtaOut(block, command); }
    AtaReply SetUser(const char* password, bool maximum = false)
    {
        auto block = Block(password);
        if (maximum)
            block[1] |= 0x01; // master password capability: maximum
        return Send(kSetPassword, block);
    }
    // Does not send the prepare command itself, which lets tests leave it out or put something in
    // between. Control bit 1 selects the enhanced erase and combines with the master bit: a normal
    // master erase sends 0x01, an enhanced user erase 0x02.
    AtaReply Erase(const char* password, bool enhanced = false, bool master = false)
    {
        auto block = Block(password, master);
        if (enhanced)
            block[0] |= 0x02;
        return Send(kEraseUnit, block);
    }
    void FillData()
    {
        drive.WriteBytes(0, std::vector<uint8_t>(4096, 0x5A));
        // Block 1023 is the last 4096 bytes of the drive (8192 * 512 = 1024 * 4096), so an erase
        // that stops early would leave this pattern behind.
        drive.WriteBytes(4096 * 1023, std::vector<uint8_t>(4096, 0x5A));
    }
    TestDrive drive;
};

TEST_F(AtaSecurityTest, SetPasswordEnablesAndPowerCycleLocks)
{
    // Comparing the whole low byte also proves that a new drive is not enabled, locked, frozen or
    // expired. 0x0020 is the bit for enhanced erase support.
    EXPECT_EQ(Word128() & 0x00FF, kSupported | 0x0020);
    ASSERT_TRUE(TestDrive::Ok(SetUser("secret")));
    EXPECT_EQ(Word128() & (kEnabled | kLocked), kEnabled);
    drive->PowerCycle();
    EXPECT_EQ(Word128() & (kEnabled | kLocked), kEnabled | kLocked);
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::AccessDenied);
    std::vector<uint8_t> sector(512);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(sector, 0x25, 0, 1, 0, 0x40))) << "media commands abort while locked";
    EXPECT_TRUE(TestDrive::Ok(drive.Ata(0xE7))) << "other commands still work";
    ASSERT_TRUE(TestDrive::Ok(Send(kUnlock, Block("secret"))));
    EXPECT_EQ(Word128() & kLocked, 0);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::Ok);
    drive->HardReset();
    EXPECT_EQ(Word128() & kLocked, kLocked) << "a hardware reset locks too";
}

TEST_F(AtaSecurityTest, FiveWrongPasswordsExpireTheCounterUntilPowerCycle)
{
    ASSERT_TRUE(TestDrive::Ok(SetUser("right")));
    drive->PowerCycle();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_TRUE(TestDrive::Aborted(Send(kUnlock, Block("wrong")))) << attempt;
        // The expired bit must appear with the fifth failure and not before, so the comparison
        // also checks that it is clear after attempts 1 to 4.
        EXPECT_EQ((Word128() & kExpired) != 0, attempt == 5) << attempt;
    }
    EXPECT_TRUE(TestDrive::Aborted(Send(kUnlock, Block("right")))) << "expired: even the right password is refused";
    drive->PowerCycle();
    EXPECT_EQ(Word128() & kExpired, 0);
    EXPECT_TRUE(TestDrive::Ok(Send(kUnlock, Block("right"))));
}

TEST_F(AtaSecurityTest, EraseNeedsPrepareImmediatelyBefore)
{
    ASSERT_TRUE(TestDrive::Ok(SetUser("pw")));
    EXPECT_TRUE(TestDrive::Aborted(Erase("pw"))) << "no prepare";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xE7)));
    EXPECT_TRUE(TestDrive::Aborted(Erase("pw"))) << "another command came between";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    // The prepare is valid this time, so the abort comes from the password check. Security must
    // still be enabled afterwards.
    EXPECT_TRUE(TestDrive::Aborted(Erase("bad"))) << "wrong password";
    EXPECT_EQ(Word128() & kEnabled, kEnabled);
}

TEST_F(AtaSecurityTest, NormalEraseZeroesUserDataAndDisablesSecurity)
{
    FillData();
    ASSERT_TRUE(TestDrive::Ok(SetUser("pw")));
    const double before = drive.clock->Now();
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    ASSERT_TRUE(TestDrive::Ok(Erase("pw")));
    // The erase command returns only when the work is done, having moved the clock itself:
    // eraseMinutes 10 * 60 = 600 seconds. No Advance call is needed, unlike for sanitize.
    EXPECT_DOUBLE_EQ(drive.clock->Now() - before, 600.0) << "word 89 minutes of simulated time";
    EXPECT_EQ(drive.ReadBytes(0, 4096), std::vector<uint8_t>(4096, 0));
    EXPECT_EQ(drive.ReadBytes(4096 * 1023, 4096), std::vector<uint8_t>(4096, 0));
    EXPECT_EQ(Word128() & (kEnabled | kLocked), 0);
    EXPECT_TRUE(TestDrive::Aborted(Send(kDisablePassword, Block("pw")))) << "the password is gone";
}

TEST_F(AtaSecurityTest, EnhancedCryptoEraseReKeysTheMedium)
{
    FillData();
    ASSERT_TRUE(TestDrive::Ok(SetUser("pw")));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    ASSERT_TRUE(TestDrive::Ok(Erase("pw", true)));
    EXPECT_EQ(drive->GetMedium()->MediaKeyGeneration(), 1u);
    EXPECT_NE(drive.ReadBytes(0, 4096), std::vector<uint8_t>(4096, 0x5A));
}

TEST_F(AtaSecurityTest, MasterPasswordRulesFollowTheLevel)
{
    ASSERT_TRUE(TestDrive::Ok(Send(kSetPassword, Block("master", true, 0x0007))));
    EXPECT_EQ(Word(drive.Identify(), 92), 0x0007);
    EXPECT_EQ(Word128() & kEnabled, 0) << "a master password does not enable security";
    ASSERT_TRUE(TestDrive::Ok(SetUser("user", true)));
    EXPECT_EQ(Word128() & kLevelMax, kLevelMax);
    drive->PowerCycle();
    EXPECT_TRUE(TestDrive::Aborted(Send(kUnlock, Block("master", true)))) << "maximum level: master cannot unlock";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    EXPECT_TRUE(TestDrive::Ok(Erase("master", false, true))) << "but it can erase";
    EXPECT_EQ(Word128() & (kEnabled | kLocked), 0);

    // The erase removed the user password but not the master password, which still unlocks below.
    // Setting a user password without the maximum bit also brings the level back to high.
    ASSERT_TRUE(TestDrive::Ok(SetUser("user2")));
    drive->PowerCycle();
    EXPECT_TRUE(TestDrive::Ok(Send(kUnlock, Block("master", true)))) << "high level: master unlocks";
    EXPECT_TRUE(TestDrive::Ok(Send(kDisablePassword, Block("master", true))));
    EXPECT_EQ(Word128() & kEnabled, 0);
}

TEST_F(AtaSecurityTest, FrozenRefusesSecurityCommandsUntilPowerCycle)
{
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kFreezeLock)));
    EXPECT_EQ(Word128() & kFrozen, kFrozen);
    // Set password and erase prepare succeed on this drive when it is not frozen, so their aborts
    // here come from the freeze. The flag separates commands that carry a data block from those
    // that do not.
    const struct {
        uint8_t command;
        bool hasData;
    } refused[] = { { kSetPassword, true },
                    { kUnlock, true },
                    { kErasePrepare, false },
                    { kEraseUnit, true },
                    { kDisablePassword, true } };
    // The cast prints the failing command as a number; a uint8_t would be streamed as a character.
    for (const auto& c : refused)
        EXPECT_TRUE(TestDrive::Aborted(c.hasData ? Send(c.command, Block("pw")) : drive.Ata(c.command)))
            << int(c.command);
    EXPECT_TRUE(TestDrive::Ok(drive.Ata(0xE7)));
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::Ok);
    drive->HardReset();
    EXPECT_EQ(Word128() & kFrozen, 0) << "reset thaws without software settings preservation";
    // The reset has just thawed the drive, so it is frozen again to give the power cycle something
    // to clear.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kFreezeLock)));
    drive->PowerCycle();
    EXPECT_EQ(Word128() & kFrozen, 0);
}

TEST(AtaSecurityFrozenTest, DescriptionFreezeHoldsOverResetWithSsp)
{
    TestDrive drive(Entry(R"({"sectors": 2048, "capabilities": {"security": {"frozen": true}, "ssp": true}})"));
    EXPECT_EQ(Word(drive.Identify(), 128) & kFrozen, kFrozen);
    drive->HardReset();
    EXPECT_EQ(Word(drive.Identify(), 128) & kFrozen, kFrozen) << "software settings preservation keeps it frozen";
    // SET FEATURES 0x90 with COUNT 0x06 turns software settings preservation off, and bit 6 of
    // word 79 confirms it. The next reset then thaws the drive, so the freeze from the description
    // is not applied again.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xEF, 0x90, 0x06)));
    EXPECT_EQ(Word(drive.Identify(), 79) & 0x0040, 0);
    drive->HardReset();
    EXPECT_EQ(Word(drive.Identify(), 128) & kFrozen, 0);
}

TEST(AtaSecurityRemovalTest, RemovalDuringEraseLeavesItUnfinished)
{
    TestDrive drive(Entry(R"({"sectors": 8192, "capabilities": {"security": true},
        "faults": {"removeDuring": {"operation": "security-erase", "atProgress": 0.5}}})"));
    drive.WriteBytes(8192 * 512 - 512, std::vector<uint8_t>(512, 0x77));
    drive.WriteBytes(0, std::vector<uint8_t>(512, 0x77));
    // A zero control word means user password and normal erase, so this one block with the
    // password "x" serves for set, erase and unlock.
    std::array<uint8_t, 512> set {};
    set[2] = 'x';
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(set, kSetPassword)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kErasePrepare)));
    EXPECT_EQ(drive.AtaOut(set, kEraseUnit).transport, Transport::NotPresent);
    EXPECT_FALSE(drive->IsPresent());
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::NotPresent);
    drive->Reinsert();
    // The password outlived the interrupted erase and the drive comes back locked, so it must be
    // unlocked before the data can be read.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(set, kUnlock)));
    EXPECT_EQ(drive.ReadBytes(0, 512), std::vector<uint8_t>(512, 0)) << "the first half was erased";
    EXPECT_EQ(drive.ReadBytes(8192 * 512 - 512, 512), std::vector<uint8_t>(512, 0x77)) << "the rest was not";
    EXPECT_EQ(Word(drive.Identify(), 128) & kEnabled, kEnabled);
}

TEST(AtaSecurityUnsupportedTest, DriveWithoutSecurityAbortsEverySecurityCommand)
{
    TestDrive drive(Entry(R"({"sectors": 2048})"));
    std::array<uint8_t, 512> block {};
    for (uint8_t command : { kSetPassword, kUnlock, kEraseUnit, kDisablePassword })
        EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(block, command))) << int(command);
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kErasePrepare)));
    EXPECT_EQ(Word(drive.Identify(), 128), 0);
}

} // namespace
