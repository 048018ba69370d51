/*
 * Saves a working image through WimDestination and checks the copied bytes, the returned
 * ErrorStatus and the success line in the log. One test has the folders of the destination path
 * created, the other provokes two failures. Both work in a temporary folder that is removed with
 * everything in it when the test ends.
 */
#include "builder/image/WimDestination.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WimDestination, CopiesIntoAFolderChainItMakes)
{
    QTemporaryDir dir;
    WorkingImage image;
    image.wimPath = dir.filePath("boot.wim");
    QFile wim(image.wimPath);
    ASSERT_TRUE(wim.open(QIODevice::WriteOnly));
    wim.write(QByteArray(1000, 'w'));
    // Closing flushes the buffered bytes, so save finds all 1000 of them on disk.
    wim.close();

    LogCapture log;
    const QString destination = dir.filePath("a/b/c/out.wim");
    const ErrorStatus status = WimDestination().save(image, destination);
    EXPECT_EQ(status.code, 0);
    QFile copy(destination);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(1000, 'w'));
    EXPECT_TRUE(log.Contains("WIM image saved successfully: 1000 bytes"));
}

TEST(WimDestination, FailingCopyComesBackUnchanged)
{
    QTemporaryDir dir;
    WorkingImage image;
    image.wimPath = dir.filePath("missing.wim");
    const ErrorStatus missing = WimDestination().save(image, dir.filePath("out.wim"));
    EXPECT_EQ(missing.code, ErrorStatus::FileMissing);
    EXPECT_EQ(missing.detail, image.wimPath);

    // A destination folder that cannot be made: a file is in its place.
    image.wimPath = dir.filePath("boot.wim");
    QFile wim(image.wimPath);
    ASSERT_TRUE(wim.open(QIODevice::WriteOnly));
    wim.close();
    // Capturing starts after the missing-file case, so the check below covers the blocked save.
    LogCapture log;
    const ErrorStatus blocked = WimDestination().save(image, dir.filePath("boot.wim/sub/out.wim"));
    EXPECT_EQ(blocked.code, ErrorStatus::DirectoryCreateFailed);
    EXPECT_FALSE(log.Contains("WIM image saved successfully"));
}
