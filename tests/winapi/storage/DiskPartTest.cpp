/*
 * Runs diskpart scripts against simulated drives and checks what they leave behind: bytes,
 * partition tables, volumes, letters, file systems and log lines. Some tests call
 * DiskPart::RunScript directly, one starts diskpart as a tool, and the results are read through
 * the Windows volume calls or with host tools such as sfdisk, fsck.fat and mtools. Files written
 * under a letter stand in a host folder until a flush or the release of the letter carries them
 * into the sectors. Reloading the machine plays the part of a new process, which must find the
 * state the last one left.
 */
#include "winapi/storage/DiskPart.h"

#include "StorageTestSupport.h"

#include "StorageTestDrives.h"
#include "support/PartitionTables.h"
#include "support/TestMachine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QDir>

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using winapi::storage::DiskPart;

namespace {

using StorageTestSupport::kMiB;

// Describes a SATA drive as disk 0. A test that needs a second drive has to change the number and
// the serial itself.
QJsonObject SataEntry(qint64 size)
{
    return QJsonObject { { "number", 0 },    { "personality", "ata" }, { "bus", "sata" },    { "model", "Restore" },
                         { "serial", "R0" }, { "firmware", "1" },      { "sizeBytes", size } };
}

int RunScript(const TestMachine& machine, const QByteArray& script, QString& output)
{
    machine.WriteFile(QStringLiteral("script.txt"), script);
    return DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output);
}

// Lists the volume names in the order the system gives them. A machine without volumes makes the
// first call fail, which yields an empty list.
std::vector<std::wstring> VolumeNames()
{
    std::vector<std::wstring> names;
    WCHAR name[MAX_PATH];
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // The first name already arrives with the opening call, so it is stored before the next one is
    // asked for.
    do
        names.emplace_back(name);
    while (FindNextVolumeW(search, name, MAX_PATH));
    FindVolumeClose(search);
    return names;
}

// The mount points of a volume, joined by '|'; "error N" when the call fails.
std::wstring PathNames(const std::wstring& volume)
{
    WCHAR paths[256];
    DWORD length = 0;
    if (!GetVolumePathNamesForVolumeNameW(volume.c_str(), paths, 256, &length))
        return L"error " + std::to_wstring(GetLastError());
    std::wstring joined;
    // The call returns strings that each end with a zero, with an empty string as the end of the
    // list. The step past each zero lands on the next string or on that end.
    for (const WCHAR* p = paths; *p; p += std::wcslen(p) + 1)
        joined += (joined.empty() ? L"" : L"|") + std::wstring(p);
    return joined;
}

// Builds the volume name from a GUID with lower-case digits. The first two bytes of Data4 form a
// group of their own and the other six the last one. With 49 characters the name fits the buffer
// with room for its zero.
std::wstring VolumeNameOf(const GUID& id)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"\\\\?\\Volume{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\\", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

class DiskPartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrives(machine, QJsonArray { UsbStickEntry(0, 8 * kMiB) });
        drive = winapi::storage::StorageMachine::Current()->FindDrive(0);
        ASSERT_TRUE(drive);
        const QByteArray marks(int(kMiB), 'm');
        // On the 8 MiB drive these are the first, the fifth and the last MiB. A clean has to wipe
        // the two ends and spare the middle, so the marks show how far it reached.
        for (qint64 at : { qint64(0), 4 * kMiB, 7 * kMiB }) {
            const auto result = drive->backend->Write(
                std::uint64_t(at), { reinterpret_cast<const std::uint8_t*>(marks.constData()), std::size_t(kMiB) });
            ASSERT_EQ(result.status, emu::IoStatus::Ok);
        }
    }

    // Reads from the drive's backend and not through a volume, so it works with or without a
    // partition table.
    QByteArray Bytes(qint64 at, qint64 length) const
    {
        QByteArray bytes(int(length), '\0');
        drive->backend->Read(std::uint64_t(at), { reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(length) });
        return bytes;
    }

    // The exit code is 0 for a script that ran through and 1 for one that stopped at a refused
    // command.
    int Run(const QByteArray& script, QString& output) const
    {
        machine.WriteFile(QStringLiteral("script.txt"), script);
        return DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output);
    }

    TestMachine machine;
    std::shared_ptr<winapi::storage::Drive> drive;
};

