/*
 * Checks how an ATA drive's visible capacity follows from three nested limits: the native sector
 * count, the configuration overlay below it and the accessible maximum below that. Tests move a
 * limit with raw commands and read the effect back through IDENTIFY DEVICE, READ NATIVE MAX and
 * the overlay's own identify block. Commands carry a highest LBA while IDENTIFY gives a sector
 * count, so matching expectations differ by one, as 73727 and 73728 do. The last test builds
 * further drives in the same folder to see which limits were kept.
 */
#include "emulator/EmuTestSupport.h"

#include <QDir>
#include <QFile>

using namespace emu;
using namespace emu::test;

namespace {

// 81920 native sectors, DCO at 73728, HPA/AMAX at 65536.
const char* kDrive = R"({"sectors": 81920, "dcoSectors": 73728, "accessibleSectors": 65536,
    "capabilities": {"dco": true, "amax": true, "security": true}})";

constexpr uint8_t kReadNativeMax = 0xF8;
constexpr uint8_t kReadNativeMaxExt = 0x27;
constexpr uint8_t kSetMax = 0xF9;
constexpr uint8_t kSetMaxExt = 0x37;
constexpr uint8_t kDco = 0xB1;
constexpr uint8_t kAmax = 0x78;

// Joins words 100 to 102, the low 48 bits of the sector count. For 81920 (0x14000) word 100 is
// 0x4000 and word 101 is 1.
uint64_t Lba48(std::span<const uint8_t> id)
{
    return Word(id, 100) | uint64_t(Word(id, 101)) << 16 | uint64_t(Word(id, 102)) << 32;
}

// Takes the maximum LBA from bytes 6 to 11 of the overlay's identify block, least significant byte
// first. It is the highest address the overlay may be set to, not the one in force, so it stays at
// 81919 after the overlay is lowered.
uint64_t DcoMaxLba(TestDrive& drive)
{
    std::array<uint8_t, 512> block {};
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(block, kDco, 0xC2)));
    EXPECT_EQ(block[510], 0xA5);
    uint64_t lba = 0;
    for (int i = 0; i < 6; ++i)
        lba |= uint64_t(block[6 + i]) << (8 * i);
    return lba;
}

// The fixture is built anew for each test, so a limit moved or frozen in one test does not reach
// the next.
class AtaCapacityTest : public ::testing::Test {
protected:
    TestDrive drive { Entry(kDrive) };
};

TEST_F(AtaCapacityTest, ChainIsReportedByEachCommand)
{
    EXPECT_EQ(Lba48(drive.Identify()), 65536u);
    EXPECT_EQ(drive->CapacityBytes(), 65536u * 512);
    EXPECT_EQ(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40).registers.lba, 73727u) << "native max after DCO";
    // The 28-bit command splits its answer: bits 23:0 come back in LBA and bits 27:24 in the low
    // nibble of DEVICE, so the mask keeps the upper DEVICE bits out of the address.
    const auto narrow = drive.Ata(kReadNativeMax, 0, 0, 0, 0x40);
    EXPECT_EQ((narrow.registers.lba & 0xFFFFFF) | uint64_t(narrow.registers.device & 0x0F) << 24, 73727u);
    EXPECT_EQ(drive.Ata(kAmax, 0x0000).registers.lba, 73727u);
    EXPECT_EQ(DcoMaxLba(drive), 81919u) << "the factory maximum, above the overlay";
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(drive->Read(65535ull * 512, sector).status, IoStatus::Ok);
    EXPECT_EQ(drive->Read(65536ull * 512, sector).status, IoStatus::OutOfRange) << "the hidden area is not reachable";
}

