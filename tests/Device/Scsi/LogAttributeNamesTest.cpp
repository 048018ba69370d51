/*
 * Checks the table that gives SCSI log parameters their names, and the separate lookup from a name
 * to its numeric attribute identifier. A name found by page and parameter is the key for the
 * second lookup, so the spelling must agree in both. Things that are not listed give an empty name
 * or the identifier 0, not an error.
 */
#include "Device/Scsi/LogAttributeNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A few known rows: one per page, its first, last or only parameter, with the
// identifier the name carries.
TEST(LogAttributeNamesTest, KnownRowsHaveTheirNameAndIdentifier)
{
    struct Row {
        std::uint8_t page;
        std::uint16_t parameter;
        const char* name;
        std::uint32_t id;
    };
    const Row rows[] = {
        { 0x02, 0x0000, "Write_Errors_Corrected_Without_Substantial_Delay", 6502 },
        { 0x03, 0x0006, "Total_Uncorrected_Read_Errors", 6519 },
        { 0x05, 0x0003, "Total_Verify_Errors_Corrected", 6512 },
        { 0x08, 0x0003, "Reallocated_Sector_Ct", 5 },
        { 0x0D, 0x0001, "Drive_Trip_Temperature", 6523 },
        { 0x0E, 0x0001, "Manufactured_Date", 6500 },
        { 0x11, 0x0001, "Percentage Used", 7004 },
        { 0x15, 0x0000, "Accumulated_Power_On_Minutes", 6543 },
    };
    const auto table = Scsi::GetLogPageAttributeNames();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both lookups are tied to the same row, so a name changed in just one of them fails here.
        EXPECT_EQ(Scsi::FindLogParameterName(table, row.page, row.parameter), row.name);
        EXPECT_EQ(Scsi::GetSmartAttributeId(row.name), row.id);
    }
}

TEST(LogAttributeNamesTest, TableHasThePagesInOrderWithSubpageZero)
{
    const auto table = Scsi::GetLogPageAttributeNames();
    const struct {
        std::uint8_t page;
        std::size_t parameters;
    } pages[]
        = { { 0x02, 7 }, { 0x03, 7 }, { 0x05, 7 }, { 0x08, 1 }, { 0x0D, 2 }, { 0x0E, 5 }, { 0x11, 1 }, { 0x15, 1 } };
    // The loop indexes the expected pages by the table's size, so a difference in size has to stop
    // the test first.
    ASSERT_EQ(table.size(), std::size(pages));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].pageCode, pages[i].page);
        EXPECT_EQ(table[i].subpageCode, 0);
        // The cast makes a failure print the page as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(table[i].parameters.size(), pages[i].parameters) << int(pages[i].page);
    }
}

TEST(LogAttributeNamesTest, NamesOutsideThePageTable)
{
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    // A name has to match exactly: a changed case, an underscore for a space or one trailing space
    // already gives 0. The first row has an identifier although no page in the table needs to list
    // it.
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
    // Pages 0x02 and 0x0E are in the table but lack these parameters; pages 0x2F and 0x10 are not
    // in it at all. Both situations give the same empty name.
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x02, 0x0007), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x0E, 0x0002), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x2F, 0x0000), "");
    EXPECT_EQ(Scsi::FindLogParameterName(table, 0x10, 0x0001), "");
}

TEST(LogAttributeNamesTest, FirstEntryOfAPageCodeWins)
{
    // The lookup takes no subpage, so two entries with the same page code compete and their order
    // decides.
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
    // Emptying the first page of one copy must not reach the next caller; with a shared table the
    // size below would be 0, not 7.
    first.front().parameters.clear();
    EXPECT_EQ(Scsi::GetLogPageAttributeNames().front().parameters.size(), 7u);
}

} // namespace
