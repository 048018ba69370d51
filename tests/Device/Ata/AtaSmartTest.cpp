#include "Device/Ata/AtaSmart.h"

#include <gtest/gtest.h>

#include <set>

using Ata::SmartRawFormat;
using Common::DataStructs::Smart;
using Common::DataStructs::SmartAttribute;

namespace {

struct Entry {
    std::uint8_t id;
    std::uint16_t flags;
    std::uint8_t value;
    std::uint8_t worst;
    std::array<std::uint8_t, 6> raw;
};

void Put(Ata::Block& data, std::size_t index, const Entry& e)
{
    const std::size_t at = 2 + index * 12;
    data[at] = e.id;
    data[at + 1] = static_cast<std::uint8_t>(e.flags);
    data[at + 2] = static_cast<std::uint8_t>(e.flags >> 8);
    data[at + 3] = e.value;
    data[at + 4] = e.worst;
    std::copy(e.raw.begin(), e.raw.end(), data.begin() + std::ptrdiff_t(at + 5));
}

void PutThreshold(Ata::Block& thresholds, std::size_t index, std::uint8_t id, std::uint8_t threshold)
{
    thresholds[2 + index * 12] = id;
    thresholds[3 + index * 12] = threshold;
}

Smart WithAttribute(const std::string& id, const std::string& name, const std::string& raw)
{
    Smart smart;
    smart.SmartAttributes.emplace_back(id, name, raw);
    return smart;
}

} // namespace

TEST(AtaSmartTest, TableHoldsOneEntryPerIdWithItsFormat)
{
    const auto& table = Ata::Smart::AttributeTable();
    EXPECT_EQ(table.size(), 64u);
    std::set<int> ids;
    for (const auto& entry : table)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), 64u);

    const struct {
        std::uint8_t id;
        SmartRawFormat format;
        const char* name;
    } cases[] = {
        { 3, SmartRawFormat::Raw16Avg16, "Spin_Up_Time" },
        { 5, SmartRawFormat::Raw16Raw16, "Reallocated_Sector_Ct" },
        { 196, SmartRawFormat::Raw16Raw16, "Reallocated_Event_Count" },
        { 9, SmartRawFormat::Raw24Raw8, "Power_On_Hours" },
        { 240, SmartRawFormat::Raw24Raw8, "Head_Flying_Hours" },
        { 190, SmartRawFormat::TempMinMax, "Airflow_Temperature_Cel" },
        { 194, SmartRawFormat::TempMinMax, "Temperature_Celsius" },
        { 231, SmartRawFormat::Raw48, "Temperature_Celsius" },
        { 209, SmartRawFormat::Raw48, "Offline_Seek_Performnce" },
        { 232, SmartRawFormat::Raw48, "Available_Reservd_Space" },
        { 193, SmartRawFormat::Raw48, "Load_Cycle_Count" },
        { 225, SmartRawFormat::Raw48, "Load_Cycle_Count" },
        { 254, SmartRawFormat::Raw48, "Free_Fall_Sensor" },
    };
    for (const auto& c : cases) {
        const auto* definition = Ata::Smart::FindAttribute(c.id);
        ASSERT_NE(definition, nullptr) << int(c.id);
        EXPECT_EQ(definition->format, c.format) << int(c.id);
        EXPECT_STREQ(definition->name, c.name);
    }
    EXPECT_EQ(Ata::Smart::FindAttribute(170), nullptr);
    EXPECT_EQ(Ata::Smart::FindAttribute(0), nullptr);
}

