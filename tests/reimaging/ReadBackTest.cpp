#include "reimaging/ReadBack.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/PartitionTables.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "winapi/storage/VolumeApi.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

using tov::imaging::Result;
using tov::imaging::VolumeContents;

namespace {

using ReimagingTestSupport::kMiB;

// A volume W: of the machine: the start-up program, a hive, one large file and many small
// ones, so that the small ones hold little of its bytes.
class RestoredVolume : public ::testing::Test {
public:
    void SetUp() override
    {
        Write("TovStartup.exe", QByteArray(5000, 'p'));
        Write("Windows/System32/config/SYSTEM", QByteArray(4096, 's'));
        Write("Windows/big.dat", QByteArray(640000, 'b'));
        for (int i = 0; i < 100; ++i)
            Write(QStringLiteral("Windows/small/%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray(10, 'x'));
    }

    void Write(const QString& relative, const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(machine.Path("drives/W/" + relative)).path()));
        ASSERT_TRUE(machine.WriteFile("drives/W/" + relative, bytes));
    }

    TestMachine machine;
};

// A Windows volume whose bytes are nearly all one file that sorts first, so that no
// sample point, by bytes or by name, falls on the hives or most start-up files: only
// their being always checked finds them.
class SystemVolume : public RestoredVolume {
public:
    void SetUp() override
    {
        Write("Program Files/big.dat", QByteArray(3200000, 'b'));
        Write("TOV_script.cmd", QByteArray(100, 'c'));
        Write("TovStartup.exe", QByteArray(5000, 'p'));
        Write("Windows/Panther/unattend.xml", QByteArray(500, 'u'));
        Write("Windows/System32/config/SOFTWARE", QByteArray(4096, 'w'));
        Write("Windows/System32/config/SYSTEM", QByteArray(4096, 's'));
        for (int i = 0; i < 200; ++i)
            Write(QStringLiteral("Windows/small/%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray(10, 'x'));
        Write("tov-startup-options.cfg", QByteArray(200, 'o'));
    }
};

} // namespace

TEST_F(RestoredVolume, WhatTheMediumLostIsFoundWithItsCode)
{
    struct Row {
        const char* name;
        std::function<void(RestoredVolume&)> lose;
        Result expected;
    };
    const Row rows[] = {
        { "nothing", [](RestoredVolume&) {}, {} },
        { "a small file",
          [](RestoredVolume& t) {
              QFile::remove(t.machine.Path("drives/W/Windows/small/050.txt"));
          },
          { 5001, "File missing on the disk", "W:\\Windows\\small\\050.txt" } },
        { "the large file's tail",
          [](RestoredVolume& t) {
              t.Write("Windows/big.dat", QByteArray(600000, 'b'));
          },
          { 5001, "File size on the disk 600000 instead of 640000", "W:\\Windows\\big.dat" } },
        { "a chunk of the large file",
          [](RestoredVolume& t) {
              t.Write("Windows/big.dat", QByteArray(320000, 'b') + QByteArray(320000, '\0'));
          },
          { 5003, "File content on the disk differs from what was written", "W:\\Windows\\big.dat" } },
        { "the hive's content",
          [](RestoredVolume& t) {
              t.Write("Windows/System32/config/SYSTEM", QByteArray(4096, '\0'));
          },
          { 5003, "File content on the disk differs from what was written", "W:\\Windows\\System32\\config\\SYSTEM" } },
        { "the start-up program's last byte",
          [](RestoredVolume& t) {
              t.Write("TovStartup.exe", QByteArray(4999, 'p') + 'q');
          },
          { 5003, "File content on the disk differs from what was written", "W:\\TovStartup.exe" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        auto recorded = tov::imaging::record_volume_contents(2, "W:");
        ASSERT_TRUE(std::holds_alternative<VolumeContents>(recorded)) << std::get<Result>(recorded).message;
        const VolumeContents& contents = std::get<VolumeContents>(recorded);
        EXPECT_EQ(contents.partition, 2u);
        EXPECT_EQ(contents.mountPoint, "W:\\");
        EXPECT_EQ(contents.sizes.size(), 103u);
        EXPECT_EQ(contents.sizes.at("Windows\\big.dat"), 640000u);
        // The files every Windows needs, the one holding most bytes, and 64 of the small ones
        // spread over their names.
        EXPECT_TRUE(contents.digests.count("TovStartup.exe"));
        EXPECT_TRUE(contents.digests.count("Windows\\System32\\config\\SYSTEM"));
        EXPECT_TRUE(contents.digests.count("Windows\\big.dat"));
        EXPECT_GE(contents.digests.size(), 64u);
        EXPECT_LT(contents.digests.size(), 70u);
        EXPECT_TRUE(contents.digests.count("Windows\\small\\000.txt"));
        row.lose(*this);
        EXPECT_EQ(tov::imaging::compare_volume_contents(contents), row.expected);
    }
}

TEST_F(SystemVolume, TheHivesAndStartupFilesAreCheckedWhereverTheSamplesFall)
{
    struct Row {
        const char* name;
        std::vector<QString> spoiled; // same size, other content
        const char* found;
    };
    const Row rows[] = {
        { "both hives",
          { "Windows/System32/config/SOFTWARE", "Windows/System32/config/SYSTEM" },
          "W:\\Windows\\System32\\config\\SOFTWARE" },
        { "the system hive", { "Windows/System32/config/SYSTEM" }, "W:\\Windows\\System32\\config\\SYSTEM" },
        { "the first-boot script", { "TOV_script.cmd" }, "W:\\TOV_script.cmd" },
        { "the start-up program", { "TovStartup.exe" }, "W:\\TovStartup.exe" },
        { "the options file", { "tov-startup-options.cfg" }, "W:\\tov-startup-options.cfg" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        auto recorded = tov::imaging::record_volume_contents(2, "W:");
        ASSERT_TRUE(std::holds_alternative<VolumeContents>(recorded)) << std::get<Result>(recorded).message;
        const VolumeContents& contents = std::get<VolumeContents>(recorded);
        ASSERT_EQ(contents.sizes.size(), 207u);
        for (const QString& file : row.spoiled) {
            QFile written(machine.Path("drives/W/" + file));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QByteArray bytes = written.readAll();
            written.close();
            Write(file, QByteArray(bytes.size(), '\0'));
        }
        EXPECT_EQ(tov::imaging::compare_volume_contents(contents),
                  (Result { 5003, "File content on the disk differs from what was written", row.found }));
    }
}

namespace {

// A disk whose one partition holds the restored volume's files, not mounted anywhere, as
// the restore leaves it after its dismount; inUse: its mount points cannot be removed.
void RestoredDisk(TestMachine& machine, bool inUse)
{
    const QJsonObject windows { { "offset", kMiB },       { "length", 20 * kMiB },         { "label", "Windows" },
                                { "fileSystem", "NTFS" }, { "folder", "volumes/windows" }, { "inUse", inUse } };
    StorageDrives::Set(machine,
                       QJsonArray { QJsonObject { { "number", 0 },
                                                  { "personality", "ata" },
                                                  { "bus", "sata" },
                                                  { "model", "Restore SSD" },
                                                  { "serial", "RS0" },
                                                  { "firmware", "1" },
                                                  { "sizeBytes", 64 * kMiB },
                                                  { "partitions", QJsonArray { windows } } } });
    ASSERT_EQ(
        PartitionTables::Write(0, "label: gpt\nstart=2048, size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
            .toStdString(),
        "");
    ASSERT_TRUE(machine.WriteFile("volumes/windows/TovStartup.exe", QByteArray(5000, 'p')));
}

} // namespace

// The fresh mount of the read-back is removed again; a mount that stays is a failure of
// its own, and the letter is not left behind on success.
TEST(RestoredDiskReadBack, MountsEachVolumeAnewAndRemovesTheMount)
{
    struct Row {
        const char* name;
        bool inUse;
        bool lose;
        Result expected;
    };
    const Row rows[] = {
        { "as written", false, false, {} },
        { "a file lost", false, true, { 5001, "File missing on the disk", "W:\\TovStartup.exe" } },
        { "the mount cannot be removed", true, false, { 4001, "Failed to dismount volume from: W:\\", "W:\\" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        ASSERT_NO_FATAL_FAILURE(RestoredDisk(machine, row.inUse));
        VolumeContents contents;
        contents.partition = 0;
        contents.mountPoint = "W:\\";
        contents.sizes["TovStartup.exe"] = 5000;
        if (row.lose) {
            ASSERT_TRUE(QFile::remove(machine.Path("volumes/windows/TovStartup.exe")));
        }
        tov::imaging::DiskInfo target;
        target.number = 0;
        target.path = "\\\\.\\PhysicalDrive0";
        EXPECT_EQ(tov::imaging::read_back_restored_disk(target, { contents }), row.expected);
        EXPECT_EQ(GetLogicalDrives() & (1u << ('W' - 'A')), row.inUse ? 1u << ('W' - 'A') : 0u);
    }
}
