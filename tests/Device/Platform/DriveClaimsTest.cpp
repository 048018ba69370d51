#include "common/Trust/DriveClaims.h"

#include "support/DriveClaimHolder.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace Claims = Common::Trust::DriveClaims;

namespace {

const std::string kDrive0 = "\\\\.\\PhysicalDrive0";
const std::string kDrive1 = "\\\\.\\PhysicalDrive1";

QJsonArray ClaimDrives()
{
    QJsonArray drives;
    for (int number : { 0, 1 })
        drives.append(QJsonObject { { "number", number },
                                    { "personality", "ata" },
                                    { "bus", "sata" },
                                    { "model", "Claimed Disk" },
                                    { "serial", QStringLiteral("CLAIM%1").arg(number) },
                                    { "sizeBytes", 8 * 1024 * 1024 } });
    return drives;
}

class DriveClaimsTest : public ::testing::Test {
protected:
    void SetUp() override { StorageDrives::Set(machine, ClaimDrives()); }
    void TearDown() override
    {
        Claims::Release(kDrive0);
        Claims::Release(kDrive1);
    }
    TestMachine machine;
};

} // namespace

// While another program holds a drive, this one cannot claim it, and learns which program
// and process holds it; the other drives are its to take. Once the holder has ended, the
// drive is this program's.
TEST_F(DriveClaimsTest, ADriveAnotherProgramHoldsIsLeftToItUntilItEnds)
{
    DriveClaimHolder holder(kDrive1);
    ASSERT_EQ(holder.Answer(), "held");
    std::string who;
    EXPECT_FALSE(Claims::Claim(kDrive1, &who));
    EXPECT_EQ(who, QStringLiteral("drive_claim_holder, process %1").arg(holder.Pid()).toStdString());
    EXPECT_EQ(Claims::InUseText(kDrive1, who), "\\\\.\\PhysicalDrive1 is in use by another program (" + who + ")");
    EXPECT_TRUE(Claims::Claim(kDrive0));

    ASSERT_TRUE(holder.End());
    EXPECT_TRUE(Claims::Claim(kDrive1, &who));
}

// What this program has claimed it keeps, so a program started later is refused and told
// who holds the drive; a released drive another program may take.
TEST_F(DriveClaimsTest, ADriveThisProgramClaimedStaysItsOwnUntilReleased)
{
    EXPECT_TRUE(Claims::Claim(kDrive0));
    EXPECT_TRUE(Claims::Claim(kDrive0)) << "a second claim of its own";
    {
        DriveClaimHolder later(kDrive0);
        const QString answer = later.Answer();
        EXPECT_TRUE(answer.startsWith("refused ")
                    && answer.endsWith(QStringLiteral(", process %1").arg(QCoreApplication::applicationPid())))
            << answer.toStdString();
    }
    Claims::Release(kDrive0);
    DriveClaimHolder after(kDrive0);
    EXPECT_EQ(after.Answer(), "held");
}

// A holder that was killed holds nothing: its lock file is left, not its claim.
TEST_F(DriveClaimsTest, AKilledHolderLeavesNoClaim)
{
    {
        DriveClaimHolder holder(kDrive1);
        ASSERT_EQ(holder.Answer(), "held");
        holder.process.kill();
        ASSERT_TRUE(holder.process.waitForFinished(30000));
    }
    EXPECT_TRUE(Claims::Claim(kDrive1));
}
