#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

// The read-back used by the erasure tests reports the first sector that disagrees.
namespace {

constexpr qint64 kDriveBytes = 1024 * 1024;

class MediumReadBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine,
                           QJsonArray { QJsonObject {
                               { "number", 0 },
                               { "personality", "ata" },
                               { "bus", "sata" },
                               { "model", "Read Back Disk" },
                               { "serial", "RB0001" },
                               { "sizeBytes", kDriveBytes },
                           } });
    }

    TestMachine machine;
};

} // namespace

TEST_F(MediumReadBackTest, ReadsTheWholeMediumAndFindsTheFirstDifferingSector)
{
    const QByteArray pattern("\x11\x22\x33", 3);
    ASSERT_TRUE(MediumReadBack::Fill(0, pattern));
    const MediumReadBack::Medium before = MediumReadBack::Read(0);
    ASSERT_TRUE(before.Ok()) << before.error.toStdString();
    EXPECT_EQ(before.bytes.size(), kDriveBytes);
    EXPECT_EQ(before.sectorSize, 512u);
    EXPECT_TRUE(MediumReadBack::RepeatingPattern(before, pattern));
    EXPECT_FALSE(MediumReadBack::PatternPerSector(before, pattern)) << "512 is no multiple of 3";
    EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before));

    const auto notOriginal = MediumReadBack::NotOriginal(0, before);
    ASSERT_FALSE(notOriginal);
    EXPECT_NE(std::string(notOriginal.message()).find("sector 0 of 2048"), std::string::npos) << notOriginal.message();

    ASSERT_TRUE(MediumReadBack::Fill(0, QByteArray(1, '\0')));
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00));
    EXPECT_TRUE(MediumReadBack::NotOriginal(0, before));

    MediumReadBack::Medium edited = MediumReadBack::Read(0);
    edited.bytes[700 * 512 + 3] = 1;
    const auto zeros = MediumReadBack::AllBytes(edited, 0x00);
    ASSERT_FALSE(zeros);
    EXPECT_NE(std::string(zeros.message()).find("sector 700 "), std::string::npos) << zeros.message();

    const auto perSector = MediumReadBack::EverySector(
        MediumReadBack::Read(0),
        [](std::uint64_t lba, const std::uint8_t*, std::uint32_t) {
            return lba < 5;
        },
        QStringLiteral("early"));
    ASSERT_FALSE(perSector);
    EXPECT_NE(std::string(perSector.message()).find("sector 5 "), std::string::npos) << perSector.message();
}

TEST_F(MediumReadBackTest, AMissingDriveIsAFailureNotAnEmptyMatch)
{
    const MediumReadBack::Medium missing = MediumReadBack::Read(7);
    EXPECT_FALSE(missing.Ok());
    EXPECT_FALSE(MediumReadBack::AllBytes(missing, 0x00));
    EXPECT_FALSE(MediumReadBack::NotOriginal(MediumReadBack::Read(0), missing));
}
