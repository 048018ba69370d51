#include "emulator/EmuTestSupport.h"

#include <QJsonDocument>

using namespace emu;
using namespace emu::test;

namespace {

constexpr uint32_t kSector = 512;

std::vector<uint8_t> Filled(size_t sectors, uint8_t value)
{
    return std::vector<uint8_t>(sectors * kSector, value);
}

// The medium itself, past every answer the drive gives.
std::vector<uint8_t> Stored(const TestDrive& drive, uint64_t lba, size_t sectors)
{
    std::vector<uint8_t> bytes(sectors * kSector);
    EXPECT_TRUE(drive->GetMedium()->Read(lba * kSector, bytes));
    return bytes;
}

QJsonObject WithFaults(const char* faults)
{
    QJsonObject entry = Entry(R"({"sectors": 4096})");
    entry["faults"] = QJsonDocument::fromJson(faults).object();
    return entry;
}

} // namespace

// Each write command is acknowledged; the medium afterwards shows which sectors it kept.
TEST(LyingDriveFaultsTest, DroppedWritesAreAcknowledgedAndNotStored)
{
    struct Row {
        const char* name;
        const char* faults;
        // Per sector of two writes of 4 sectors each (LBA 0-3, then LBA 4-7): stored?
        std::array<bool, 8> stored;
    };
    const Row rows[] = {
        { "all", R"({"droppedWrites": {"all": true}})", { false, false, false, false, false, false, false, false } },
        { "a range",
          R"({"droppedWrites": {"ranges": [{"lba": 2, "count": 3}]}})",
          { true, true, false, false, false, true, true, true } },
        { "every second command",
          R"({"droppedWrites": {"everyNth": 2}})",
          { true, true, true, true, false, false, false, false } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDrive drive(WithFaults(row.faults));
        ASSERT_NE(drive.drive, nullptr);
        drive.WriteBytes(0, Filled(4, 0xA1));
        drive.WriteBytes(4 * kSector, Filled(4, 0xA1));
        const auto medium = Stored(drive, 0, 8);
        const auto read = drive.ReadBytes(0, 8 * kSector);
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t expected = row.stored[i] ? 0xA1 : 0x00;
            EXPECT_EQ(medium[i * kSector], expected) << "sector " << i;
            EXPECT_EQ(read[i * kSector], expected) << "a read shows the medium, sector " << i;
        }
    }
}

// The volatile cache answers reads with the dropped data until a power cycle; only the
// medium shows the loss before then.
TEST(LyingDriveFaultsTest, ACachedDropIsServedBackUntilAPowerCycle)
{
    TestDrive drive(WithFaults(R"({"droppedWrites": {"all": true, "cached": true}})"));
    ASSERT_NE(drive.drive, nullptr);
    drive.WriteBytes(10 * kSector, Filled(2, 0x5C));
    EXPECT_EQ(drive.ReadBytes(10 * kSector, 2 * kSector), Filled(2, 0x5C));
    EXPECT_EQ(Stored(drive, 10, 2), Filled(2, 0x00));
    drive->HardReset();
    EXPECT_EQ(drive.ReadBytes(10 * kSector, 2 * kSector), Filled(2, 0x5C)) << "a reset keeps the cache";
    drive->PowerCycle();
    EXPECT_EQ(drive.ReadBytes(10 * kSector, 2 * kSector), Filled(2, 0x00));
}

TEST(LyingDriveFaultsTest, StuckReadsRepeatTheirFirstAnswer)
{
    TestDrive drive(WithFaults(R"({"stuckReads": {"ranges": [{"lba": 20, "count": 1}]}})"));
    ASSERT_NE(drive.drive, nullptr);
    EXPECT_EQ(drive.ReadBytes(20 * kSector, 2 * kSector), Filled(2, 0x00));
    drive.WriteBytes(20 * kSector, Filled(2, 0x77));
    const auto read = drive.ReadBytes(20 * kSector, 2 * kSector);
    EXPECT_EQ(read[0], 0x00) << "the stuck sector answers as it first did";
    EXPECT_EQ(read[kSector], 0x77) << "its neighbour outside the range reads what was written";
    EXPECT_EQ(Stored(drive, 20, 1), Filled(1, 0x77)) << "the write itself reached the medium";
    drive->PowerCycle();
    EXPECT_EQ(drive.ReadBytes(20 * kSector, kSector), Filled(1, 0x77));
}

