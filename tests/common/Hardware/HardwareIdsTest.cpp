/*
 * Runs the id parser, the PCI name lookup, the "vendor:device" formatter and the monitor maker
 * lookup over small tables of inputs and expected results. Output strings and numbers are given
 * known values before a call, so that the checks show what a failed call leaves behind. The
 * lookups compare against real entries of the name tables, so a change to those entries can fail
 * these tests without any change to the code.
 */
#include "common/Hardware/HardwareIds.h"

#include <gtest/gtest.h>

using Common::Hardware::LookupPciNames;
using Common::Hardware::ParseHardwareId;

#include <optional>
#include <utility>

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
        // Both start at zero for each row: the rows without a match expect 0 and 0, so a failed
        // parse must not leave half an id behind.
        std::uint16_t vendor = 0, device = 0;
        EXPECT_EQ(ParseHardwareId(c.id, &vendor, &device), c.matches) << c.id;
        EXPECT_EQ(vendor, c.vendor) << c.id;
        EXPECT_EQ(device, c.device) << c.id;
    }
    // The outputs may be left out when the caller just asks whether the id has a known form.
    EXPECT_TRUE(ParseHardwareId("USB\\VID_046D&PID_C52B"));
}

TEST(HardwareIdsTest, LooksUpVendorAndDeviceNames)
{
    std::string vendor = "kept", device = "kept";
    EXPECT_FALSE(LookupPciNames(0x0002, 0x0001, &vendor, &device));
    EXPECT_EQ(vendor, "kept");
    EXPECT_EQ(device, "kept");

    // Without a device argument the vendor alone decides the result, so the unlisted device 0xFFFF
    // does no harm.
    EXPECT_TRUE(LookupPciNames(0x144D, 0xFFFF, &vendor));
    EXPECT_EQ(vendor, "Samsung Electronics Co Ltd");

    // Cleared so that the name checked below must come from the next call: that call fails for the
    // device, yet still fills in the vendor and leaves the device text alone.
    vendor.clear();
    EXPECT_FALSE(LookupPciNames(0x144D, 0xFFFF, &vendor, &device));
    EXPECT_EQ(vendor, "Samsung Electronics Co Ltd");
    EXPECT_EQ(device, "kept");

    EXPECT_TRUE(LookupPciNames(0x144D, 0xA808, &vendor, &device));
    EXPECT_EQ(device, "NVMe SSD Controller SM981/PM981/PM983");
}

TEST(HardwareIdsTest, FormatsPciIdsOnlyForTheCaseSensitiveForms)
{
    const std::pair<const char*, const char*> cases[] = {
        { "PCI\\VEN_10de&DEV_1c82&SUBSYS_11BF10DE", "10DE:1C82" },
        { "USB\\VID_046D&PID_C52B\\5&2", "046D:C52B" },
        { "ACPI\\PNP0A08\\0", "" },
        { "pci\\ven_10de&dev_1c82", "" },
        // VEN/DEV is tried before the SUBSYS form.
        { "PCI\\VEN_8086&DEV_A0F0&SUBSYS_00748086&PCI_1234", "8086:A0F0" },
        { "PCI\\PCI_000f&SUBSYS_0a0B", "000F:0A0B" },
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Common::Hardware::FormatPciId(id), expected) << id;
}

TEST(HardwareIdsTest, LooksUpMonitorMakersByExactCode)
{
    // nullopt means the code is not listed, which differs from "UNK", a listed code whose name
    // happens to be "Unknown".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "GSM", "LG" },      { "LGD", "LG" },          { "gsm", std::nullopt },
        { "DEL", "Dell" },    { "_YV", "Fujitsu" },     { "UNK", "Unknown" },
        { "TSB", "Toshiba" }, { "DELL", std::nullopt }, { "", std::nullopt },
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(Common::Hardware::LookupVendorName(code), expected) << code;
}
