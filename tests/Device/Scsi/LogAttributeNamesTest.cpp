#include "Device/Scsi/LogAttributeNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Row {
    std::uint8_t page;
    std::uint16_t parameter;
    const char* name;
    std::uint32_t id;
};

// Every row of the page table with the identifier its name carries.
const Row kRows[] = {
    { 0x02, 0x0000, "Write_Errors_Corrected_Without_Substantial_Delay", 6502 },
    { 0x02, 0x0001, "Write_Errors_Corrected_With_Possible_Delays", 6505 },
    { 0x02, 0x0002, "Total_Write_Errors_Corrected_With_Rewrites_or_Rereads", 6508 },
    { 0x02, 0x0003, "Total_Write_Errors_Corrected", 6511 },
    { 0x02, 0x0004, "Total_Times_Correction_Algorithm_Processed_During_Write", 6514 },
    { 0x02, 0x0005, "Total_Bytes_Processed_During_Write", 6517 },
    { 0x02, 0x0006, "Total_Uncorrected_Write_Errors", 6520 },
    { 0x03, 0x0000, "Read_Errors_Corrected_Without_Substantial_Delay", 6501 },
    { 0x03, 0x0001, "Read_Errors_Corrected_With_Possible_Delays", 6504 },
    { 0x03, 0x0002, "Total_Read_Errors_Corrected_With_Rewrites_or_Rereads", 6507 },
    { 0x03, 0x0003, "Total_Read_Errors_Corrected", 6510 },
    { 0x03, 0x0004, "Total_Times_Correction_Algorithm_Processed_During_Read", 6513 },
    { 0x03, 0x0005, "Total_Bytes_Processed_During_Read", 6516 },
    { 0x03, 0x0006, "Total_Uncorrected_Read_Errors", 6519 },
    { 0x05, 0x0000, "Verify_Errors_Corrected_Without_Substantial_Delay", 6503 },
    { 0x05, 0x0001, "Verify_Errors_Corrected_With_Possible_Delays", 6506 },
    { 0x05, 0x0002, "Total_Verify_Errors_Corrected_With_Rewrites_or_Rereads", 6509 },
    { 0x05, 0x0003, "Total_Verify_Errors_Corrected", 6512 },
    { 0x05, 0x0004, "Total_Times_Correction_Algorithm_Processed_During_Verify", 6515 },
    { 0x05, 0x0005, "Total_Bytes_Processed_During_Verify", 6518 },
    { 0x05, 0x0006, "Total_Uncorrected_Verify_Errors", 6521 },
    { 0x08, 0x0003, "Reallocated_Sector_Ct", 5 },
    { 0x0D, 0x0000, "Current_Drive_Temperature", 6522 },
    { 0x0D, 0x0001, "Drive_Trip_Temperature", 6523 },
    { 0x0E, 0x0001, "Manufactured_Date", 6500 },
    { 0x0E, 0x0003, "Specified_Cycle_Count_Over_Device_Lifetime", 6544 },
    { 0x0E, 0x0004, "Accumulated_Start_Stop_Cycles", 6545 },
    { 0x0E, 0x0005, "Specified_Load_Unload_Count_Over_Device_Lifetime", 6546 },
    { 0x0E, 0x0006, "Accumulated_Load_Unload_Cycles", 6547 },
    { 0x11, 0x0001, "Percentage Used", 7004 },
    { 0x15, 0x0000, "Accumulated_Power_On_Minutes", 6543 },
};

TEST(LogAttributeNamesTest, EveryPageRowHasItsNameAndIdentifier)
{
    const auto table = Scsi::GetLogPageAttributeNames();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Scsi::FindLogParameterName(table, row.page, row.parameter), row.name);
        EXPECT_EQ(Scsi::GetSmartAttributeId(row.name), row.id);
    }
}

TEST(LogAttributeNamesTest, TableHasThePagesInOrderWithSubpageZero)
{
    const auto table = Scsi::GetLogPageAttributeNames();
    const std::uint8_t pages[] = { 0x02, 0x03, 0x05, 0x08, 0x0D, 0x0E, 0x11, 0x15 };
    ASSERT_EQ(table.size(), std::size(pages));
    std::size_t rows = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].pageCode, pages[i]);
        EXPECT_EQ(table[i].subpageCode, 0);
        rows += table[i].parameters.size();
    }
    EXPECT_EQ(rows, std::size(kRows));
}

TEST(LogAttributeNamesTest, NamesOutsideThePageTable)
{
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    const Case cases[] = {
        { "Last_Spindown_Power_Cycle_Count", 6548 },
        { "Percentage_Used", 0 }, // the name has a space, not an underscore
        { "percentage used", 0 },
        { "Reallocated_Sector_Ct ", 0 },
        { "", 0 },
        { "Temperature_Celsius", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scsi::GetSmartAttributeId(c.name), c.id) << '"' << c.name << '"';
}

TEST(LogAttributeNamesTest, UnlistedParametersAndPagesHaveNoName)
{
    const auto table = Scsi::GetLogPageAttributeNames();
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x02, 0x0007), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x0E, 0x0002), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x2F, 0x0000), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x10, 0x0001), "");
}

TEST(LogAttributeNamesTest, FirstEntryOfAPageCodeWins)
{
    std::vector<Scsi::LogPageNames> table = {
        { 0x30, 0x00, { { 0x0001, "First" } } },
        { 0x30, 0x01, { { 0x0001, "Second" }, { 0x0002, "Other" } } },
    };
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x30, 0x0001), "First");
    // The lookup stays in the first entry: a parameter only the second lists has no name.
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x30, 0x0002), "");
}

TEST(LogAttributeNamesTest, EachCallGivesAFreshCopy)
{
    auto first = Scsi::GetLogPageAttributeNames();
    first.front().parameters.clear();
    EXPECT_EQ(Scsi::GetLogPageAttributeNames().front().parameters.size(), 7u);
}

} // namespace