TEST_F(DiskPartTest, RefusedCommandsEndTheScriptWithTheirText)
{
    struct Case {
        QByteArray script;
        const char* text;
    };
    // Several scripts go on with a clean or another command after the faulty line, which must no
    // longer run. The fifth asks for 500 MB on a drive of 8 MiB.
    const Case cases[] = {
        { "select disk 9\nclean\n", "The disk you specified is not valid." },
        { "clean\n", "There is no disk selected." },
        { "select disk 0\nshred everything\nclean\n", "The arguments specified for this command are not valid." },
        { "select disk 0\nformat quick fs=fat32 label=x\n", "There is no volume selected." },
        { "select disk 0\nconvert mbr\ncreate partition primary size=500\n", "not enough usable space" },
        { "select volume=B\nremove letter=B\n", "The volume you selected is not valid or does not exist." },
    };
    for (const Case& c : cases) {
        QString output;
        EXPECT_EQ(Run(c.script, output), 1) << c.script.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.text))) << output.toStdString();
    }
    // Nothing in the middle of the drive was touched by any of them.
    EXPECT_EQ(Bytes(4 * kMiB, kMiB), QByteArray(int(kMiB), 'm'));
}

TEST_F(DiskPartTest, CleanZeroesBothEndsAndRunsAsTheTool)
{
    // This script has Windows line ends, while most others here end their lines with a plain
    // newline. Both forms must be understood.
    machine.WriteFile(QStringLiteral("clean.txt"), "select disk 0\r\nclean\r\n");
    QProcess process;
    winapi::ToolRunner::Start(process, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("clean.txt")) });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("DiskPart succeeded in cleaning the disk."));
    EXPECT_EQ(Bytes(0, kMiB), QByteArray(int(kMiB), '\0'));
    // The drive ends at 8 MiB, so this is its last MiB, where a GPT disk keeps its backup table.
    EXPECT_EQ(Bytes(7 * kMiB, kMiB), QByteArray(int(kMiB), '\0'));
    EXPECT_EQ(Bytes(4 * kMiB, kMiB), QByteArray(int(kMiB), 'm'));
    const QStringList events = machine.Events();
    // One line for each command shows that the tool ran as a separate process and still logged to
    // the same machine, and that nothing ran twice.
    EXPECT_TRUE(events.filter(QStringLiteral("select disk 0")).size() == 1) << events.join('\n').toStdString();
    EXPECT_TRUE(events.filter(QStringLiteral("diskpart clean")).size() == 1) << events.join('\n').toStdString();

    // The exit code of a failed script reaches the caller; a machine tool of that name wins.
    machine.WriteFile(QStringLiteral("bad.txt"), "select disk 5\n");
    QProcess failed;
    winapi::ToolRunner::Start(failed, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("bad.txt")) });
    ASSERT_TRUE(failed.waitForFinished(30000));
    EXPECT_EQ(failed.exitCode(), 1);
    // Added after the runs above, since from here on the name leads to this script. Its exit code
    // 3 is one that the scripts in this test do not give otherwise, so it proves which program
    // ran.
    machine.AddTool(QStringLiteral("diskpart"), QStringLiteral("echo machine tool; exit 3"));
    QProcess own;
    winapi::ToolRunner::Start(own, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("clean.txt")) });
    ASSERT_TRUE(own.waitForFinished(30000));
    EXPECT_EQ(own.exitCode(), 3);
    EXPECT_EQ(own.readAllStandardOutput().trimmed(), "machine tool");
}