TEST_F(AtaCapacityTest, SetMaxNeedsReadNativeMaxRightBefore)
{
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSetMaxExt, 0, 1, 73727, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    // FLUSH CACHE succeeds but breaks the pairing, so the SET MAX after it is refused although the
    // native maximum was read two commands earlier.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xE7)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSetMaxExt, 0, 1, 73727, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    // The overlay ends at LBA 73727, so 73728 is the first address too high. The drive answers
    // with an address error, and a new pair of commands follows for the valid value.
    const auto beyond = drive.Ata(kSetMaxExt, 0, 1, 73728, 0x40);
    EXPECT_TRUE(beyond.registers.error & AtaError::IdNotFound) << "past the DCO maximum";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    // Bit 0 of COUNT makes the new limit last. With COUNT 0 it would be gone after the power cycle
    // below, as the next test shows.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMaxExt, 0, 1, 73727, 0x40)));
    EXPECT_EQ(Lba48(drive.Identify()), 73728u);
    drive->PowerCycle();
    EXPECT_EQ(Lba48(drive.Identify()), 73728u) << "value-volatile bit set: kept";
}

TEST_F(AtaCapacityTest, VolatileSetMaxRevertsOnReset)
{
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMaxExt, 0, 0, 40000 - 1, 0x40)));
    EXPECT_EQ(Lba48(drive.Identify()), 40000u);
    drive->HardReset();
    // The limit falls back to the last lasting value, 65536, and not to the native maximum.
    EXPECT_EQ(Lba48(drive.Identify()), 65536u);
    // 28-bit form: LBA 27:24 in DEVICE.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMax, 0, 0, 0, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMax, 0, 0, 49999, 0x40)));
    EXPECT_EQ(Lba48(drive.Identify()), 50000u);
    drive->PowerCycle();
    EXPECT_EQ(Lba48(drive.Identify()), 65536u);
}

TEST_F(AtaCapacityTest, DcoMovesOnlyWithoutHiddenArea)
{
    // The drive starts with 65536 accessible sectors below an overlay of 73728. That gap is the
    // hidden area, and it must be closed by raising the limit to LBA 73727 before the overlay may
    // be restored.
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kDco, 0xC0))) << "restore refused while an HPA is set";
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMaxExt, 0, 1, 73727, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kDco, 0xC0)));
    EXPECT_EQ(DcoMaxLba(drive), 81919u);
    // The restore also lifts the visible capacity to the full 81920 sectors; no further SET MAX is
    // needed.
    EXPECT_EQ(Lba48(drive.Identify()), 81920u);
    // DEVICE CONFIGURATION SET with a good and a bad checksum.
    std::array<uint8_t, 512> block {};
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(block, kDco, 0xC2)));
    const uint64_t newMax = 60000 - 1;
    for (int i = 0; i < 6; ++i)
        block[6 + i] = static_cast<uint8_t>(newMax >> (8 * i));
    block[511] = 0;
    uint8_t sum = 0;
    // Bytes 0 to 510 are summed modulo 256 and byte 511 takes the negative, so the whole block
    // adds up to 0: a sum of 0x30 needs 0xD0. The first attempt is one too high and has to be
    // refused.
    for (int i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + block[i]);
    block[511] = static_cast<uint8_t>(-sum + 1);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(block, kDco, 0xC3)));
    block[511] = static_cast<uint8_t>(-sum);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(block, kDco, 0xC3)));
    EXPECT_EQ(DcoMaxLba(drive), 81919u);
    EXPECT_EQ(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40).registers.lba, newMax) << "native max after DCO";
    EXPECT_EQ(Lba48(drive.Identify()), 60000u);
    // The freeze holds until the power cycle. No hidden area exists at this point, since capacity
    // and overlay are both 60000 sectors, so the abort below comes from the freeze alone.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kDco, 0xC1)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kDco, 0xC0))) << "frozen overlay";
    drive->PowerCycle();
    EXPECT_TRUE(TestDrive::Ok(drive.Ata(kDco, 0xC0)));
}

