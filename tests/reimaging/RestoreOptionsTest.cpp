#include "reimaging/RestoreOptions.h"

#include <gtest/gtest.h>

TEST(ImagingRestoreOptions, ImageFilePath)
{
    struct Row {
        const char* folder;
        const char* name;
        const char* path;
    };
    const Row rows[] = {
        { "D:\\images", "win11", "D:\\images\\win11.wim" },
        { "D:\\images\\", "win11", "D:\\images\\win11.wim" },
        { "D:\\images", "win11.esd", "D:\\images\\win11.esd" },
        { "D:\\images", "a.", "D:\\images\\a." },
        { "D:\\images", "E:\\other\\win10", "E:\\other\\win10.wim" },
        { "D:\\images", "\\\\server\\share\\x.wim", "\\\\server\\share\\x.wim" },
        { "\\\\server\\images", "win11", "\\\\server\\images\\win11.wim" },
        { "D:", "win11", "D:win11.wim" },
        { "", "win11", "win11.wim" },
        // A folder with a dot in its name gives the file no extension.
        { "D:\\v1.2", "win11", "D:\\v1.2\\win11.wim" },
    };
    for (const Row& row : rows) {
        tov::imaging::RestoreOptions options;
        options.imagesPath = row.folder;
        options.imageName = row.name;
        EXPECT_EQ(options.image_file_path(), row.path) << row.folder << " + " << row.name;
    }
}

TEST(ImagingRestoreOptions, Defaults)
{
    const tov::imaging::RestoreOptions options;
    EXPECT_TRUE(options.installDigitalProductKey);
    EXPECT_FALSE(options.useCitizenshipLicense);
    EXPECT_FALSE(options.validatePortalCertificate);
    EXPECT_TRUE(options.targetDisk.empty());
}
