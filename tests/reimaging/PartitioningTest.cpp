#include "reimaging/DiskInfo.h"
#include "reimaging/PartitionPlan.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

using tov::imaging::DiskInfo;
using tov::imaging::FileSystem;
using tov::imaging::PartitionInfo;
using tov::imaging::PartitionStyle;
using tov::imaging::PartitionType;
using tov::imaging::Result;

namespace {

using ReimagingTestSupport::Lines;

// Unsigned, as the disk and partition records hold sizes.
constexpr std::uint64_t kDiskMiB = 1024 * 1024;

// A test machine whose temporary folder is its own, so the script file can be watched.
class DiskpartMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(machine.Path("tmp")));
        setenv("TMPDIR", machine.Path("tmp").toLocal8Bit().constData(), 1);
        disk.number = 1;
        disk.size = 1500 * kDiskMiB;
    }
    void TearDown() override { saved.Restore(); }

    // A diskpart that keeps the script it was given and answers as told.
    void Diskpart(const QString& body)
    {
        machine.AddTool("diskpart", "cp \"$2\" \"$WINAPI_MACHINE/script.txt\"; " + body);
    }
    bool ScriptFileGone() const { return QDir(machine.Path("tmp")).isEmpty(); }

    SavedEnvironment saved { "TMPDIR" };
    TestMachine machine;
    DiskInfo disk;
};

} // namespace

TEST(ImagingPartitionPlan, ScriptsOfBothPlans)
{
    // The Windows partition of a disk that is not a whole number of MiB is cut to whole MiB.
    const std::uint64_t size = 1500 * kDiskMiB + 12345;
    EXPECT_EQ(
        Lines(tov::imaging::build_diskpart_script(1, PartitionStyle::GPT, tov::imaging::uefi_partition_plan(size))),
        (std::vector<std::string> {
            "select disk 1", "clean", "convert gpt", "create partition efi size=260",
            "format quick fs=fat32 label=\"System\"", "assign letter S", "create partition msr size=16",
            "create partition primary size=474", "format quick fs=ntfs label=\"Windows\"", "assign letter W",
            "create partition primary", "format quick fs=ntfs label=\"Recovery Tools\"", "assign letter R",
            "set id=de94bba4-06d1-4d40-a16a-bfd50179d6ac OVERRIDE", "exit" }));
    EXPECT_EQ(
        Lines(tov::imaging::build_diskpart_script(0, PartitionStyle::MBR, tov::imaging::bios_partition_plan(size))),
        (std::vector<std::string> {
            "select disk 0", "clean", "convert mbr", "create partition primary size=100",
            "format quick fs=ntfs label=\"System\"", "assign letter S", "active", "create partition primary size=650",
            "format quick fs=ntfs label=\"Windows\"", "assign letter W", "create partition primary",
            "format quick fs=ntfs label=\"Recovery\"", "assign letter R", "set id=27 OVERRIDE", "exit" }));
}

TEST(ImagingPartitionPlan, LinesOfOnePartition)
{
    struct Row {
        const char* name;
        PartitionStyle style;
        PartitionInfo partition;
        std::vector<std::string> lines;
    };
    auto part = [](PartitionType type, FileSystem fileSystem, const char* label, std::vector<std::string> mounts) {
        PartitionInfo partition;
        partition.type = type;
        partition.fileSystem = fileSystem;
        partition.label = label;
        partition.mountPoints = std::move(mounts);
        partition.size = 3 * kDiskMiB - 1;
        return partition;
    };
    const Row rows[] = {
        { "system on MBR: primary and active",
          PartitionStyle::MBR,
          part(PartitionType::System, FileSystem::FAT32, "", { "s:\\" }),
          { "create partition primary size=2", "format quick fs=fat32", "assign letter S", "active" } },
        { "system on GPT: efi, never active",
          PartitionStyle::GPT,
          part(PartitionType::System, FileSystem::exFAT, "", {}),
          { "create partition efi size=2", "format quick fs=exfat" } },
        { "no file system: no format line, label or not",
          PartitionStyle::GPT,
          part(PartitionType::Reserved, FileSystem::Other, "Ignored", {}),
          { "create partition msr size=2" } },
        { "reserved on MBR is primary",
          PartitionStyle::MBR,
          part(PartitionType::Reserved, FileSystem::Other, "", {}),
          { "create partition primary size=2" } },
        { "a mount point without a letter",
          PartitionStyle::GPT,
          part(PartitionType::Basic, FileSystem::NTFS, "Data", { "\\mnt\\data\\" }),
          { "create partition primary size=2", "format quick fs=ntfs label=\"Data\"" } },
    };
    for (const Row& row : rows) {
        std::vector<std::string> lines = Lines(tov::imaging::build_diskpart_script(4, row.style, { row.partition }));
        ASSERT_GE(lines.size(), 4u) << row.name;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1), row.lines) << row.name;
        EXPECT_EQ(lines.back(), "exit") << row.name;
    }
}