// A lost tail: the last sectors of each transfer keep the medium and the host's buffer as
// they were, and the command reports the whole transfer done.
TEST(LyingDriveFaultsTest, ALostTailIsNeitherStoredNorDelivered)
{
    struct Row {
        const char* faults;
        // Sectors of each 4-sector transfer that reach the medium and the buffer.
        size_t kept;
    };
    const Row rows[] = {
        { R"({"lostTailSectors": 1})", 3 },
        { R"({"lostTailSectors": 3})", 1 },
        { R"({"lostTailSectors": 9})", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.faults);
        TestDrive drive(WithFaults(row.faults));
        ASSERT_NE(drive.drive, nullptr);
        const std::vector<uint8_t> written = Filled(4, 0xA1);
        const IoResult write = drive->Write(8 * kSector, written);
        EXPECT_EQ(write.status, IoStatus::Ok);
        EXPECT_EQ(write.transferred, 4 * kSector);
        std::vector<uint8_t> read = Filled(4, 0xEE);
        const IoResult answer = drive->Read(8 * kSector, read);
        EXPECT_EQ(answer.status, IoStatus::Ok);
        EXPECT_EQ(answer.transferred, 4 * kSector);
        const auto medium = Stored(drive, 8, 4);
        for (size_t i = 0; i < 4; ++i) {
            const bool kept = i < row.kept;
            EXPECT_EQ(medium[i * kSector + 7], kept ? 0xA1 : 0x00) << "sector " << i;
            EXPECT_EQ(read[i * kSector + 7], kept ? 0xA1 : 0xEE) << "sector " << i;
        }
    }
    EXPECT_EQ(FaultPlan::FromJson(FaultPlan::FromJson(QJsonDocument::fromJson(rows[1].faults).object()).ToJson())
                  .LostTailSectors(),
              3u);
}

// The new members survive the plan's own JSON form, which SetFaults users round-trip.
TEST(LyingDriveFaultsTest, FaultsKeepTheirSettingsThroughJson)
{
    const auto plan = FaultPlan::FromJson(QJsonDocument::fromJson(R"({
        "droppedWrites": {"ranges": [{"lba": 5, "count": 2}], "everyNth": 3, "cached": true},
        "stuckReads": {"all": true},
        "keptByErasure": {"operations": ["sanitize", "tcg"], "ranges": [{"lba": 9, "count": 4}]}})")
                                              .object());
    const auto again = FaultPlan::FromJson(plan.ToJson());
    ASSERT_TRUE(again.droppedWrites && again.stuckReads && again.keptByErasure);
    EXPECT_TRUE(again.droppedWrites->sectors.Contains(6));
    EXPECT_FALSE(again.droppedWrites->sectors.Contains(7));
    EXPECT_EQ(again.droppedWrites->everyNth, 3u);
    EXPECT_TRUE(again.droppedWrites->cached);
    EXPECT_TRUE(again.stuckReads->Contains(123456));
    EXPECT_TRUE(again.keptByErasure->Applies("tcg"));
    EXPECT_FALSE(again.keptByErasure->Applies("security-erase"));
    EXPECT_TRUE(again.keptByErasure->sectors.Contains(12));
    EXPECT_FALSE(again.keptByErasure->sectors.Contains(13));
    EXPECT_FALSE(FaultPlan::FromJson(QJsonObject()).droppedWrites);
}

