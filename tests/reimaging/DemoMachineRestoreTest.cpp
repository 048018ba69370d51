// What a restore finds on the built-in demo machine: the disk it goes onto and the image
// its options file names.
#include "reimaging/DiskDiscovery.h"
#include "reimaging/ImageCatalogue.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/TestMachine.h"

#include "winapi/machine/DemoRestoreImage.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/DemoDrives.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <list>
#include <variant>

namespace {

class DemoMachineRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives.json"), winapi::storage::DemoDrivesDocument().toJson()));
        winapi::Machine::Reload();
        ASSERT_TRUE(winapi::DemoRestoreImage::Install(machine.Root()));
    }

    QByteArray Descriptor() const
    {
        QFile file(QDir(winapi::DemoRestoreImage::Folder(machine.Root()))
                       .filePath(QLatin1String(winapi::DemoRestoreImage::DescriptorName)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestMachine machine;
};

} // namespace

// The first fixed disk is the one a restore takes; on the demo machine it is the disk made
// for it, not the 256 MiB SSD that holds C:.
TEST_F(DemoMachineRestoreTest, TheRestoreGoesOntoTheDiskLargeEnoughForIt)
{
    const auto target = tov::imaging::select_target_disk("");
    ASSERT_TRUE(std::holds_alternative<tov::imaging::DiskInfo>(target));
    const tov::imaging::DiskInfo& disk = std::get<tov::imaging::DiskInfo>(target);
    EXPECT_EQ(disk.path, "\\\\.\\PhysicalDrive7");
    EXPECT_EQ(disk.serial, "DEMO0000SSD0008");
    EXPECT_FALSE(disk.removable);
    // The UEFI layout's fixed partitions take 1026 MiB; the rest holds Windows.
    EXPECT_EQ(disk.size, std::uint64_t(1536 * ReimagingTestSupport::kMiB));
    EXPECT_TRUE(disk.partitions.empty());
}

// The images folder lists the demo image with what its WIM file says of itself, so the
// listing leaves the descriptor as it was.
TEST_F(DemoMachineRestoreTest, TheImagesFolderListsTheDemoImage)
{
    const QByteArray before = Descriptor();
    std::list<tov::imaging::ImageInfo> images;
    ASSERT_EQ(tov::imaging::list_images(winapi::DemoRestoreImage::ImagesPath, images), tov::imaging::Result {});
    ASSERT_EQ(images.size(), 1u);
    const tov::imaging::ImageInfo& listed = images.front();
    EXPECT_EQ(listed.imageFile,
              std::string(winapi::DemoRestoreImage::ImagesPath) + "\\" + winapi::DemoRestoreImage::FileName);
    EXPECT_EQ(listed.name, winapi::DemoRestoreImage::Name);
    EXPECT_EQ(listed.arch, "x64");
    EXPECT_EQ(listed.editionId, "11P");
    EXPECT_EQ(Descriptor(), before);

    tov::imaging::ImageInfo own;
    ASSERT_EQ(tov::imaging::get_wim_image_info(listed.imageFile, own), tov::imaging::Result {});
    EXPECT_EQ(own.name, listed.name);
    EXPECT_EQ(own.description, listed.description);
    EXPECT_EQ(own.arch, listed.arch);
    EXPECT_EQ(own.editionId, listed.editionId);
}
