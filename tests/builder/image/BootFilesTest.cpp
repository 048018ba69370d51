/*
 * Runs copyBootFiles against a made-up host Windows folder and compares what lands in a temporary
 * folder, by file names and by content. HostBootFolder first lays the boot files into the
 * fixture's TestMachine, with switches that leave a group out; the copy then reads them, and
 * FilesBelow lists the result. WINDIR decides which Windows folder is the source, so a test that
 * changes it has to do so before the copy. The architecture check needs no files and runs without
 * the fixture.
 */
#include "builder/image/BootFiles.h"

#include "support/HostBootFolder.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every host in these tests is the machine's own C:\Windows.
class BootFiles : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so saved already exists while WINDIR still
    // has the caller's value.
    BootFiles() { qunsetenv("WINDIR"); }
    ~BootFiles() override { saved.Restore(); }

    // A file that cannot be opened reads as "(missing)", so a failed comparison tells it apart
    // from an empty file.
    QByteArray Content(const QString& relative) const
    {
        QFile file(content.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    SavedEnvironment saved { "WINDIR" };
    TestMachine machine;
    QTemporaryDir content;
};

// Kept in QString sort order, capitals before small letters, because one test compares it with
// FilesBelow without sorting it first.
const QStringList efiTree {
    "Boot/boot.sdi",
    "EFI/Boot/bootx64.efi",
    "EFI/Microsoft/Boot/BCD",
    "EFI/Microsoft/Boot/Fonts/wgl4_boot.ttf",
    "EFI/Microsoft/Boot/Resources/bootres.dll",
    "EFI/Microsoft/Boot/bootmgfw.efi",
    "EFI/Microsoft/Boot/bootmgr.efi",
    "EFI/Microsoft/Boot/en-US/bootmgfw.efi.mui",
    "EFI/Microsoft/Boot/en-US/bootmgr.efi.mui",
    "EFI/Microsoft/Boot/memtest.efi",
    "bootmgr.efi",
};

} // namespace

TEST_F(BootFiles, HostWithBiosFilesGivesTheWholeTree)
{
    ASSERT_TRUE(HostBootFolder {}.Write(machine));
    const ErrorStatus status = copyBootFiles(content.path());
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(status.detail.isEmpty());

    QStringList expected = efiTree;
    expected << "Boot/BCD" << "Boot/Fonts/wgl4_boot.ttf" << "Boot/Resources/bootres.dll" << "Boot/memtest.exe"
             << "bootmgr";
    // The BIOS names were appended at the end; sorting moves "Boot/BCD", for one, ahead of
    // "Boot/boot.sdi".
    expected.sort();
    EXPECT_EQ(FilesBelow(content.path()), expected);
    // Each file from its row: the BIOS stores replace the EFI folder's boot.sdi, the
    // EFI BCD comes from the DVD folder, the loader is the renamed boot manager.
    EXPECT_EQ(Content("Boot/boot.sdi"), "DVD/PCAT/boot.sdi");
    EXPECT_EQ(Content("Boot/BCD"), "DVD/PCAT/BCD");
    EXPECT_EQ(Content("EFI/Microsoft/Boot/BCD"), "DVD/EFI/BCD");
    EXPECT_EQ(Content("EFI/Boot/bootx64.efi"), "EFI/bootmgfw.efi");
    EXPECT_EQ(Content("bootmgr"), "PCAT/bootmgr");

    // A second copy into the same folder (a rebuild) gives the same tree.
    EXPECT_EQ(copyBootFiles(content.path()).code, 0);
    EXPECT_EQ(FilesBelow(content.path()), expected);
}

TEST_F(BootFiles, HostWithoutBiosFilesGivesTheEfiTreeOnly)
{
    ASSERT_TRUE((HostBootFolder { .pcat = false }.Write(machine)));
    EXPECT_EQ(copyBootFiles(content.path()).code, 0);
    EXPECT_EQ(FilesBelow(content.path()), efiTree);
}

TEST_F(BootFiles, MissingFontsStopAtTheirRowWithEarlierRowsCopied)
{
    ASSERT_TRUE((HostBootFolder { .fonts = false }.Write(machine)));
    const ErrorStatus status = copyBootFiles(content.path());
    EXPECT_EQ(status.code, ErrorStatus::DirectoryMissing);
    EXPECT_EQ(status.detail, "C:\\Windows\\Boot\\Fonts");
    const QStringList files = FilesBelow(content.path());
    EXPECT_TRUE(files.contains("EFI/Microsoft/Boot/BCD")) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains("Boot/boot.sdi"));
    // Resources and bootmgr belong to rows after the fonts, so their absence shows that the copy
    // stopped there.
    EXPECT_FALSE(files.contains("EFI/Microsoft/Boot/Resources/bootres.dll"));
    EXPECT_FALSE(files.contains("bootmgr"));
}

TEST_F(BootFiles, HostWindowsFolderComesFromWindir)
{
    ASSERT_TRUE(HostBootFolder {}.Write(machine));
    // D: gets a single EFI file and no DVD folder, so the copy gets past bootmgr.efi and then
    // fails at the DVD row.
    machine.WriteFile("drives/D/Win/Boot/EFI/bootmgr.efi", "D");
    qputenv("WINDIR", "D:\\Win");
    const ErrorStatus status = copyBootFiles(content.path());
    EXPECT_EQ(status.code, ErrorStatus::DirectoryMissing);
    EXPECT_EQ(status.detail, "D:\\Win\\Boot\\DVD\\EFI");
    // The host on C: has this file too; the content "D" proves which one was read.
    EXPECT_EQ(Content("bootmgr.efi"), "D");
}

TEST(BootFilesArchitecture, OnlyTheHostsOwnArchitectureStarts)
{
    EXPECT_EQ(checkBootFilesArchitecture(::Architecture::Amd64).code, 0);
    const ErrorStatus other = checkBootFilesArchitecture(::Architecture::Arm64);
    EXPECT_EQ(other.code, ErrorStatus::BootloadersUnavailable);
    EXPECT_EQ(other.detail, "host boot files are amd64, image is arm64");
}