// A firmware erasure that reports success keeps its ranges as they were, whatever method it
// claims; the sectors around them are erased.
TEST(LyingDriveFaultsTest, AFirmwareErasureKeepsItsRanges)
{
    struct Row {
        const char* name;
        uint16_t feature;
        uint64_t key;
    };
    const Row rows[] = { { "crypto scramble", 0x0011, 0x43727970 }, { "block erase", 0x0012, 0x426B4572 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject entry = Entry(R"({"sectors": 4096,
            "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
        entry["faults"]
            = QJsonDocument::fromJson(R"({"keptByErasure": {"ranges": [{"lba": 2, "count": 2}]}})").object();
        TestDrive drive(entry);
        ASSERT_NE(drive.drive, nullptr);
        drive.WriteBytes(0, Filled(6, 0xA1));
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, row.feature, 0, row.key)));
        drive.clock->Advance(5);
        drive.Ata(0xB4);
        drive.clock->Advance(5);
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
        const auto medium = Stored(drive, 0, 6);
        for (size_t i = 0; i < 6; ++i) {
            const bool kept
                = std::all_of(medium.begin() + i * kSector, medium.begin() + (i + 1) * kSector, [](uint8_t b) {
                      return b == 0xA1;
                  });
            EXPECT_EQ(kept, i == 2 || i == 3) << "sector " << i;
        }
    }
}

// A firmware erasure that clears only the sectors written since the last one: the sectors
// written before it read as zeros, a sector that held data from before keeps it, and the
// next erasure clears only what was written after the first. The setting survives the
// plan's JSON form.
TEST(LyingDriveFaultsTest, AFirmwareErasureClearsOnlyWhatWasWrittenSinceTheLast)
{
    QJsonObject entry = Entry(R"({"sectors": 4096,
        "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
    entry["faults"] = QJsonDocument::fromJson(R"({"erasesOnlyWritten": {"operations": ["sanitize"]}})").object();
    const auto plan = FaultPlan::FromJson(FaultPlan::FromJson(entry["faults"].toObject()).ToJson());
    ASSERT_TRUE(plan.erasesOnlyWritten);
    EXPECT_TRUE(plan.erasesOnlyWritten->Applies("sanitize"));
    EXPECT_FALSE(plan.erasesOnlyWritten->Applies("tcg"));

    TestDrive drive(entry);
    ASSERT_NE(drive.drive, nullptr);
    const auto sanitize = [&](uint16_t feature, uint64_t key) {
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, feature, 0, key)));
        drive.clock->Advance(10);
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
    };
    const auto holds = [&](uint64_t lba, uint8_t value) {
        const auto sector = Stored(drive, lba, 1);
        return std::all_of(sector.begin(), sector.end(), [value](uint8_t b) {
            return b == value;
        });
    };
    // Data from before: written while the drive was honest.
    drive->SetFaults(FaultPlan());
    drive.WriteBytes(500 * kSector, Filled(1, 0xEE));
    drive->SetFaults(plan);
    // Two overlapping writes and one apart.
    drive.WriteBytes(0, Filled(4, 0xA1));
    drive.WriteBytes(2 * kSector, Filled(4, 0xA2));
    drive.WriteBytes(100 * kSector, Filled(1, 0xA3));
    ASSERT_NO_FATAL_FAILURE(sanitize(0x0011, 0x43727970));
    for (uint64_t lba : { 0, 1, 2, 3, 4, 5, 100 }) {
        EXPECT_TRUE(holds(lba, 0x00)) << "written before the erasure, cleared: sector " << lba;
    }
    EXPECT_TRUE(holds(6, 0x00));
    EXPECT_TRUE(holds(500, 0xEE)) << "not written since the drive was loaded: kept";

    drive.WriteBytes(200 * kSector, Filled(2, 0xB1));
    drive->PowerCycle();
    drive.WriteBytes(300 * kSector, Filled(1, 0xB2));
    drive.WriteBytes(0, Filled(1, 0xB3));
    ASSERT_NO_FATAL_FAILURE(sanitize(0x0012, 0x426B4572));
    EXPECT_TRUE(holds(200, 0x00)) << "a power cycle does not forget what was written";
    EXPECT_TRUE(holds(201, 0x00));
    EXPECT_TRUE(holds(300, 0x00));
    EXPECT_TRUE(holds(0, 0x00));
    EXPECT_TRUE(holds(500, 0xEE));
}

