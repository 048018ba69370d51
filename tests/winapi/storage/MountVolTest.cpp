/*
 * Runs mountvol command lines against a simulated machine and checks exit code, output text, drive
 * letters and logged events. The fixture prepares a disk through a diskpart script and a stick
 * whose volume is in use, then leaves a file on the new partition. One test removes a letter and
 * reads that file back from the partition itself; the other covers refusals and a tool supplied by
 * the machine that takes over the command.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "support/PartitionTables.h"
#include "support/TestMachine.h"

#include "winapi/machine/PathMap.h"
#include "winapi/process/CommandLine.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/VolumeApi.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using StorageTestSupport::kMiB;

// GetLogicalDrives returns a bit mask with A in bit 0, so T is bit 19. The letter must be an
// upper-case A to Z for the shift to be valid.
bool HasLetter(char letter)
{
    return (GetLogicalDrives() & (1u << (letter - 'A'))) != 0;
}

// A disk with a FAT32 partition diskpart lettered T: (a file on it), and a stick whose
// volume K: is in use.
class MountVolMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        QJsonObject stick = UsbStickEntry(1);
        stick.insert(
            "partitions",
            QJsonArray { QJsonObject {
                { "offset", kMiB }, { "length", 8 * kMiB }, { "letters", QJsonArray { "K" } }, { "inUse", true } } });
        SetDrives(machine,
                  QJsonArray { QJsonObject { { "number", 0 },
                                             { "personality", "ata" },
                                             { "bus", "sata" },
                                             { "model", "Disk" },
                                             { "serial", "D0" },
                                             { "firmware", "1" },
                                             { "sizeBytes", 64 * kMiB } },
                               stick });
        // The later steps depend on this order: the letter T exists only after the script has run,
        // and the note can be written only once T leads somewhere.
        machine.WriteFile(QStringLiteral("script.txt"),
                          "select disk 0\nconvert gpt\ncreate partition primary "
                          "size=40\nformat quick fs=fat32\nassign letter=T\n");
        QString output;
        ASSERT_EQ(winapi::storage::DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output), 0)
            << output.toStdString();
        // The file object closes at the end of SetUp, so the text is flushed before a test starts
        // its command.
        QFile file(winapi::PathMap::NativePath(QStringLiteral("T:\\note.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }

    static int Run(const std::string& line, std::string& output)
    {
        // Cleared so that a test can reuse one string without seeing the text of an earlier
        // command.
        output.clear();
        return winapi::CommandLine::Run(line, &output);
    }

    TestMachine machine;
};

} // namespace

TEST_F(MountVolMachine, RemovesALetterAsTheSystemCallDoes)
{
    std::string output;
    EXPECT_EQ(Run("mountvol T: /d", output), 0) << output;
    EXPECT_FALSE(HasLetter('T'));
    EXPECT_EQ(machine.Events().filter(QStringLiteral("mountvol T: /d")).size(), 1);
    // What the letter showed is in the partition's file system now.
    QTemporaryDir scratch;
    const QString image = scratch.filePath(QStringLiteral("fat.img"));
    // The range matches the partition from the script, 40 MiB long and starting at 1 MiB on disk
    // 0. Reading the image shows that the file survived the removal of its letter.
    ASSERT_EQ(PartitionTables::Extract(0, kMiB, 40 * kMiB, image).toStdString(), "");
    QProcess mtype;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes mtools skip its sanity checks on the file system's parameters, so that it reads the
    // extracted image.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    mtype.setProcessEnvironment(environment);
    mtype.start(QStringLiteral("mtype"), { QStringLiteral("-i"), image, QStringLiteral("::/note.txt") });
    ASSERT_TRUE(mtype.waitForFinished(60000));
    EXPECT_EQ(mtype.readAllStandardOutput(), "kept");

    // Gone already: the system's text and a failing exit code.
    EXPECT_EQ(Run("mountvol T:\\ /d", output), 1);
    EXPECT_EQ(output, "The parameter is incorrect.\r\n");
}

TEST_F(MountVolMachine, RefusalsAndTheMachinesOwnTool)
{
    struct Case {
        const char* line;
        const char* output;
        char keptLetter;
    };
    const Case cases[] = {
        { "mountvol K: /d", "Access is denied.\r\n", 'K' },
        { "mountvol T: /p", "The parameter is incorrect.\r\n", 'T' },
        { "mountvol", "The parameter is incorrect.\r\n", 'T' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string output;
        EXPECT_EQ(Run(c.line, output), 1);
        EXPECT_EQ(output, c.output);
        EXPECT_TRUE(HasLetter(c.keptLetter));
    }
    // Three commands were refused but only the one for K, whose volume is in use, was refused for
    // access, so exactly one such event is expected.
    EXPECT_EQ(machine.Events().filter(QStringLiteral("mountvol failed: Access is denied.")).size(), 1);

    // Added only after the refusals, because from here on the machine's tool answers instead. Its
    // bare line feed shows who replied, and T stays although the command asked for its removal.
    machine.AddTool(QStringLiteral("mountvol"), QStringLiteral("echo machine tool $1; exit 0"));
    std::string output;
    EXPECT_EQ(Run("mountvol T: /d", output), 0);
    EXPECT_EQ(output, "machine tool T:\n");
    EXPECT_TRUE(HasLetter('T'));
}
