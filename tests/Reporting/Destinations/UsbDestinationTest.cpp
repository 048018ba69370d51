/*
 * Saves a small report to simulated USB sticks and checks where the file lands and which drive
 * letters are taken before and after. The fixture lays out three sticks on the test machine: one
 * mounted at E:, one with a volume but no letter, and one without partitions. It opens them
 * through the device manager, and the tests wrap them in destinations, check IsUsable and, in two
 * cases, call Save. GetAvailableMountPoint serves as the probe for letters, since it answers Z:
 * only while that letter is free.
 */
#include "Reporting/Destinations/UsbDestination.h"

#include "Device/DeviceManager.h"
#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using Common::DataStructs::StatusMessageList;
using Reporting::FileInfo;
using Reporting::Destinations::UsbDestination;
namespace FileSystem = Common::Utils::FileSystem;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr const char* kLetteredGuid = "{7e5a0000-0000-4000-8000-0000000000e1}";
// Joined to the \\?\Volume prefix, this names the volume so that a test can mount it again under
// another letter.
constexpr const char* kBareGuid = "{7e5a0000-0000-4000-8000-0000000000e2}";

QJsonObject Stick(int number, const QJsonArray& partitions)
{
    return QJsonObject { { "number", number },
                         { "personality", "usb-generic" },
                         { "bus", "usb" },
                         { "model", QStringLiteral("Report Stick %1").arg(number) },
                         { "serial", QStringLiteral("RS%1").arg(number) },
                         { "sizeBytes", 16 * kMiB },
                         { "removable", true },
                         { "partitions", partitions } };
}

QJsonObject Partition(const char* guid, const QJsonArray& letters)
{
    return QJsonObject { { "offset", kMiB },
                         { "length", 8 * kMiB },
                         { "volumeGuid", guid },
                         { "letters", letters },
                         { "fileSystem", "FAT32" } };
}

class UsbDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine,
                           QJsonArray { Stick(0, { Partition(kLetteredGuid, { "E" }) }),
                                        Stick(1, { Partition(kBareGuid, {}) }), Stick(2, {}) });
        for (int number : { 0, 1, 2 }) {
            sticks[number] = manager.CreateDriveForPath("\\\\.\\PhysicalDrive" + std::to_string(number));
            // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can
            // dereference the sticks without checking them.
            ASSERT_TRUE(sticks[number]) << number;
        }
        report.Uuid = "usb-report";
        // The name "stick" and the extension "xml" together give the stick.xml expected under the
        // reports folder.
        files = { FileInfo({}, "<usb/>", QStringLiteral("stick"), QStringLiteral("xml"), {}) };
    }

    // Declared first and therefore destroyed last, so the manager and the sticks are gone before
    // the machine they were opened on.
    TestMachine machine;
    DeviceManager manager;
    device_ptr_t sticks[3];
    Common::DataStructs::Report report;
    QList<FileInfo> files;
};

TEST_F(UsbDestinationTest, AMountedStickGetsTheReportsFolderAndKeepsItsLetter)
{
    UsbDestination destination(sticks[0], QStringLiteral("ignored"));
    ASSERT_TRUE(destination.IsUsable());
    const StatusMessageList result = destination.Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].Success) << result[0].Message;
    EXPECT_EQ(Common::Utils::File::ReadFile("E:\\reports\\stick.xml"), "<usb/>");
    EXPECT_TRUE(FileSystem::Exists("E:\\"));
    // Z: still being free shows that no second letter was left behind for a stick that had one.
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "Z:\\");

    // A mount path that already names the folder gets no second one.
    for (const char* path : { "E:\\reports", "E:/reports" }) {
        sticks[0]->GetStorageDevice().Partitions.front().MountPoints = { path };
        UsbDestination again(sticks[0], {});
        EXPECT_TRUE(again.Save(report, files).at(0).Success);
        EXPECT_FALSE(FileSystem::Exists("E:\\reports\\reports"));
        EXPECT_TRUE(FileSystem::Exists("E:\\reports\\stick-1.xml") || FileSystem::Exists("E:\\reports\\stick.xml"));
    }
}

TEST_F(UsbDestinationTest, AnUnmountedStickGetsALetterForTheSaveOnly)
{
    UsbDestination destination(sticks[1], {});
    ASSERT_TRUE(destination.IsUsable());
    EXPECT_NE(FileSystem::GetAvailableMountPoint(), "Z:\\"); // Z: is the stick's now
    const StatusMessageList result = destination.Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].Success) << result[0].Message;
    // The destination is still in scope here, so the letter has to be given back by Save itself
    // and not by the destructor.
    EXPECT_EQ(FileSystem::GetAvailableMountPoint(), "Z:\\");
    // The files are on the volume: seen again through another letter.
    ASSERT_EQ(FileSystem::MountReportingVolume("R:\\", std::string("\\\\?\\Volume") + kBareGuid),
              Common::DataStructs::ErrorCode::Success);
    EXPECT_EQ(Common::Utils::File::ReadFile("R:\\reports\\stick.xml"), "<usb/>");
    FileSystem::DeleteMountPoint("R:\\");
}

TEST_F(UsbDestinationTest, NoPartitionOrNoFreeLetterIsNotUsable)
{
    UsbDestination bare(sticks[2], {});
    EXPECT_FALSE(bare.IsUsable());
    // A directory under drives/ marks its letter as taken. mkpath also returns true for one that
    // already exists, so a letter in use does not stop the loop.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/") + QLatin1Char(letter))));
    UsbDestination noLetter(sticks[1], {});
    EXPECT_FALSE(noLetter.IsUsable());
    // A stick that has its letter needs none.
    EXPECT_TRUE(UsbDestination(sticks[0], {}).IsUsable());
}

} // namespace