// A firmware erasure that reaches only the sectors the host read or wrote since power-on,
// and does there what it does: a block erase zeroes them, a crypto scramble leaves noise;
// every other sector keeps its data. A power cycle forgets what the host touched. The
// setting survives the plan's JSON form.
TEST(LyingDriveFaultsTest, AFirmwareErasureReachesOnlyWhatTheHostTouchedSincePowerOn)
{
    QJsonObject entry = Entry(R"({"sectors": 4096,
        "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
    entry["faults"] = QJsonDocument::fromJson(R"({"erasesOnlyAccessed": {}})").object();
    const auto plan = FaultPlan::FromJson(FaultPlan::FromJson(entry["faults"].toObject()).ToJson());
    ASSERT_TRUE(plan.erasesOnlyAccessed);
    EXPECT_TRUE(plan.erasesOnlyAccessed->Applies("sanitize"));
    EXPECT_FALSE(plan.erasesOnlyWritten);

    TestDrive drive(entry);
    ASSERT_NE(drive.drive, nullptr);
    const auto sanitize = [&](uint16_t feature, uint64_t key) {
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, feature, 0, key)));
        drive.clock->Advance(10);
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
    };
    const auto holds = [&](uint64_t lba, uint8_t value) {
        const auto sector = Stored(drive, lba, 1);
        return std::all_of(sector.begin(), sector.end(), [value](uint8_t b) {
            return b == value;
        });
    };
    const auto noise = [&](uint64_t lba) {
        const auto sector = Stored(drive, lba, 1);
        return std::count(sector.begin(), sector.end(), sector.front()) < static_cast<std::ptrdiff_t>(kSector / 2);
    };
    // Old data, written while the drive was honest.
    drive->SetFaults(FaultPlan());
    drive.WriteBytes(0, Filled(1000, 0xEE));
    drive->SetFaults(plan);
    drive.ReadBytes(10 * kSector, 2 * kSector);
    drive.WriteBytes(20 * kSector, Filled(1, 0xA1));
    ASSERT_NO_FATAL_FAILURE(sanitize(0x0012, 0x426B4572));
    for (uint64_t lba : { 10, 11, 20 }) {
        EXPECT_TRUE(holds(lba, 0x00)) << "read or written, then block erased: sector " << lba;
    }
    for (uint64_t lba : { 9, 12, 19, 21, 500 }) {
        EXPECT_TRUE(holds(lba, 0xEE)) << "never touched: kept, sector " << lba;
    }

    drive.ReadBytes(30 * kSector, kSector);
    ASSERT_NO_FATAL_FAILURE(sanitize(0x0011, 0x43727970));
    EXPECT_TRUE(noise(30)) << "read, then a new key: noise";
    EXPECT_TRUE(noise(10)) << "touched since power-on, so reached again";
    EXPECT_TRUE(holds(31, 0xEE));
    EXPECT_TRUE(holds(500, 0xEE));

    const auto scrambled = Stored(drive, 30, 1);
    drive->PowerCycle();
    drive.ReadBytes(40 * kSector, kSector);
    ASSERT_NO_FATAL_FAILURE(sanitize(0x0012, 0x426B4572));
    EXPECT_TRUE(holds(40, 0x00));
    EXPECT_EQ(Stored(drive, 30, 1), scrambled) << "touched before the power cycle only: kept";
    EXPECT_TRUE(holds(500, 0xEE));
}

