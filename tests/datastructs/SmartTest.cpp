#include "datastructs/Smart.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

Smart WithAttribute(const std::string& name, const std::string& raw)
{
    Smart smart;
    smart.SmartAttributes.emplace_back("1", "Raw_Read_Error_Rate", "0");
    smart.SmartAttributes.emplace_back("5", name, raw);
    return smart;
}

} // namespace

TEST(SmartTest, HasData)
{
    Smart empty;
    EXPECT_FALSE(empty.HasData());
    Smart health;
    health.OverallHealth = "PASSED";
    EXPECT_TRUE(health.HasData());
    EXPECT_TRUE(WithAttribute("x", "1").HasData());
    Smart logsOnly;
    logsOnly.SelfTestLogs.emplace_back();
    EXPECT_FALSE(logsOnly.HasData());
}

TEST(SmartTest, AttributeValue)
{
    struct Case {
        std::string raw;
        std::string value;
    };
    const Case cases[] = {
        { "12", "12" }, { " \t12,", "12" }, { ",, \t", "" }, { "1, 2", "1, 2" }, { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithAttribute("Reallocated_Sector_Ct", c.raw).GetAttributeValue("Reallocated_Sector_Ct"), c.value)
            << c.raw;
    }
    EXPECT_EQ(WithAttribute("Reallocated_Sector_Ct", "3").GetAttributeValue("reallocated_sector_ct"), "");
    EXPECT_EQ(Smart().GetAttributeValue("Reallocated_Sector_Ct"), "");

    Smart twice = WithAttribute("Temp", "30");
    twice.SmartAttributes.emplace_back("6", "Temp", "40");
    EXPECT_EQ(twice.GetAttributeValue("Temp"), "30");
}

TEST(SmartTest, ReallocatedSectorCount)
{
    struct Case {
        const char* name;
        std::string raw;
        std::int32_t expected;
    };
    const Case cases[] = {
        { "Other", "12", -1 },
        { "Reallocated_Sector_Ct", "12", 12 },
        { "Reallocated_Sector_Ct", "12 (Min/Max 0/3)", 12 },
        { "Reallocated_Sector_Ct", " -4", -4 },
        { "Reallocated_Sector_Ct", "x12", -1 },
        { "Reallocated_Sector_Ct", "", -1 },
        { "Reallocated_Sector_Ct", "99999999999", -1 },
        { "Reallocated_Sector_Ct", "2147483647", 2147483647 },
        { "Reallocated_Sector_Ct", "0", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithAttribute(c.name, c.raw).GetReallocatedSectorCount(-1), c.expected) << c.raw;
    }
    EXPECT_EQ(Smart().GetReallocatedSectorCount(7), 7);
}

TEST(SmartTest, FlagBits)
{
    struct Case {
        const char* flag;
        std::uint16_t bits;
    };
    const Case cases[] = {
        { "", 0x0000 },       { "P-O-R-", 0x000B }, { "POSRCK", 0x003F }, { "+", 0xFFC0 },
        { "PO--CK", 0x0033 }, { "p", 0x0000 },      { "xyz", 0x0000 },    { "PO+", 0xFFC3 },
    };
    for (const auto& c : cases) {
        SmartAttribute a;
        a.Flag = c.flag;
        EXPECT_EQ(a.GetFlagBits(), c.bits) << c.flag;
    }
}

TEST(SmartTest, AttributeTextsInFieldOrder)
{
    SmartAttribute a("5", "Reallocated_Sector_Ct", "0");
    EXPECT_EQ(a.ToStrings(),
              (std::vector<std::string> { "5", "Reallocated_Sector_Ct", "", "", "", "", "", "", "", "0" }));
    a.Flag = "PO--CK";
    a.Value = "100";
    a.Worst = "99";
    a.Threshold = "10";
    a.Type = "Pre-fail";
    a.Updated = "Always";
    a.WhenFailed = "-";
    EXPECT_EQ(a.ToStrings(),
              (std::vector<std::string> { "5", "Reallocated_Sector_Ct", "PO--CK", "100", "99", "10", "Pre-fail",
                                          "Always", "-", "0" }));
}

TEST(SmartTest, EmptyRecordForms)
{
    const char* expected = R"({"SmartAttributes":[],"OverallHealth":"","SelfTestLogs":[]})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(Smart()), expected));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(Smart()), expected));
}

TEST(SmartTest, FilledRecordForms)
{
    Smart smart;
    SmartAttribute a("5", "Reallocated_Sector_Ct", "3");
    a.Flag = "PO--CK";
    a.Value = "100";
    a.Worst = "99";
    a.Threshold = "10";
    a.Type = "Pre-fail";
    a.Updated = "Always";
    a.WhenFailed = "-";
    smart.SmartAttributes.push_back(a);
    smart.OverallHealth = "PASSED";
    SelfTestLogEntry entry;
    entry.Type = 2;
    entry.Name = "Short offline";
    entry.Result = "Completed without error";
    entry.RemainingPercent = 0;
    entry.LifeTimeHours = 18446744073709551615ull;
    entry.AddressOfFirstFailure = 0;
    entry.NvmeValidDiagnosticInfo = "NSID";
    entry.NvmeSegmentNumber = 1;
    entry.NvmeNamespaceId = 4294967295u;
    entry.NvmeStatusCodeType = 2;
    entry.NvmeStatusCode = 3;
    smart.SelfTestLogs.push_back(entry);

    const std::string attribute
        = R"({"ID":"5","Name":"Reallocated_Sector_Ct","Flag":"PO--CK","Value":"100","Worst":"99",)"
          R"("Threshold":"10","Type":"Pre-fail","Updated":"Always","WhenFailed":"-","RawValue":"3"})";
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToReportText(smart),
        R"({"SmartAttributes":[)" + attribute + R"(],"OverallHealth":"PASSED","SelfTestLogs":[)"
            + R"({"Name":"Short offline","Result":"Completed without error","RemainingPercent":0,)"
            + R"("LifeTimeHours":18446744073709551615,"AddressOfFirstFailure":0}]})"));
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToMessageText(smart),
        R"({"SmartAttributes":[)" + attribute + R"(],"OverallHealth":"PASSED","SelfTestLogs":[)"
            + R"({"Type":2,"Name":"Short offline","Result":"Completed without error","RemainingPercent":0,)"
            + R"("LifeTimeHours":18446744073709551615,"AddressOfFirstFailure":0,"NvmeValidDiagnosticInfo":"NSID",)"
            + R"("NvmeSegmentNumber":1,"NvmeNamespaceId":4294967295,"NvmeStatusCodeType":2,"NvmeStatusCode":3}]})"));
}

TEST(SmartTest, DefaultAttributeAndLogEntryForms)
{
    const char* attribute = R"({"ID":"","Name":"","Flag":"","Value":"","Worst":"","Threshold":"","Type":"",)"
                            R"("Updated":"","WhenFailed":"","RawValue":""})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(SmartAttribute()), attribute));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(SmartAttribute()), attribute));
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToReportText(SelfTestLogEntry()),
        R"({"Name":"","Result":"","RemainingPercent":0,"LifeTimeHours":0,"AddressOfFirstFailure":0})"));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(SelfTestLogEntry()),
                                      R"({"Type":0,"Name":"","Result":"","RemainingPercent":0,"LifeTimeHours":0,)"
                                      R"("AddressOfFirstFailure":0,"NvmeValidDiagnosticInfo":"","NvmeSegmentNumber":0,)"
                                      R"("NvmeNamespaceId":0,"NvmeStatusCodeType":0,"NvmeStatusCode":0})"));
}
