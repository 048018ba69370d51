#include "reimaging/ReadBack.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

using tov::imaging::Result;
using tov::imaging::VolumeContents;

namespace {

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