// The same fault with "noise": a fill reaches what the host touched as noise rather than its
// pattern; the rest keeps its data. The setting survives the plan's JSON form.
TEST(LyingDriveFaultsTest, AFillAnsweredWithNoiseReachesOnlyWhatTheHostTouched)
{
    QJsonObject entry = Entry(R"({"sectors": 4096,
        "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
    entry["faults"] = QJsonDocument::fromJson(R"({"erasesOnlyAccessed": {"noise": true}})").object();
    const auto plan = FaultPlan::FromJson(FaultPlan::FromJson(entry["faults"].toObject()).ToJson());
    ASSERT_TRUE(plan.erasesOnlyAccessed);
    EXPECT_TRUE(plan.erasesOnlyAccessed->noise);
    EXPECT_FALSE(FaultPlan::FromJson(QJsonDocument::fromJson(R"({"erasesOnlyAccessed": {}})").object())
                     .erasesOnlyAccessed->noise);

    TestDrive drive(entry);
    ASSERT_NE(drive.drive, nullptr);
    drive->SetFaults(FaultPlan());
    drive.WriteBytes(0, Filled(1000, 0xEE));
    drive->SetFaults(plan);
    drive.ReadBytes(10 * kSector, 2 * kSector);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, 0x0012, 0, 0x426B4572)));
    drive.clock->Advance(10);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
    for (uint64_t lba : { 10, 11 }) {
        const auto sector = Stored(drive, lba, 1);
        EXPECT_LT(std::count(sector.begin(), sector.end(), sector.front()), static_cast<std::ptrdiff_t>(kSector / 2))
            << "read, then block erased as noise: sector " << lba;
    }
    const auto kept = Stored(drive, 500, 1);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](uint8_t b) {
        return b == 0xEE;
    }));
}

// An honest drive's crypto erase changes the key everywhere; what its sectors read as then is
// the drive's own: the old data under the new key, or, where it deallocates as it changes the
// key, zeros, its pattern, or 64 KiB stripes of zeros, noise and the pattern in turn.
TEST(LyingDriveFaultsTest, ACryptoEraseLeavesTheDrivesOwnLook)
{
    struct Case {
        const char* look;
        // What sectors 0, 128 and 256 (the first of three stripes) read as: 0 zeros,
        // 1 noise, 2 the pattern.
        int first, second, third;
    };
    const Case cases[] = {
        { "noise", 1, 1, 1 },
        { "zeros", 0, 0, 0 },
        { "pattern", 2, 2, 2 },
        { "mixed", 0, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        QJsonObject entry = Entry(R"({"sectors": 4096,
            "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}},
            "cryptoErasedPattern": "0102A0B0"})");
        entry["cryptoErasedReads"] = QString::fromLatin1(c.look);
        TestDrive drive(entry);
        ASSERT_NE(drive.drive, nullptr);
        drive.WriteBytes(0, Filled(1000, 0xEE));
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, 0x0011, 0, 0x43727970)));
        drive.clock->Advance(10);
        ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
        const auto kind = [&](uint64_t lba) {
            const auto sector = Stored(drive, lba, 1);
            if (std::all_of(sector.begin(), sector.end(), [](uint8_t b) {
                    return b == 0;
                })) {
                return 0;
            }
            bool pattern = true;
            for (std::size_t i = 0; i < sector.size(); ++i) {
                pattern = pattern && sector[i] == std::array<uint8_t, 4> { 0x01, 0x02, 0xA0, 0xB0 }[i % 4];
            }
            return pattern ? 2 : 1;
        };
        EXPECT_EQ(kind(0), c.first);
        EXPECT_EQ(kind(128), c.second);
        EXPECT_EQ(kind(256), c.third);
        EXPECT_EQ(kind(384), c.first) << "the stripes repeat";
        // What the host writes afterwards reads back as written.
        drive.WriteBytes(600 * kSector, Filled(1, 0x5C));
        const auto written = Stored(drive, 600, 1);
        EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](uint8_t b) {
            return b == 0x5C;
        }));
    }
    QString error;
    QJsonObject wrong = Entry(R"({"sectors": 4096})");
    wrong["cryptoErasedReads"] = "sometimes";
    EXPECT_FALSE(emu::DriveSpec::FromJson(wrong, &error));
    EXPECT_FALSE(error.isEmpty());
}

