#include "datastructs/OperationException.h"
#include "datastructs/StatusCodes.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

TEST(OperationExceptionTest, ConstructorsSetTypeMessageAndSectors)
{
    struct Case {
        OperationException entry;
        std::int32_t type;
        std::int32_t id;
        std::string message;
        std::string information;
        std::uint64_t sectors;
    };
    const Case cases[] = {
        { OperationException(101), 0, 101, "Drive is locked with a password.", "", 0 },
        { OperationException::WithType1(304, "info"), 1, 304, "HPA area could not be removed.", "info", 0 },
        { OperationException::WithType2(513, "x"), 2, 513, "SECURE ERASE command failed.", "x", 0 },
        { OperationException::WithSectorCount(528, 4), 3, 528, "4 sector(s) failed to overwrite.", "", 4 },
        { OperationException::WithSectorCount(605, 0), 3, 605, "0 sector(s) failed the verification.", "", 0 },
        { OperationException::WithSectorCount(528, 18446744073709551615ull), 3, 528,
          "18446744073709551615 sector(s) failed to overwrite.", "", 18446744073709551615ull },
        { OperationException(9999), 0, 9999, "", "", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry.Type, c.type) << c.id;
        EXPECT_EQ(c.entry.Id, c.id);
        EXPECT_EQ(c.entry.Message, c.message);
        EXPECT_EQ(c.entry.Information, c.information);
        EXPECT_EQ(c.entry.Sectors, c.sectors);
    }
    // The text table keeps its placeholder; only the constructor fills it.
    EXPECT_EQ(StatusCodeToText(528), "%1 sector(s) failed to overwrite.");
}

TEST(OperationExceptionTest, EqualityComparesAllFiveFields)
{
    const auto base = OperationException::WithType1(300, "a");
    auto otherInformation = base;
    otherInformation.Information = std::string(1, 'b');
    auto otherType = base;
    otherType.Type = 2;
    auto otherId = base;
    otherId.Id = 301;
    auto otherMessage = base;
    otherMessage.Message = std::string(1, 'm');
    auto otherSectors = base;
    otherSectors.Sectors = 1;

    EXPECT_TRUE(base == OperationException::WithType1(300, "a"));
    for (const auto* other : { &otherInformation, &otherType, &otherId, &otherMessage, &otherSectors }) {
        EXPECT_FALSE(base == *other);
    }
}

TEST(OperationExceptionTest, ReportFormHasIdAndMessageMessageFormAllFive)
{
    const auto entry = OperationException::WithSectorCount(528, 4);
    EXPECT_TRUE(
        JsonCompare::SameJson(Json::ToReportText(entry), R"({"Id":528,"Message":"4 sector(s) failed to overwrite."})"));
    const auto message = Json::ToMessageText(entry);
    EXPECT_TRUE(JsonCompare::IsCompact(message));
    EXPECT_TRUE(JsonCompare::SameJson(
        message, R"({"Type":3,"Id":528,"Message":"4 sector(s) failed to overwrite.","Information":"","Sectors":4})"));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(OperationException()), R"({"Id":0,"Message":""})"));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(OperationException()),
                                      R"({"Type":0,"Id":0,"Message":"","Information":"","Sectors":0})"));
}
