/*
 * Saves reports through FingerprintDestination onto two emulated drives and compares the whole
 * medium, byte for byte, with what should be there. The fixture fills both drives, registers them
 * by UUID and keeps a snapshot of their bytes. A test then adds erasures to the report, saves it
 * and reads the result list. The expected medium is the snapshot with one run of sectors patched
 * in, so a stray write elsewhere shows up too. This works only while the snapshot matches the
 * medium as it was just before the save, so a test that saves again to a drive it has written must
 * take a new one.
 */
#include "Reporting/Destinations/FingerprintDestination.h"

#include "Device/DeviceManager.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

using namespace Common::DataStructs;
using Reporting::Destinations::FingerprintDestination;

namespace {

// Both drives of the fixture come out at 2 MiB, as 512 * 4096 and as 4096 * 512 bytes. Equal sizes
// with different sector sizes mean that a mix-up of sector numbers and byte offsets lands in the
// wrong place on at least one of them.
QJsonObject Drive(int number, qint64 sectorSize, qint64 sectors)
{
    return QJsonObject { { "number", number },
                         { "personality", "ata" },
                         { "bus", "sata" },
                         { "model", QStringLiteral("Print Disk %1").arg(number) },
                         { "serial", QStringLiteral("FP%1").arg(number) },
                         { "sectors", sectors },
                         { "logicalSectorSize", sectorSize } };
}

class FingerprintDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine, QJsonArray { Drive(0, 512, 4096), Drive(1, 4096, 512) }, 1000.0);
        for (int number : { 0, 1 }) {
            // The filler has no zero byte in it, so the zeros that pad a run stand out from what
            // the medium held before.
            ASSERT_TRUE(MediumReadBack::Fill(number, QByteArray("fingerprint-free ", 17)));
            device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive" + std::to_string(number));
            ASSERT_TRUE(device);
            // Discovery gives the key; a drive made by path has none yet.
            device->GetStorageDevice().UUID = "5f0e1d2c-3b4a-4958-8776-65544332211" + std::to_string(number);
            // The UUID has to be set by now: it is the key in the map, and Expected() and
            // AddErasure() read it back from the device.
            drives[number] = device;
            devices[device->GetUuid()] = device;
            before[number] = MediumReadBack::Read(number).bytes;
        }
        report.Uuid = "a1b2c3d4-0000-4000-8000-00000000report";
        report.ProductName = "Quillmere";
        report.ProductVersion = "1.2.3";
    }

    // A job whose one operation is an erasure of the drive with the result.
    void AddErasure(int number, int result, bool withWipe = true)
    {
        auto job = std::make_shared<Job>();
        auto operation = std::make_shared<Operation>();
        operation->Result = result;
        operation->EndTime = "2026-12-19T10:00:00Z";
        if (withWipe) {
            operation->WipeOperation = std::make_shared<WipeOperation>();
            operation->WipeOperation->StorageDeviceUUID = drives[number] ? drives[number]->GetUuid() : "gone";
        }
        job->Operations.push_back(operation);
        report.Jobs.push_back(job);
    }

    std::string Expected(int number) const
    {
        // Built from the report's current fields, so a test that changes ProductName also changes
        // the length expected. The field between the drive's UUID and the time is empty, which
        // leaves two separators side by side. With the fixture's values the text is 160 characters
        // long.
        return "Asset: " + report.Uuid + " ; Per-drive: " + drives[number]->GetUuid()
            + " ;  ; 2026-12-19T10:00:00+0000 ; " + report.ProductName + ", " + report.ProductVersion + " ; FP"
            + std::to_string(number) + " ; Success";
    }

    // The medium holds the text at first, zeros up to the run's end, and elsewhere
    // what it held before.
    ::testing::AssertionResult Written(int number, std::uint64_t first, const std::string& text) const
    {
        const MediumReadBack::Medium medium = MediumReadBack::Read(number);
        if (!medium.Ok())
            return ::testing::AssertionFailure() << medium.error.toStdString();
        const std::uint64_t size = medium.sectorSize;
        // Rounds the text up to whole sectors: 751 characters at 512 bytes give (751 + 511) / 512
        // = 2 sectors, or 1024 bytes. The lower bound of 1 keeps a run of one sector even for an
        // empty text.
        const std::uint64_t runBytes = std::max<std::uint64_t>(1, (text.size() + size - 1) / size) * size;
        QByteArray expected = before[number];
        QByteArray run(qsizetype(runBytes), '\0');
        std::memcpy(run.data(), text.data(), text.size());
        // The sector number is scaled by the drive's own sector size: sector 100 starts at byte
        // 51200 on drive 0 and at byte 409600 on drive 1. The run replaces as many bytes as it
        // has, so the size stays the same.
        expected.replace(qsizetype(first * size), run.size(), run);
        if (medium.bytes == expected)
            return ::testing::AssertionSuccess();
        // A dump of 2 MiB would help nobody, so the failure names the sector where the contents
        // part.
        for (qsizetype i = 0; i < expected.size(); ++i)
            if (medium.bytes[i] != expected[i])
                return ::testing::AssertionFailure() << "first difference in sector " << i / qsizetype(size);
        return ::testing::AssertionFailure() << "sizes differ";
    }

    bool Unchanged(int number) const { return MediumReadBack::Read(number).bytes == before[number]; }

    // Members are destroyed in reverse order, so the manager and the drives are gone before the
    // machine they were made on.
    TestMachine machine;
    DeviceManager manager;
    device_ptr_t drives[2];
    QByteArray before[2];
    FingerprintDestination::Devices devices;
    QReadWriteLock lock;
    Report report;
};