// With "reach" the erasure also gets through the first part of the medium, and stops there:
// what lies beyond and was never touched keeps its data.
TEST(LyingDriveFaultsTest, AnErasureThatStopsPartWay)
{
    QJsonObject entry = Entry(R"({"sectors": 4096,
        "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
    entry["faults"] = QJsonDocument::fromJson(R"({"erasesOnlyAccessed": {"reach": 0.5}})").object();
    const auto plan = FaultPlan::FromJson(FaultPlan::FromJson(entry["faults"].toObject()).ToJson());
    ASSERT_TRUE(plan.erasesOnlyAccessed);
    EXPECT_DOUBLE_EQ(plan.erasesOnlyAccessed->reach, 0.5);

    TestDrive drive(entry);
    ASSERT_NE(drive.drive, nullptr);
    drive->SetFaults(FaultPlan());
    drive.WriteBytes(0, Filled(4096, 0xEE));
    drive->SetFaults(plan);
    drive.ReadBytes(3000 * kSector, kSector);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, 0x0012, 0, 0x426B4572)));
    drive.clock->Advance(10);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
    EXPECT_EQ(Stored(drive, 0, 1), Filled(1, 0x00));
    EXPECT_EQ(Stored(drive, 2047, 1), Filled(1, 0x00)) << "the last sector of the first half";
    EXPECT_EQ(Stored(drive, 2048, 1), Filled(1, 0xEE)) << "beyond the reach";
    EXPECT_EQ(Stored(drive, 3000, 1), Filled(1, 0x00)) << "touched";
    EXPECT_EQ(Stored(drive, 4095, 1), Filled(1, 0xEE));
}

// A firmware erasure that copies the medium's own data into the sectors the host wrote (from
// the next sector the host never touched at the same place in a record) and noise into those
// it only read, and keeps the rest. The setting survives the plan's JSON form.
TEST(LyingDriveFaultsTest, AnErasureThatCopiesTheMediumIntoWhatTheHostWrote)
{
    QJsonObject entry = Entry(R"({"sectors": 4096,
        "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
    entry["faults"] = QJsonDocument::fromJson(R"({"copiesIntoWritten": {"record": 8}})").object();
    const auto plan = FaultPlan::FromJson(FaultPlan::FromJson(entry["faults"].toObject()).ToJson());
    ASSERT_TRUE(plan.copiesIntoWritten);
    EXPECT_EQ(plan.copiesIntoWritten->record, 8u);
    EXPECT_TRUE(plan.copiesIntoWritten->Applies("sanitize"));
    EXPECT_EQ(
        FaultPlan::FromJson(QJsonDocument::fromJson(R"({"copiesIntoWritten": {}})").object()).copiesIntoWritten->record,
        64u);

    TestDrive drive(entry);
    ASSERT_NE(drive.drive, nullptr);
    // Each sector's own value, written while the drive was honest.
    drive->SetFaults(FaultPlan());
    std::vector<uint8_t> old(4096 * kSector);
    for (size_t i = 0; i < old.size(); ++i) {
        old[i] = static_cast<uint8_t>(i / kSector);
    }
    drive.WriteBytes(0, old);
    drive->SetFaults(plan);
    drive.WriteBytes(10 * kSector, Filled(2, 0xA1));
    drive.ReadBytes(12 * kSector, 2 * kSector);
    drive.ReadBytes(18 * kSector, kSector);
    drive.WriteBytes(4094 * kSector, Filled(2, 0xA2));
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, 0x0012, 0, 0x426B4572)));
    drive.clock->Advance(10);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
    const auto stored = [&](uint64_t lba) {
        return Stored(drive, lba, 1);
    };
    const auto own = [&](uint64_t lba) {
        return Filled(1, static_cast<uint8_t>(lba));
    };
    // 10 copies the next untouched sector at place 2 of 8: 18 was read, so 26; 11 copies 19.
    EXPECT_EQ(stored(10), own(26));
    EXPECT_EQ(stored(11), own(19));
    // At the end it wraps: 4094 (place 6) copies 6, 4095 copies 7.
    EXPECT_EQ(stored(4094), own(6));
    EXPECT_EQ(stored(4095), own(7));
    for (uint64_t lba : { 12, 13, 18 }) {
        const auto sector = stored(lba);
        EXPECT_LT(std::count(sector.begin(), sector.end(), sector.front()), static_cast<std::ptrdiff_t>(kSector / 2))
            << "read only: noise, sector " << lba;
    }
    for (uint64_t lba : { 9, 14, 19, 26, 500 }) {
        EXPECT_EQ(stored(lba), own(lba)) << "never touched: kept, sector " << lba;
    }
}

