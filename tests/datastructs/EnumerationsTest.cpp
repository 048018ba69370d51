/*
 * Pins the numbers behind the enumerations and the texts given for them. The text functions take
 * plain integers, so the tables also feed them numbers without a name, which must give an empty
 * text.
 */
#include "datastructs/Enumerations.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

TEST(EnumerationsTest, SelfTestTypeNames)
{
    struct Case {
        std::int32_t type;
        const char* name;
    };
    // The rows 7, -1 and 100 lie just past, below and far beyond the named range 0 to 6.
    const Case cases[] = {
        { 0, "Undefined" }, { 1, "Offline" }, { 2, "Short" }, { 3, "Extended" }, { 4, "Conveyance" },
        { 5, "Selective" }, { 6, "Abort" },   { 7, "" },      { -1, "" },        { 100, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelfTestTypeToString(c.type), c.name) << c.type;
    }
    EXPECT_EQ(SelfTestTypeToString(ToInt(SelfTestType::Conveyance)), "Conveyance");
}

TEST(EnumerationsTest, CommandSetAndResultTexts)
{
    struct Case {
        std::int32_t value;
        const char* commandSet;
        const char* result;
    };
    // Each number goes through both functions, so one row holds two unrelated texts. The command
    // sets have a gap between 5 and 99, and 98 checks its upper edge. Number 0 has a command set
    // text but no result text.
    const Case cases[] = {
        { 0, "Undetermined", "" },
        { 1, "ATA", "Undefined" },
        { 2, "SCSI", "Success" },
        { 3, "NVMe", "Canceled" },
        { 4, "MMC", "Canceled On Error" },
        { 5, "FusionIo", "Failed" },
        { 6, "", "Program Error" },
        { 7, "", "Not Supported" },
        { 8, "", "" },
        { 98, "", "" },
        { 99, "Other", "" },
        { 100, "All", "" },
        { -1, "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandSetToString(c.value), c.commandSet) << c.value;
        EXPECT_EQ(ActionStateToString(c.value), c.result) << c.value;
    }
}

TEST(EnumerationsTest, CodesMatchTheirNumbers)
{
    // A new enumerator placed in the middle would shift the later values. These checks catch that.
    EXPECT_EQ(ToInt(Transport::Usb), 6);
    EXPECT_EQ(ToInt(Transport::Raid), 9);
    EXPECT_EQ(ToInt(Transport::Ufs), 10);
    EXPECT_EQ(ToInt(CommandSet::Other), 99);
    EXPECT_EQ(ToInt(CommandSet::All), 100);
    EXPECT_EQ(ToInt(MediaType::Unknown), -1);
    EXPECT_EQ(ToInt(MediaType::Nvme), 3);
    EXPECT_EQ(ToInt(ClassificationLevel::Purge), 3);
    EXPECT_EQ(ToInt(ActionState::Failure), 6);
    EXPECT_EQ(ToInt(OperationType::Capture), 7);
    EXPECT_EQ(ToInt(OperationResult::Undefined), 1);
    EXPECT_EQ(ToInt(OperationResult::NotSupported), 7);
    // ToInt yields an unsigned value for ActionType, hence the u suffix, which keeps the
    // comparison between equal signedness.
    EXPECT_EQ(ToInt(ActionType::SmartGather), 8u);
    EXPECT_EQ(ToInt(ActionType::DepopulationRestore), 19u);
}

TEST(EnumerationsTest, LevelAndTcgTexts)
{
    // Level 0 gives an empty text, while "Unknown" belongs to level 1, so the two are not
    // interchangeable.
    const std::pair<int, const char*> levels[]
        = { { 0, "" }, { 1, "Unknown" }, { 2, "Clear" }, { 3, "Purge" }, { 4, "" } };
    for (const auto& [level, text] : levels)
        EXPECT_EQ(ClassificationLevelToString(level), text) << level;
    // The table samples the range and has no rows for 2 and 6. The rows -1 and 9 check both outer
    // edges.
    const std::pair<int, const char*> versions[] = {
        { -1, "" },          { 0, "Undetermined" }, { 1, "Opal V1.0" }, { 3, "Opal V2.02" }, { 4, "Opalite" },
        { 5, "Enterprise" }, { 7, "Pyrite V2.0" },  { 8, "Ruby" },      { 9, "" },
    };
    for (const auto& [version, text] : versions)
        EXPECT_EQ(TcgVersionToString(version), text) << version;
}