TEST(DiskPartLayouts, RestoreLayoutsReadBackWithSfdisk)
{
    // The expected lines must match in number and order, so an additional partition fails the test
    // as surely as a missing one.
    struct Case {
        const char* name;
        QByteArray script;
        QStringList dumpLines;
    };
    // Sizes in the scripts count in MiB, which is 2048 sectors. On GPT, 260 gives 532480 sectors,
    // so the next partition starts at 2048 + 532480 = 534528. The last one ends at 1611776 +
    // 1531904 = 3143680, or 1535 of 1536 MiB. On MBR it goes on to 3145728, the very end. The GPT
    // script also has a clean behind its exit, which would empty the table if it ran.
    const Case cases[] = {
        { "GPT",
          "select disk 0\r\nclean\r\nconvert gpt\r\ncreate partition efi size=260\r\n"
          "format quick fs=fat32 label=\"System\"\r\nassign letter S\r\ncreate partition msr size=16\r\n"
          "create partition primary size=510\r\nformat quick fs=ntfs label=\"Windows\"\r\nassign letter=W\r\n"
          "create partition primary\r\nformat fs=ntfs label=\"Recovery Tools\" quick\r\nassign letter R:\r\n"
          "set id=de94bba4-06d1-4d40-a16a-bfd50179d6ac OVERRIDE\r\nexit\r\nclean\r\n",
          { "label: gpt", "disk1 : start=        2048, size=      532480, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
            "disk2 : start=      534528, size=       32768, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE",
            "disk3 : start=      567296, size=     1044480, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
            // The rest, to the last whole MiB before the backup table.
            "disk4 : start=     1611776, size=     1531904, type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC" } },
        { "MBR",
          "select disk 0\nclean\nconvert mbr\ncreate partition primary size=100\nformat quick fs=ntfs "
          "label=\"System\"\nassign letter S\nactive\ncreate partition primary size=686\nformat quick fs=ntfs "
          "label=\"Windows\"\nassign letter W\ncreate partition primary\nformat quick fs=ntfs label=\"Recovery\"\n"
          "assign letter R\nset id=27 OVERRIDE\nexit\n",
          { "label: dos", "disk1 : start=        2048, size=      204800, type=7, bootable",
            "disk2 : start=      206848, size=     1404928, type=7",
            "disk3 : start=     1611776, size=     1533952, type=27" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        SetDrives(machine,
                  QJsonArray { QJsonObject { { "number", 0 },
                                             { "personality", "ata" },
                                             { "bus", "sata" },
                                             { "model", "Restore" },
                                             { "serial", "R0" },
                                             { "firmware", "1" },
                                             { "sizeBytes", 1536 * kMiB } } });
        machine.WriteFile(QStringLiteral("script.txt"), c.script);
        QString output;
        ASSERT_EQ(DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output), 0) << output.toStdString();
        const QString dump = PartitionTables::Dump(0);
        QStringList lines;
        for (const QString& line : dump.split(QLatin1Char('\n'))) {
            // Keeps the line with the table type and the partition lines. Everything from the
            // partition's own id on is cut off, because the test cannot know that id beforehand.
            if (line.startsWith(QLatin1String("label:")))
                lines << line;
            else if (line.startsWith(QLatin1String("disk")))
                lines << line.section(QStringLiteral(", uuid="), 0, 0);
        }
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.dumpLines.join(QLatin1Char('\n')).toStdString());

        // Releasing a letter writes what it showed into the file system, then the letter goes.
        ASSERT_TRUE(QDir().mkpath(winapi::PathMap::NativePath(QStringLiteral("S:\\EFI\\Boot"))));
        QFile marker(winapi::PathMap::NativePath(QStringLiteral("S:\\EFI\\Boot\\marker.txt")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("boot files");
        marker.close();
        for (const char* letter : { "S:\\", "W:\\", "R:\\" })
            EXPECT_TRUE(DeleteVolumeMountPointA(letter)) << letter;
        // Bit 0 is A:, so the distance from 'A' gives the bit of each letter. None of the three
        // may be left after the releases.
        EXPECT_EQ(GetLogicalDrives() & ((1u << ('S' - 'A')) | (1u << ('W' - 'A')) | (1u << ('R' - 'A'))), 0u);
    }
}

TEST(DiskPartVolumes, NewPartitionsAreVolumesWithTheirLetters)
{
    struct Case {
        const char* name;
        QByteArray script;
    };
    // A FAT32 system partition with S:, on GPT a reserved one (no volume), an NTFS W: and
    // an unformatted rest.
    const Case cases[] = {
        { "GPT",
          "select disk 0\nclean\nconvert gpt\ncreate partition efi size=40\nformat quick fs=fat32 label=\"System\"\n"
          "assign letter S\ncreate partition msr size=16\ncreate partition primary size=20\n"
          "format quick fs=ntfs label=\"Windows\"\nassign letter=W\ncreate partition primary\nexit\n" },
        { "MBR",
          "select disk 0\nclean\nconvert mbr\ncreate partition primary size=40\nformat quick fs=fat32 "
          "label=\"System\"\nassign letter S\nactive\ncreate partition primary size=20\nformat quick fs=ntfs "
          "label=\"Windows\"\nassign letter W:\ncreate partition primary\nexit\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        SetDrives(machine, QJsonArray { SataEntry(128 * kMiB) });
        QString output;
        ASSERT_EQ(RunScript(machine, c.script, output), 0) << output.toStdString();

        // Each volume is named from its partition's id in the layout (on MBR the disk
        // signature and the offset), in the order of the partitions.
        std::vector<std::uint64_t> buffer(4096 / 8);
        // An access of 0 allows queries about the drive without reading or writing it, which is
        // enough to fetch the layout.
        const HANDLE disk = CreateFileA("\\\\.\\PhysicalDrive0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        DWORD returned = 0;
        ASSERT_TRUE(
            DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), 4096, &returned, nullptr));
        CloseHandle(disk);
        const auto& layout = *reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
        const bool gpt = layout.PartitionStyle == PARTITION_STYLE_GPT;
        const PARTITION_INFORMATION_EX& system = layout.PartitionEntry[0];
        // On GPT entry 1 is the reserved partition, so Windows is entry 2 and the rest entry 3. On
        // MBR they follow directly as 1 and 2.
        const PARTITION_INFORMATION_EX& windows = layout.PartitionEntry[gpt ? 2 : 1];
        const PARTITION_INFORMATION_EX& rest = layout.PartitionEntry[gpt ? 3 : 2];
        const auto id = [gpt](const PARTITION_INFORMATION_EX& entry) {
            return VolumeNameOf(gpt ? entry.Gpt.PartitionId : entry.Mbr.PartitionId);
        };
        EXPECT_EQ(VolumeNames(), (std::vector<std::wstring> { id(system), id(windows), id(rest) }));
        EXPECT_EQ(PathNames(id(system)), L"S:\\");
        EXPECT_EQ(PathNames(id(windows)), L"W:\\");
        // The unformatted partition is a volume with a name but without a mount point, so the call
        // succeeds with an empty list.
        EXPECT_EQ(PathNames(id(rest)), L"");

        WCHAR label[261] = {};
        WCHAR fileSystem[261] = {};
        ASSERT_TRUE(GetVolumeInformationW(L"S:\\", label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
        // The script says "System", but a FAT label is kept in capitals. NTFS keeps the case, as
        // "Windows" shows below.
        EXPECT_EQ(std::wstring(label), L"SYSTEM");
        EXPECT_EQ(std::wstring(fileSystem), L"FAT32");
        ASSERT_TRUE(GetVolumeInformationW(id(windows).c_str(), label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
        EXPECT_EQ(std::wstring(label), L"Windows");
        EXPECT_EQ(std::wstring(fileSystem), L"NTFS");
        SetLastError(0xDEAD);
        // A volume without a file system is listed and has a name, yet its information cannot be
        // read. The marker set before shows that the error comes from this call.
        EXPECT_FALSE(GetVolumeInformationW(id(rest).c_str(), label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_UNRECOGNIZED_VOLUME));

        // The volume lies where its partition does.
        const HANDLE volume
            = CreateFileA("\\\\.\\W:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(volume, INVALID_HANDLE_VALUE);
        // The structure has room for a single extent, which is enough for a volume that lies in
        // one partition.
        VOLUME_DISK_EXTENTS extents {};
        ASSERT_TRUE(DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                                    &returned, nullptr));
        CloseHandle(volume);
        EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
        EXPECT_EQ(extents.Extents[0].DiskNumber, 0u);
        EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, windows.StartingOffset.QuadPart);
        EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, windows.PartitionLength.QuadPart);

        // A released letter leaves the volume listed without it.
        ASSERT_TRUE(DeleteVolumeMountPointW(L"W:\\"));
        EXPECT_EQ(PathNames(id(windows)), L"");
        // The count stays at three, so releasing the letter took away the mount point and not the
        // volume.
        EXPECT_EQ(VolumeNames().size(), 3u);
        const QStringList events = machine.Events();
        // By now the letter was given once and taken once, and two log lines have to name it
        // together with this volume.
        EXPECT_EQ(events.filter(QStringLiteral("mount W:\\ ") + QString::fromStdWString(id(windows))).size(), 2)
            << events.join('\n').toStdString();

        // Cleaning the disk takes its volumes away, with their letters.
        ASSERT_EQ(RunScript(machine, "select disk 0\nclean\n", output), 0) << output.toStdString();
        EXPECT_TRUE(VolumeNames().empty());
        EXPECT_EQ(GetLogicalDrives() & (1u << ('S' - 'A')), 0u);
    }
}

// The issue report's inventory: every disk with its size, the space no volume covers and its
// table type, and every volume with its letter, label, file system and size; nothing changes.
TEST(DiskPartVolumes, ListsShowTheDisksAndVolumes)
{
    TestMachine machine;
    // A copy of the first drive's entry, given its own number and serial so that the machine can
    // tell the two apart.
    QJsonObject second = SataEntry(64 * kMiB);
    second.insert("number", 1);
    second.insert("serial", "R1");
    // The partition covers 1 MiB to 63 MiB of the 64 MiB. One MiB is left on each side, which the
    // list shows as 2048 KB free.
    second.insert("partitions",
                  QJsonArray { QJsonObject { { "offset", kMiB }, { "length", 62 * kMiB }, { "fileSystem", "RAW" } } });
    SetDrives(machine, QJsonArray { SataEntry(128 * kMiB), second });
    QString output;
    ASSERT_EQ(RunScript(machine,
                        "select disk 0\nclean\nconvert gpt\ncreate partition primary size=20\n"
                        "format quick fs=ntfs label=\"Windows\"\nassign letter=W\nexit\n",
                        output),
              0)
        << output.toStdString();
    // Remembers how long the log was, so that the lines of the two list commands can be compared
    // on their own at the end.
    const QStringList before = machine.Events();
    output.clear();
    ASSERT_EQ(RunScript(machine, "list disk\nlist volume\n", output), 0) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Finds the one line that begins with the given text. The text must be followed by a blank or
    // the line's end, so "Disk 1" would not match "Disk 10". Runs of blanks are folded, which
    // frees the checks from column widths. With no match or several, the count is returned, so a
    // failed comparison tells what went wrong.
    const auto line = [&](const QString& start) {
        const QStringList found
            = lines.filter(QRegularExpression(QStringLiteral("^  ") + start + QStringLiteral("(\\s|$)")));
        return found.size() == 1 ? found[0].simplified() : QStringLiteral("%1 lines").arg(found.size());
    };
    EXPECT_EQ(line("Disk ###"), "Disk ### Status Size Free Dyn Gpt") << output.toStdString();
    // Of 128 MB the one volume covers 20, which leaves 108 free. The star stands in the Gpt
    // column, and the MBR disk below has none.
    EXPECT_EQ(line("Disk 0"), "Disk 0 Online 128 MB 108 MB *");
    EXPECT_EQ(line("Disk 1"), "Disk 1 Online 64 MB 2048 KB");
    EXPECT_EQ(line("Volume ###"), "Volume ### Ltr Label Fs Type Size Status Info");
    EXPECT_EQ(lines.filter(QRegularExpression("^  Volume [0-9]")).size(), 2);
    // Dropping the first two words removes "Volume" and its number, so the check does not depend
    // on the order of the volumes.
    EXPECT_EQ(lines.filter("Windows").join(';').simplified().section(' ', 2), "W Windows NTFS Partition 20 MB Healthy");
    EXPECT_EQ(lines.filter("RAW").join(';').simplified().section(' ', 2), "RAW Partition 62 MB Healthy");
    // Only the two commands reach events.log: listing changes nothing.
    EXPECT_EQ(machine.Events().mid(before.size()), QStringList({ "diskpart list disk", "diskpart list volume" }));
}

TEST(DiskPartVolumes, AVolumeInUseKeepsItsLetter)
{
    TestMachine machine;
    SetDrives(machine, QJsonArray { SataEntry(128 * kMiB) });
    QString output;
    ASSERT_EQ(RunScript(machine,
                        "select disk 0\nconvert gpt\ncreate partition primary size=40\nformat quick fs=fat32\n"
                        "assign letter=T\n",
                        output),
              0)
        << output.toStdString();
    // This is the machine's own volume object, so the flag set through it below takes effect in
    // the calls that follow.
    const auto volume = winapi::storage::StorageMachine::Current()->FindVolumeByMountPoint(QStringLiteral("T:\\"));
    ASSERT_TRUE(volume);
    volume->inUse = true;
    SetLastError(0xDEAD);
    EXPECT_FALSE(DeleteVolumeMountPointW(L"T:\\"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The script's way to remove the letter must be refused just like the API call, with an exit
    // code of 1 and the text for the same error.
    EXPECT_EQ(RunScript(machine, "select volume=T\nremove letter=T\n", output), 1);
    EXPECT_TRUE(output.contains(QLatin1String("Access is denied."))) << output.toStdString();
    EXPECT_NE(GetLogicalDrives() & (1u << ('T' - 'A')), 0u);

    // The release works as soon as the volume is free again, so the refused attempts did not
    // damage the mount.
    volume->inUse = false;
    EXPECT_TRUE(DeleteVolumeMountPointW(L"T:\\"));
    EXPECT_EQ(GetLogicalDrives() & (1u << ('T' - 'A')), 0u);
}

} // namespace

// A volume whose letter was released lives only in its sectors: mounted again on a letter,
// it shows what the drive holds, writes nothing when released unchanged, and a partition
// whose file system the drive lost is no volume to mount.
TEST(DiskPartVolumes, AReleasedVolumeMountedAgainShowsWhatItsSectorsHold)
{
    struct Case {
        const char* name;
        const wchar_t* mountPoint;
        QByteArray script;
    };
    const Case cases[] = {
        { "NTFS", L"W:\\",
          "select disk 0\nclean\nconvert gpt\ncreate partition primary size=40\nformat quick fs=ntfs "
          "label=\"Windows\"\nassign letter=W\nexit\n" },
        { "FAT32", L"S:\\",
          "select disk 0\nclean\nconvert gpt\ncreate partition efi size=40\nformat quick fs=fat32 label=\"System\"\n"
          "assign letter S\nexit\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        SetDrives(machine, QJsonArray { SataEntry(64 * kMiB) });
        const auto drive = winapi::storage::StorageMachine::Current()->FindDrive(0);
        ASSERT_TRUE(drive);
        QString output;
        ASSERT_EQ(RunScript(machine, c.script, output), 0) << output.toStdString();
        std::wstring volume;
        // The name is looked up while the letter still leads to it. After the release it is the
        // only way left to address the volume.
        for (const std::wstring& name : VolumeNames())
            if (PathNames(name) == c.mountPoint)
                volume = name;
        ASSERT_FALSE(volume.empty());
        const QString letter = QString::fromWCharArray(c.mountPoint);
        // 300000 bytes need several clusters even at 64 KiB each, so the file's content has to be
        // gathered from more than one place in the table of its file system.
        const QByteArray content(300000, 'k');
        ASSERT_TRUE(QDir().mkpath(winapi::PathMap::NativePath(letter + "Boot")));
        QFile file(winapi::PathMap::NativePath(letter + "Boot\\bootmgr"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        // This first release carries the folder into the sectors. From here on the drive holds the
        // only copy the remount can draw on.
        ASSERT_TRUE(DeleteVolumeMountPointW(c.mountPoint));

        // Reads the 40 MiB from 1 MiB on, which is exactly the partition made by either script.
        const auto medium = [&] {
            QByteArray bytes(int(40 * kMiB), '\0');
            drive->backend->Read(kMiB, { reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size()) });
            return bytes;
        };
        const QByteArray written = medium();
        SetLastError(0xDEAD);
        ASSERT_TRUE(SetVolumeMountPointW(c.mountPoint, volume.c_str()));
        // The marker is still there, so a mount that succeeds leaves the last error untouched.
        EXPECT_EQ(GetLastError(), 0xDEADu);
        EXPECT_EQ(PathNames(volume), c.mountPoint);
        QFile again(winapi::PathMap::NativePath(letter + "Boot\\bootmgr"));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), content);
        again.close();
        ASSERT_TRUE(DeleteVolumeMountPointW(c.mountPoint));
        EXPECT_EQ(PathNames(volume), L"");
        // Compared as a plain truth value, so a failure does not print two arrays of 40 MiB.
        EXPECT_TRUE(medium() == written);
        // The volume was read from its sectors once, at the remount. The first mount by the script
        // and the releases do not log such a line.
        EXPECT_EQ(machine.Events().filter(QStringLiteral("from the medium")).size(), 1);

        // The drive lost the file system's first sectors.
        const QByteArray zeros(int(kMiB), '\0');
        // Wipes the first MiB of the partition and not that of the disk. The table stays whole, so
        // the volume still exists and only its file system is lost.
        drive->backend->Write(kMiB, { reinterpret_cast<const std::uint8_t*>(zeros.constData()), std::size_t(kMiB) });
        SetLastError(0xDEAD);
        EXPECT_FALSE(SetVolumeMountPointW(c.mountPoint, volume.c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_UNRECOGNIZED_VOLUME));
        // The refused mount must not leave the letter attached to the volume.
        EXPECT_EQ(PathNames(volume), L"");
    }
}

namespace {

// A host tool's exit code and what it printed.
std::pair<int, QString> HostTool(const QString& program, const QStringList& arguments)
{
    // Errors and normal output are merged, so the text printed with a failed check also holds what
    // the tool complained about. The exit code is read only after the wait.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return { process.exitCode(), QString::fromUtf8(process.readAll()) };
}

} // namespace

// A stick is made again as often as asked, each time by a new process on the machine (a
// reload): the clean gives its letter back, also when an earlier process lettered the volume,
// and the next process finds the volume the last script made where it left it, not the one
// drives.json first described.
TEST(DiskPartVolumes, AStickIsCleanedAndLetteredAgainByEveryLaterProcess)
{
    TestMachine machine;
    const QString image = machine.Path(QStringLiteral("stick.img"));
    {
        // Resizing the new file gives an empty stick of 64 MiB. The block closes the file before
        // the machine starts to use it as a drive.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(64 * kMiB));
    }
    // The drive is backed by a file at a known path, so the tools of the host can read the sectors
    // directly and the content outlives each reload.
    QJsonObject stick = ImageEntry(0, image, QStringLiteral("usb"));
    stick.insert("partitions",
                 QJsonArray { QJsonObject { { "offset", kMiB },
                                            { "length", 63 * kMiB },
                                            { "volumeGuid", "{5a5a0000-0000-4000-8000-000000000001}" },
                                            { "letters", QJsonArray { "E" } },
                                            { "fileSystem", "FAT32" } } });
    SetDrives(machine, QJsonArray { stick });
    const DWORD letterE = 1u << ('E' - 'A');
    // The first round starts from the volume described in drives.json, the later ones from the
    // volume that the round before made. All of them must find one volume on E:.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        winapi::Machine::Reload();
        ASSERT_EQ(VolumeNames().size(), 1u);
        EXPECT_EQ(PathNames(VolumeNames().front()), L"E:\\");
        QString output;
        ASSERT_EQ(RunScript(machine, "select disk 0\nclean\n", output), 0) << output.toStdString();
        EXPECT_EQ(GetLogicalDrives() & letterE, 0u);
        // After this reload drives.json still describes the old volume, yet it must not come back:
        // the clean has to be remembered beyond the process that ran it.
        winapi::Machine::Reload();
        EXPECT_TRUE(VolumeNames().empty());
        EXPECT_EQ(GetLogicalDrives() & letterE, 0u);

        // Label and file name carry the number of the round, so leftovers of an earlier round
        // would be noticed in the checks below.
        const QString label = QStringLiteral("RUN%1").arg(run);
        const QByteArray script = "select disk 0\nconvert mbr\ncreate partition primary\nselect partition 1\n"
                                  "format fs=fat32 label=\""
            + label.toLatin1() + "\" quick\nassign letter E\nactive\n";
        ASSERT_EQ(RunScript(machine, script, output), 0) << output.toStdString();
        const QString name = QStringLiteral("run%1.txt").arg(run);
        QFile file(winapi::PathMap::NativePath(QStringLiteral("E:\\") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(label.toLatin1()) == label.size());
        file.close();
        // The handle needs write access for the flush. Without the flush the file would stand only
        // in the folder behind E:, and the tools that read the image could not see it.
        const HANDLE volume = CreateFileA("\\\\.\\E:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(volume, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(FlushFileBuffers(volume));
        CloseHandle(volume);

        // Read back from the image by outside readers: one active FAT32 partition at 1 MiB
        // holding this run's file alone, under this run's label.
        const auto table = HostTool(QStringLiteral("sfdisk"), { QStringLiteral("-d"), image });
        EXPECT_TRUE(table.second.contains(QStringLiteral("start=        2048, size=      129024, type=c, bootable")))
            << table.second.toStdString();
        const QString partition = machine.Path(QStringLiteral("partition.img"));
        // Copies the image without its first MiB, so that the file begins with the file system, as
        // fsck.fat needs it.
        ASSERT_EQ(HostTool(QStringLiteral("dd"),
                           { "if=" + image, "of=" + partition, QStringLiteral("bs=1M"), QStringLiteral("skip=1"),
                             QStringLiteral("status=none") })
                      .first,
                  0);
        const auto check = HostTool(QStringLiteral("fsck.fat"), { QStringLiteral("-n"), partition });
        EXPECT_EQ(check.first, 0) << check.second.toStdString();
        QFile::remove(partition);
        // The "@@1048576" tells mtools to look for the file system 1 MiB into the image. The bare
        // listing prints one path a line, so a single file gives exactly "::/run1.txt" in the
        // first round, and an older file would add a line.
        const auto listing = HostTool(
            QStringLiteral("mdir"),
            { QStringLiteral("-b"), QStringLiteral("-i"), image + QStringLiteral("@@1048576"), QStringLiteral("::/") });
        EXPECT_EQ(listing.second.trimmed(), QStringLiteral("::/") + name) << listing.second.toStdString();
        const auto named = HostTool(
            QStringLiteral("mlabel"),
            { QStringLiteral("-s"), QStringLiteral("-i"), image + QStringLiteral("@@1048576"), QStringLiteral("::") });
        // mlabel with -s only shows the label. It is searched for inside the answer, because the
        // tool prints words around it.
        EXPECT_TRUE(named.second.contains(label)) << named.second.toStdString();
    }
    // The scratch files of the volumes that went, went with them.
    EXPECT_EQ(QDir(machine.Path(QStringLiteral("diskpart")))
                  .entryList({ QStringLiteral("volume-*.img") }, QDir::Files)
                  .size(),
              1);
}