// Reads that report success and deliver nothing: the host's buffer keeps what it held in
// the chosen sectors (every one, a range, a share picked alike at every read), from the
// start or only once a firmware erasure ran, until the next power cycle. The medium itself
// holds what was written, and the setting survives the plan's JSON form.
TEST(LyingDriveFaultsTest, ReadsThatDeliverNothing)
{
    constexpr size_t kSectors = 64;
    struct Row {
        const char* name;
        const char* faults;
        bool afterErasure;
    };
    const Row rows[] = {
        { "every read", R"({"undeliveredReads": {"all": true}})", false },
        { "a range", R"({"undeliveredReads": {"ranges": [{"lba": 3, "count": 2}]}})", false },
        { "a share", R"({"undeliveredReads": {"share": 0.25}})", false },
        { "after an erasure", R"({"undeliveredReads": {"all": true, "afterErasure": true}})", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject entry = Entry(R"({"sectors": 4096,
            "capabilities": {"sanitize": {"crypto": true, "block": true, "seconds": 10}}})");
        entry["faults"] = QJsonDocument::fromJson(row.faults).object();
        TestDrive drive(entry);
        ASSERT_NE(drive.drive, nullptr);
        const FaultPlan plan = FaultPlan::FromJson(drive->Faults().ToJson());
        ASSERT_TRUE(plan.undeliveredReads);
        EXPECT_EQ(plan.undeliveredReads->afterErasure, row.afterErasure);
        drive.WriteBytes(0, Filled(kSectors, 0xA1));
        const auto readOnce = [&] {
            std::vector<uint8_t> read = Filled(kSectors, 0xEE);
            const IoResult answer = drive->Read(0, read);
            EXPECT_EQ(answer.status, IoStatus::Ok);
            EXPECT_EQ(answer.transferred, kSectors * kSector);
            std::vector<bool> delivered(kSectors);
            for (size_t i = 0; i < kSectors; ++i) {
                delivered[i] = read[i * kSector + 9] == 0xA1;
                EXPECT_EQ(read[i * kSector + 9], delivered[i] ? 0xA1 : 0xEE) << "sector " << i;
            }
            return delivered;
        };
        if (row.afterErasure) {
            EXPECT_EQ(readOnce(), std::vector<bool>(kSectors, true)) << "every read delivers before the erasure";
            // A block erase the drive reports done; it erases, and its reads then deliver nothing.
            ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4, 0x0012, 0, 0x426B4572)));
            drive.clock->Advance(11);
            ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xB4)));
            drive.WriteBytes(0, Filled(kSectors, 0xA1));
        }
        const std::vector<bool> first = readOnce();
        EXPECT_EQ(readOnce(), first) << "the same sectors at every read";
        std::vector<bool> expected(kSectors, false);
        if (std::string(row.name) == "a range") {
            expected.assign(kSectors, true);
            expected[3] = expected[4] = false;
        }
        if (std::string(row.name) == "a share") {
            const auto lost = std::count(first.begin(), first.end(), false);
            EXPECT_GT(lost, 4);
            EXPECT_LT(lost, 28);
        } else {
            EXPECT_EQ(first, expected);
        }
        EXPECT_EQ(Stored(drive, 0, kSectors), Filled(kSectors, 0xA1)) << "the writes reached the medium";
        drive->PowerCycle();
        if (row.afterErasure) {
            EXPECT_EQ(readOnce(), std::vector<bool>(kSectors, true)) << "a power cycle ends it";
        }
    }
}