TEST(AtaSmartTest, RawValueTexts)
{
    const struct {
        SmartRawFormat format;
        std::array<std::uint8_t, 6> raw;
        const char* text;
    } cases[] = {
        { SmartRawFormat::TempMinMax, { 0x23, 0x00, 0x14, 0x00, 0x2D, 0x00 }, "35 (Min/Max 20/45)" },
        { SmartRawFormat::TempMinMax, { 0x23, 0x14, 0x2D, 0x00, 0x00, 0x00 }, "35 (Min/Max 20/45)" },
        { SmartRawFormat::TempMinMax, { 0x23, 0x00, 0x00, 0x00, 0x00, 0x00 }, "35 (0 0 0 0 0)" },
        { SmartRawFormat::TempMinMax, { 0x23, 0x00, 0x12, 0x30, 0x05, 0x01 }, "35 (Min/Max 18/48 #261)" },
        { SmartRawFormat::TempMinMax, { 0x23, 0x14, 0x00, 0x00, 0x00, 0x00 }, "35 (0 0 0 0 20)" },
        { SmartRawFormat::Raw24Raw8, { 0x34, 0x12, 0x00, 0x00, 0x00, 0x00 }, "4660" },
        { SmartRawFormat::Raw24Raw8, { 0x34, 0x12, 0x00, 0x01, 0x00, 0x00 }, "4660 (1 0 0)" },
        { SmartRawFormat::Raw16Raw16, { 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00 }, "11" },
        { SmartRawFormat::Raw16Raw16, { 0x0B, 0x00, 0x02, 0x00, 0x00, 0x01 }, "11 (2 256)" },
        { SmartRawFormat::Raw16Avg16, { 0x10, 0x27, 0x00, 0x00, 0x55, 0x55 }, "10000" },
        { SmartRawFormat::Raw16Avg16, { 0x10, 0x27, 0xE8, 0x03, 0x00, 0x00 }, "10000 (Average 1000)" },
        { SmartRawFormat::Raw48, { 0x01, 0x00, 0x00, 0x00, 0x00, 0x01 }, "1099511627777" },
        { SmartRawFormat::Raw48, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, "281474976710655" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ata::Smart::RawValueText(c.format, c.raw), c.text);
}

TEST(AtaSmartTest, FlagTexts)
{
    const struct {
        std::uint16_t flags;
        const char* text;
    } cases[] = {
        { 0x0033, "PO--CK-" }, { 0x0000, "-------" }, { 0x003F, "POSRCK-" },
        { 0x0040, "------+" }, { 0x8002, "-O----+" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ata::Smart::FlagText(c.flags), c.text) << c.flags;
}

TEST(AtaSmartTest, WhenFailedThresholdTypeAndUpdated)
{
    const struct {
        std::uint16_t flags;
        std::uint8_t value, worst;
        int threshold; // -1: no threshold entry
        const char* thresholdText;
        const char* whenFailed;
        const char* type;
        const char* updated;
    } cases[] = {
        { 0x0033, 100, 100, 10, "10", "-", "Pre-fail", "Always" },
        { 0x0033, 9, 9, 10, "10", "FAILING_NOW", "Pre-fail", "Always" },
        { 0x0033, 10, 10, 10, "10", "FAILING_NOW", "Pre-fail", "Always" },
        { 0x0032, 100, 5, 10, "10", "In_the_past", "Old_age", "Always" },
        { 0x0030, 1, 1, 0, "0", "-", "Old_age", "Offline" },
        { 0x0030, 1, 1, -1, "-", "-", "Old_age", "Offline" },
    };
    for (const auto& c : cases) {
        Ata::Block data {}, thresholds {};
        Put(data, 0, { 5, c.flags, c.value, c.worst, { 3, 0, 0, 0, 0, 0 } });
        if (c.threshold >= 0) {
            PutThreshold(thresholds, 7, 5, 99); // an earlier match that the later one replaces
            PutThreshold(thresholds, 12, 5, static_cast<std::uint8_t>(c.threshold));
        }
        std::vector<std::uint8_t> unknown;
        const auto attributes = Ata::Smart::Attributes(data, thresholds, unknown);
        ASSERT_EQ(attributes.size(), 1u);
        const SmartAttribute& a = attributes[0];
        EXPECT_EQ(a.ID, "5");
        EXPECT_EQ(a.Name, "Reallocated_Sector_Ct");
        EXPECT_EQ(a.Value, std::to_string(c.value));
        EXPECT_EQ(a.Worst, std::to_string(c.worst));
        EXPECT_EQ(a.Threshold, c.thresholdText);
        EXPECT_EQ(a.WhenFailed, c.whenFailed) << int(c.value) << " " << int(c.worst) << " " << c.threshold;
        EXPECT_EQ(a.Type, c.type);
        EXPECT_EQ(a.Updated, c.updated);
        EXPECT_EQ(a.RawValue, "3");
    }
}

TEST(AtaSmartTest, EmptyAndUnknownEntriesAreLeftOut)
{
    Ata::Block data {}, thresholds {};
    Put(data, 0, { 9, 0x0032, 99, 99, { 0x34, 0x12, 0, 0, 0, 0 } });
    Put(data, 2, { 170, 0x0032, 100, 100, {} });
    Put(data, 29, { 194, 0x0022, 65, 40, { 0x23, 0, 0x14, 0, 0x2D, 0 } });
    std::vector<std::uint8_t> unknown;
    const auto attributes = Ata::Smart::Attributes(data, thresholds, unknown);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].RawValue, "4660");
    EXPECT_EQ(attributes[1].ID, "194");
    EXPECT_EQ(attributes[1].RawValue, "35 (Min/Max 20/45)");
    EXPECT_EQ(unknown, std::vector<std::uint8_t> { 170 });
}

