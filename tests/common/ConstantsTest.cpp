#include "common/Constants.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <regex>

TEST(Constants, WorkflowWordsAreFoundIgnoringCaseInTheirListedForm)
{
    struct Case {
        std::span<const std::string_view> list;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        { Workflows::Utils::FunctionNames, "startsWith", "startsWith" },
        { Workflows::Utils::FunctionNames, "STARTSWITH", "startsWith" },
        { Workflows::Utils::FunctionNames, "startswith", "startsWith" },
        { Workflows::Utils::FunctionNames, "JsonValue", "jsonValue" },
        { Workflows::Utils::FunctionNames, "at", "at" },
        { Workflows::Utils::FunctionNames, "start", "" },
        { Workflows::Utils::FunctionNames, "startsWithX", "" },
        { Workflows::Utils::FunctionNames, "", "" },
        { Workflows::Utils::FunctionNames, "AND", "" },
        { Workflows::Utils::OperatorWords, "and", "AND" },
        { Workflows::Utils::OperatorWords, "Or", "OR" },
        { Workflows::Utils::OperatorWords, "xor", "" },
        { Workflows::Utils::OperatorWords, "min", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Workflows::Utils::FindListedName(c.list, c.word), c.expected) << c.word;

    EXPECT_EQ(Workflows::Utils::FunctionNames.front(), "lessThan");
    EXPECT_EQ(Workflows::Utils::FunctionNames[16], "json");
}

TEST(Constants, WorkflowTagPatterns)
{
    EXPECT_EQ(Workflows::Utils::TagPattern.size(), 21u);
    EXPECT_EQ(Workflows::Utils::SecureVariablePattern.size(), 46u);

    std::smatch match;
    const std::string tag = "set < VARIABLE  my value  > now";
    ASSERT_TRUE(std::regex_search(tag, match, std::regex(std::string(Workflows::Utils::TagPattern))));
    EXPECT_EQ(match[1], "VARIABLE");
    EXPECT_EQ(match[2], "my value");

    const std::string secure = "password is\n<SECUREVARIABLE wifi-key> here";
    ASSERT_TRUE(std::regex_match(secure, match, std::regex(std::string(Workflows::Utils::SecureVariablePattern))));
    EXPECT_EQ(match[1], "<SECUREVARIABLE wifi-key>");
    EXPECT_EQ(match[2], "wifi-key");
    EXPECT_FALSE(std::regex_match(std::string("<VARIABLE x>"),
                                  std::regex(std::string(Workflows::Utils::SecureVariablePattern))));

    EXPECT_EQ(Workflows::WorkflowFileExtension, QStringLiteral(".m3tson"));
}

TEST(Constants, MdmStatusNames)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "UNKNOWN" }, { 1, "ENROLLED" }, { 2, "NOT_ENROLLED" }, { 3, "NOT_PROCESSED" }, { 4, "NOT_AVAILABLE" },
        { 5, "" },        { -1, "" },
    };
    for (const auto& [status, name] : cases)
        EXPECT_EQ(Workflows::GetMdmStatusName(status), name) << status;
}

TEST(Constants, BatteryChemistryNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "PbAc", "Lead Acid" },
        { "LION", "Lithium-ion" },
        { "lion", "Lithium-ion" },
        { "li-i", "Lithium-ion" },
        { "LiP", "Lithium-ion" },
        { "NICD", "Nickel Cadmium" },
        { "NiMH", "Nickel Metal Hydride" },
        { "nizn", "Nickel Zinc" },
        { "RAM", "Rechargeable Alkaline-Manganese" },
        { "vbox", "Virtual" },
        { "XYZ", "XYZ" },
        { "LIO", "LIO" },
        { "", "" },
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(Common::Hardware::GetBatteryChemistryName(code), name) << code;
    EXPECT_EQ(Common::Hardware::FindBatteryChemistry("XYZ"), nullptr);
    EXPECT_EQ(Common::Hardware::FindBatteryChemistry("lion"), &Common::Hardware::BatteryChemistryCodes[1]);
}

TEST(Constants, BiosCharacteristicNames)
{
    struct Case {
        std::vector<int> values;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { { 7, 8, 32 }, { "PCI", "ACPI" } },
        { { 33, 9, 10, 15, 19 }, { "Legacy USB", "PNP", "APM", "CD Boot", "EDD" } },
        { { 0, 1, 2, 34 }, {} },
        { {}, {} },
        { { 7, 7 }, { "PCI", "PCI" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Common::Hardware::GetBiosCharacteristicNames(c.values), c.names);
    EXPECT_EQ(Common::Hardware::GetBiosCharacteristicName(8), "");
}

TEST(Constants, RaidFamiliesAndTheirTools)
{
    struct Case {
        const char* family;
        std::vector<std::string> tools;
    };
    const Case cases[] = {
        { "Adaptec SAS Raid", { "arcconf" } },
        { "HP Smart Array", { "ssacli", "hpssacli", "hpacucli" } },
        { "LSI SAS", { "sas2ircu", "sas3ircu" } },
        { "Marvell Raid", { "mvsetup" } },
        { "MegaRAID SAS", { "storcli64", "perccli64", "storcli", "perccli" } },
    };
    for (const Case& c : cases) {
        const Raid::RaidFamily* family = Raid::FindRaidFamily(c.family);
        ASSERT_NE(family, nullptr) << c.family;
        std::vector<std::string> tools;
        for (std::size_t i = 0; i < family->toolNames.size(); ++i)
            tools.push_back(Raid::GetRaidToolName(*family, i));
        EXPECT_EQ(tools, c.tools) << c.family;
        EXPECT_EQ(Raid::GetRaidToolName(*family, family->toolNames.size()), "");
    }
    EXPECT_EQ(Raid::FindRaidFamily("megaraid sas"), nullptr);
    EXPECT_EQ(Raid::MegaraidToolNames.data(), Raid::FindRaidFamily("MegaRAID SAS")->toolNames.data());
}

TEST(Constants, InterfaceTextsAndStyles)
{
    EXPECT_EQ(Common::UiTexts::CheckBoxStyleBlue,
              "QCheckBox { color: #4C4C4C; }\n"
              "QCheckBox:focus { border: none; }\n"
              "QCheckBox::indicator { width: 8px; height: 6px; border: none; background: transparent; }\n"
              "QCheckBox::indicator:unchecked { image: none; }\n"
              "QCheckBox::indicator:checked { image: url(:/Images/checkmark-blue.svg); }\n");
    EXPECT_TRUE(Common::UiTexts::CheckBoxStyleWhite.contains("color: #FFFFFF;"));
    EXPECT_TRUE(Common::UiTexts::CheckBoxStyleWhite.contains("checkmark-white.svg"));

    EXPECT_EQ(Common::UiTexts::CardFiveValues.arg("a", "b", "c", "d", "e"),
              QString::fromUtf8("a  \u2022  b\nc  \u2022  d  \u2022  e"));
    // Without an installed translation the source text shows.
    EXPECT_EQ(Common::UiTexts::Translate(Common::UiTexts::ReportRowNumbered), "Report #%1 (%2) - %3");
    EXPECT_EQ(Common::UiTexts::PortalCredentialFields, 0x4606);
    EXPECT_EQ(Common::UiTexts::ShareCredentialFields, 0xDF);
    EXPECT_EQ(Reporting::VisualReportDateFormat.size(), 28u);
}