TEST_F(FingerprintDestinationTest, TextLandsAtTheSectorWithZerosAfterIt)
{
    AddErasure(0, 2);
    AddErasure(1, 2);
    FingerprintDestination destination(devices, lock, 100, QTimeZone::utc());
    const StatusMessageList result = destination.Save(report, {});
    // One entry for each erasure, in the order of the jobs.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_TRUE(result[0].Success);
    EXPECT_EQ(result[0].Message,
              drives[0]->GetManufacturer().empty() ? "Print Disk 0 FP0, Sector: 100"
                                                   : drives[0]->GetManufacturer() + " Print Disk 0 FP0, Sector: 100");
    EXPECT_TRUE(result[1].Success);
    EXPECT_LT(Expected(0).size(), 512u); // one sector: the run is whole sectors, zero after the text
    EXPECT_TRUE(Written(0, 100, Expected(0)));
    EXPECT_TRUE(Written(1, 100, Expected(1)));
}

TEST_F(FingerprintDestinationTest, ARunNeverPassesTheEndOfTheMedium)
{
    // A start too close to the end is pulled back until the whole run fits: with 4096 sectors, one
    // sector of text starts at 4095 at the latest and two start at 4094. The product name of 600
    // characters brings the text to 751, hence two sectors. A start that already fits, such as 7,
    // is kept.
    const struct {
        const char* name;
        std::uint64_t sector;
        std::string product;
        std::uint64_t first; // on the 512-byte drive of 4096 sectors
    } rows[] = {
        { "sector 0", 0, "Quillmere", 0 },
        { "at the count", 4096, "Quillmere", 4095 },
        { "far beyond", 1ull << 40, "Quillmere", 4095 },
        { "two sectors at the end", 4096, std::string(600, 'Q'), 4094 },
        { "two sectors in the middle", 7, std::string(600, 'Q'), 7 },
    };
    for (const auto& row : rows) {
        report.Jobs.clear();
        report.ProductName = row.product;
        AddErasure(0, 2);
        // Earlier rows leave their text on the drive, so the snapshot is taken anew for each row.
        for (int number : { 0 })
            before[number] = MediumReadBack::Read(number).bytes;
        FingerprintDestination destination(devices, lock, row.sector, QTimeZone::utc());
        const StatusMessageList result = destination.Save(report, {});
        ASSERT_EQ(result.size(), 1u) << row.name;
        EXPECT_TRUE(result[0].Success) << row.name;
        // The message names the sector really used, not the one asked for.
        EXPECT_NE(result[0].Message.find("Sector: " + std::to_string(row.first)), std::string::npos) << row.name;
        EXPECT_TRUE(Written(0, row.first, Expected(0))) << row.name;
    }
}

TEST_F(FingerprintDestinationTest, OnlySuccessfulErasuresOfPresentDrivesAreWritten)
{
    // Cancelled, failed, an operation without erasure (a verification or an inventory).
    AddErasure(0, 3);
    AddErasure(0, 1);
    AddErasure(1, 2, false);
    FingerprintDestination destination(devices, lock, 10, QTimeZone::utc());
    // An operation that doesn't qualify gives no entry at all, not even a failed one.
    EXPECT_TRUE(destination.Save(report, {}).empty());
    EXPECT_TRUE(Unchanged(0));
    EXPECT_TRUE(Unchanged(1));

    // A drive that went away is a failure, not a silent success; the other goes on.
    report.Jobs.clear();
    AddErasure(0, 2);
    AddErasure(1, 2);
    // The destination was made before this line and must still notice that the drive is gone, so
    // it has to look at the map at the time of the save.
    devices.erase(drives[0]->GetUuid());
    StatusMessageList result = destination.Save(report, {});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_FALSE(result[0].Success);
    EXPECT_EQ(result[0].Message, "Unable to target device for fingerprinting");
    EXPECT_TRUE(result[1].Success);
    EXPECT_TRUE(Unchanged(0));
    EXPECT_TRUE(Written(1, 10, Expected(1)));

    // Below the bootable report's partition nothing is written.
    devices[drives[0]->GetUuid()] = drives[0];
    // Drive 1 now carries a fingerprint, so its old snapshot no longer fits. Drive 0 was not
    // written and keeps the one from SetUp.
    before[1] = MediumReadBack::Read(1).bytes;
    // The last argument is the first sector that may be written: 10 lies below 2048, so both
    // erasures still in the report are refused.
    FingerprintDestination guarded(devices, lock, 10, QTimeZone::utc(), 2048);
    result = guarded.Save(report, {});
    ASSERT_EQ(result.size(), 2u);
    for (const auto& entry : result) {
        EXPECT_FALSE(entry.Success);
        EXPECT_NE(entry.Message.find(", Sector: 10"), std::string::npos);
    }
    EXPECT_TRUE(Unchanged(0));
    EXPECT_TRUE(Unchanged(1));
}

} // namespace