TEST_F(DiskpartMachine, ScriptReachesDiskpartWithCrLfAndIsDeleted)
{
    Diskpart("exit 0");
    const auto plan = tov::imaging::uefi_partition_plan(disk.size);
    EXPECT_EQ(disk.format(PartitionStyle::GPT, plan), Result {});
    std::string expected = tov::imaging::build_diskpart_script(1, PartitionStyle::GPT, plan);
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(machine.ReadFile("script.txt").toStdString(), crlf);
    EXPECT_TRUE(ScriptFileGone());
}

TEST_F(DiskpartMachine, FormatsAtOnceEachRunTheirOwnScript)
{
    // Each diskpart waits until both run, so both scripts are written before either is read.
    Diskpart(QStringLiteral(
        "touch \"$WINAPI_MACHINE/started-$$\"; n=0; "
        "while [ \"$(ls \"$WINAPI_MACHINE\" | grep -c '^started-')\" -lt 2 ] && [ $n -lt 1500 ]; do "
        "sleep 0.02; n=$((n+1)); done; "
        "style=$(sed -n 3p \"$2\" | tr -d '\\r' | cut -d' ' -f2); cp \"$2\" \"$WINAPI_MACHINE/script-$style.txt\""));
    const auto gpt = tov::imaging::uefi_partition_plan(disk.size);
    const auto mbr = tov::imaging::bios_partition_plan(disk.size);
    auto gptFormat = std::async(std::launch::async, [&] {
        return disk.format(PartitionStyle::GPT, gpt);
    });
    const Result mbrResult = disk.format(PartitionStyle::MBR, mbr);
    EXPECT_EQ(gptFormat.get(), Result {});
    EXPECT_EQ(mbrResult, Result {});
    for (const auto& [name, script] :
         { std::pair { "gpt", tov::imaging::build_diskpart_script(1, PartitionStyle::GPT, gpt) },
           std::pair { "mbr", tov::imaging::build_diskpart_script(1, PartitionStyle::MBR, mbr) } })
        EXPECT_EQ(Lines(machine.ReadFile(QStringLiteral("script-%1.txt").arg(QLatin1String(name)))
                            .replace('\r', "")
                            .toStdString()),
                  Lines(script))
            << name;
    EXPECT_TRUE(ScriptFileGone());
}

TEST_F(DiskpartMachine, FailuresOfDiskpart)
{
    struct Row {
        const char* body;
        std::string message;
    };
    const Row rows[] = {
        { "echo 'Virtual Disk Service error'; exit 1",
          "Diskpart failed with exit code 1: Virtual Disk Service error\n" },
        { "exit 2", "Diskpart failed with exit code 2" },
    };
    for (const Row& row : rows) {
        Diskpart(row.body);
        EXPECT_EQ(disk.format(PartitionStyle::MBR, tov::imaging::bios_partition_plan(disk.size)),
                  (Result { 8004, row.message, "" }))
            << row.body;
        EXPECT_TRUE(ScriptFileGone()) << row.body;
    }
    // A diskpart that cannot be started.
    machine.WriteFile("tools/diskpart",
                      QByteArray("\x7f"
                                 "ELF\x01\x02",
                                 6));
    QFile(machine.Path("tools/diskpart")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(disk.format(PartitionStyle::MBR, tov::imaging::bios_partition_plan(disk.size)),
              (Result { 8004, "Diskpart failed with exit code -1", "" }));
    EXPECT_TRUE(ScriptFileGone());
}

TEST_F(DiskpartMachine, DiskTooSmallForThePlanIsRefusedFirst)
{
    Diskpart("exit 0");
    struct Row {
        PartitionStyle style;
        std::uint64_t size;
        std::int32_t code;
    };
    const Row rows[] = {
        { PartitionStyle::GPT, 1024 * kDiskMiB, 8003 },       { PartitionStyle::GPT, 1026 * kDiskMiB, 8003 },
        { PartitionStyle::GPT, 1027 * kDiskMiB - 1, 8003 },   { PartitionStyle::GPT, 1027 * kDiskMiB, 0 },
        { PartitionStyle::MBR, 850 * kDiskMiB + 4096, 8003 }, { PartitionStyle::MBR, 851 * kDiskMiB, 0 },
    };
    for (const Row& row : rows) {
        QFile::remove(machine.Path("script.txt"));
        disk.size = row.size;
        const auto plan = row.style == PartitionStyle::GPT ? tov::imaging::uefi_partition_plan(row.size)
                                                           : tov::imaging::bios_partition_plan(row.size);
        const Result result = disk.format(row.style, plan);
        EXPECT_EQ(result.code, row.code) << row.size;
        EXPECT_EQ(QFile::exists(machine.Path("script.txt")), row.code == 0) << row.size;
        if (row.code != 0) {
            EXPECT_NE(result.message.find(std::to_string(row.size)), std::string::npos) << result.message;
            EXPECT_NE(result.message.find(
                          std::to_string(row.style == PartitionStyle::GPT ? 1026 * kDiskMiB : 850 * kDiskMiB)),
                      std::string::npos)
                << result.message;
        }
    }
}