TEST(AtaSmartTest, SignatureAndErrorCount)
{
    EXPECT_TRUE(Ata::Smart::ThresholdExceeded(0x2CF400));
    EXPECT_TRUE(Ata::Smart::ThresholdExceeded(0x2C4F00));
    EXPECT_TRUE(Ata::Smart::ThresholdExceeded(0xC2F400));
    EXPECT_FALSE(Ata::Smart::ThresholdExceeded(0xC24F00));
    EXPECT_TRUE(Ata::Smart::ReportsFailing(0x2CF400));
    EXPECT_FALSE(Ata::Smart::ReportsFailing(0x2C4F00));

    Ata::Block log {};
    log[452] = 0x34;
    log[453] = 0x02;
    EXPECT_EQ(Ata::Smart::ErrorLogCount(log), 0x0234);
}

TEST(AtaSmartTest, WarningsTakeTheLargerOfPreAndPost)
{
    const struct {
        Smart pre, post;
        const char* text;
    } cases[] = {
        { WithAttribute("5", "Reallocated_Sector_Ct", "10"), WithAttribute("5", "Reallocated_Sector_Ct", "11"),
          "11 remapped sectors have been detected" },
        { WithAttribute("5", "Reallocated_Sector_Ct", "10"), Smart {}, "" },
        { WithAttribute("197", "Current_Pending_Sector", "40"), Smart {}, "" },
        { Smart {}, WithAttribute("197", "Current_Pending_Sector", "41"), "41 pending sectors have been detected." },
        { WithAttribute("187", "Reported_Uncorrect", "1"), Smart {}, "1 uncorrectable errors have been detected" },
        { WithAttribute("187", "Reported_Uncorrect", "junk"), Smart {}, "" },
        { WithAttribute("198", "Offline_Uncorrectable", "3"), WithAttribute("198", "Offline_Uncorrectable", "4"),
          "4 uncorrectable sectors have been detected." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ata::Smart::Warnings(c.pre, c.post).toStdString(), c.text);

    Smart all;
    all.SmartAttributes = { { "5", "Reallocated_Sector_Ct", "20" },
                            { "187", "Reported_Uncorrect", "2" },
                            { "197", "Current_Pending_Sector", "50" },
                            { "198", "Offline_Uncorrectable", "6" } };
    EXPECT_EQ(Ata::Smart::Warnings(all, Smart {}).toStdString(),
              "20 remapped sectors have been detected\n2 uncorrectable errors have been detected\n"
              "50 pending sectors have been detected.\n6 uncorrectable sectors have been detected.");
}

TEST(AtaSmartTest, LeadingNumber)
{
    EXPECT_DOUBLE_EQ(Ata::Smart::LeadingNumber("38"), 38.0);
    EXPECT_DOUBLE_EQ(Ata::Smart::LeadingNumber("35 (Min/Max 20/45)"), 35.0);
    EXPECT_DOUBLE_EQ(Ata::Smart::LeadingNumber("hot"), 0.0);
    EXPECT_DOUBLE_EQ(Ata::Smart::LeadingNumber(""), 0.0);
}
