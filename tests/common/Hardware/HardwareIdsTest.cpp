#include "common/Hardware/HardwareIds.h"

#include <gtest/gtest.h>

using Common::Hardware::LookupPciNames;
using Common::Hardware::ParseHardwareId;

TEST(HardwareIdsTest, ParsesTheThreeFormsInOrder)
{
    struct Case {
        const char* id;
        bool matches;
        std::uint16_t vendor;
        std::uint16_t device;
    };
    const Case cases[] = {
        { "PCI\\VEN_10de&DEV_1c82&SUBSYS_11BF10DE&REV_A1\\4&1", true, 0x10DE, 0x1C82 },
        { "PCI\\VEN_8086&DEV_A0F0&SUBSYS_00748086", true, 0x8086, 0xA0F0 },
        { "PCI\\PCI_144D&X&SUBSYS_A801", true, 0x144D, 0xA801 },
        { "USB\\VID_046D&PID_C52B\\5&2", true, 0x046D, 0xC52B },
        { "pci\\ven_10de&dev_1c82", false, 0, 0 },
        { "ACPI\\PNP0A08\\0", false, 0, 0 },
        { "", false, 0, 0 },
    };
    for (const Case& c : cases) {
        std::uint16_t vendor = 0, device = 0;
        EXPECT_EQ(ParseHardwareId(c.id, &vendor, &device), c.matches) << c.id;
        EXPECT_EQ(vendor, c.vendor) << c.id;
        EXPECT_EQ(device, c.device) << c.id;
    }
    EXPECT_TRUE(ParseHardwareId("USB\\VID_046D&PID_C52B"));
}

TEST(HardwareIdsTest, LooksUpVendorAndDeviceNames)
{
    std::string vendor = "kept", device = "kept";
    EXPECT_FALSE(LookupPciNames(0x0001, 0x0001, &vendor, &device));
    EXPECT_EQ(vendor, "kept");
    EXPECT_EQ(device, "kept");

    EXPECT_TRUE(LookupPciNames(0x144D, 0xFFFF, &vendor));
    EXPECT_EQ(vendor, "Samsung Electronics Co Ltd");

    vendor.clear();
    EXPECT_FALSE(LookupPciNames(0x144D, 0xFFFF, &vendor, &device));
    EXPECT_EQ(vendor, "Samsung Electronics Co Ltd");
    EXPECT_EQ(device, "kept");

    EXPECT_TRUE(LookupPciNames(0x144D, 0xA808, &vendor, &device));
    EXPECT_EQ(device, "NVMe SSD Controller SM981/PM981/PM983");
}