TEST_F(AtaCapacityTest, AccessibleMaxAddress)
{
    // Unlike SET MAX ADDRESS, this command needs no READ NATIVE MAX before it. It has the same
    // ceiling: LBA 73727 is accepted and 73728 is not.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kAmax, 0x0001, 0, 73727)));
    EXPECT_EQ(Lba48(drive.Identify()), 73728u);
    EXPECT_TRUE(drive.Ata(kAmax, 0x0001, 0, 73728).registers.error & AtaError::IdNotFound);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kAmax, 0x0002)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kAmax, 0x0001, 0, 1000))) << "frozen";
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kAmax, 0x0005)));
}

TEST(AtaCapacityUnsupportedTest, MissingFeaturesAbort)
{
    // The host protected area is switched off by name, while the overlay and AMAX are just not
    // listed, so this also pins that those two are absent by default.
    TestDrive drive(Entry(R"({"sectors": 4096, "capabilities": {"hpa": false}})"));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kReadNativeMaxExt)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kSetMaxExt)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kDco, 0xC2)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(kAmax)));
    TestDrive locked(Entry(R"({"sectors": 4096, "capabilities": {"dco": {"locked": true}}})"));
    std::array<uint8_t, 512> block {};
    EXPECT_TRUE(TestDrive::Aborted(locked.AtaIn(block, kDco, 0xC2))) << "DCO lock mode";
}

} // namespace

// What the drive keeps over a power cycle lies beside its medium: a drive made again on it
// (the next program on the machine) starts from the kept overlay and accessible maximum,
// not from its description; a volatile limit and an unreadable record are not kept.
TEST_F(AtaCapacityTest, TheNextDriveOnTheMediumStartsFromWhatThisOneKept)
{
    // Uses the same entry and folder but a new object and clock, so a capacity other than the
    // described 65536 must come from what was kept in the folder.
    const auto again = [this] {
        const auto spec = DriveSpec::FromJson(Entry(kDrive));
        EXPECT_TRUE(spec.has_value());
        auto made = DriveFactory::Create(*spec, drive.dir.path(), std::make_shared<SimClock>(0.0));
        EXPECT_NE(made, nullptr);
        return made;
    };
    const auto identified = [](const std::shared_ptr<EmulatedDrive>& made) {
        std::array<uint8_t, 512> data {};
        EXPECT_TRUE(TestDrive::Ok(made->ExecuteAta(AtaTaskFile { 0xEC, 0, 0, 0, 0 }, data, DataDirection::In)));
        return Lba48(data);
    };
    const auto nativeMax = [](const std::shared_ptr<EmulatedDrive>& made) {
        return made->ExecuteAta(AtaTaskFile { kReadNativeMaxExt, 0, 0, 0, 0x40 }, {}, DataDirection::None)
            .registers.lba;
    };

    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMaxExt, 0, 0, 40000 - 1, 0x40)));
    EXPECT_EQ(identified(again()), 65536u) << "a volatile limit ends with the power";

    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kReadNativeMaxExt, 0, 0, 0, 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kSetMaxExt, 0, 1, 73727, 0x40)));
    EXPECT_EQ(identified(again()), 73728u) << "the host protected area removed for good";
    // Accepted because the step before left no hidden area; with the limit still at 65536 the
    // restore would abort.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(kDco, 0xC0)));
    const auto restored = again();
    EXPECT_EQ(identified(restored), 81920u) << "the overlay restored for good";
    EXPECT_EQ(nativeMax(restored), 81919u);

    const QString image = drive->GetMedium()->ImagePath();
    QFile kept(image + QStringLiteral(".ata-capacity"));
    ASSERT_TRUE(kept.exists()) << image.toStdString();
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is valid JSON with a string where a number belongs. The record must then be ignored and
    // both limits taken from the description, 65536 sectors and LBA 73727.
    kept.write("{\"dcoSectors\": \"x\"}");
    kept.close();
    const auto factory = again();
    EXPECT_EQ(identified(factory), 65536u) << "an unreadable record: the description's chain";
    EXPECT_EQ(nativeMax(factory), 73727u);
}
