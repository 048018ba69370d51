/*
 * Covers how ActionDetails classifies its action type and state, and which of its fields reach the
 * message text and in what form. The predicates are checked by number over a table, and the
 * message text is compared as JSON for a default and a filled record.
 */
#include "datastructs/ActionDetails.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

TEST(ActionDetailsTest, ActionTypePredicates)
{
    struct Case {
        std::uint32_t type;
        bool overwrite;
        bool verify;
        bool progress;
        bool indeterminate;
    };
    // In these rows an overwrite or verify type is also a progress type, while type 9 is progress
    // without being either. Progress and indeterminate exclude each other. Types 0, 7, 19 and 20
    // belong to no group, so an unlisted number must answer false to all four.
    const Case cases[] = {
        { 0, false, false, false, false }, { 1, true, false, true, false },    { 2, true, false, true, false },
        { 3, false, true, true, false },   { 4, false, true, true, false },    { 5, true, false, true, false },
        { 6, false, false, false, true },  { 7, false, false, false, false },  { 8, false, false, false, true },
        { 9, false, false, true, false },  { 10, false, false, false, true },  { 11, true, false, true, false },
        { 12, false, false, false, true }, { 13, false, false, false, true },  { 14, true, false, true, false },
        { 15, false, true, true, false },  { 16, false, false, false, true },  { 17, false, false, false, true },
        { 18, false, false, false, true }, { 19, false, false, false, false }, { 20, false, false, false, false },
    };
    for (const auto& c : cases) {
        ActionDetails details;
        details.ActionType = c.type;
        EXPECT_EQ(details.IsOverwriteAction(), c.overwrite) << c.type;
        EXPECT_EQ(details.IsVerifyAction(), c.verify) << c.type;
        EXPECT_EQ(details.IsProgressAction(), c.progress) << c.type;
        EXPECT_EQ(details.IsIndeterminateAction(), c.indeterminate) << c.type;
    }
}

TEST(ActionDetailsTest, SkippedOrSucceeded)
{
    struct Case {
        ActionState state;
        bool expected;
    };
    // Canceled and Failure are finished states too, but they do not count, so this predicate
    // cannot serve as a test for "done".
    const Case cases[] = {
        { ActionState::Unknown, false }, { ActionState::Pending, false },  { ActionState::InProgress, false },
        { ActionState::Skipped, true },  { ActionState::Canceled, false }, { ActionState::Success, true },
        { ActionState::Failure, false },
    };
    for (const auto& c : cases) {
        ActionDetails details;
        details.ActionState = c.state;
        EXPECT_EQ(details.IsSkippedOrSucceeded(), c.expected) << ToInt(c.state);
    }
}

TEST(ActionDetailsTest, DefaultMessageForm)
{
    // A fresh record carries Error 1, which is ErrorCode::Unknown and not Success (0), so an
    // untouched record does not read as a success.
    const auto text = Json::ToMessageText(ActionDetails());
    EXPECT_TRUE(JsonCompare::IsCompact(text));
    EXPECT_TRUE(
        JsonCompare::SameJson(text,
                              R"({"ActionType":0,"ActionState":0,"State":0,"Error":1,"FailureReason":"",)"
                              R"("ReadErrors":0,"WriteErrors":0,"DirtySectors":0,"StartTime":"0","EndTime":"0",)"
                              R"("Speed":0.0,"SectorsProcessed":0,"TargetSectorsToProcess":0,"Pattern":""})"));
}

TEST(ActionDetailsTest, FilledMessageFormWritesTimesAsWholeSeconds)
{
    ActionDetails details;
    details.ActionType = 1;
    details.ActionState = ActionState::Failure;
    details.State = 2;
    details.Error = ErrorCode::DeviceError;
    details.FailureReason = "write failed";
    details.ReadErrors = 3;
    details.WriteErrors = 4;
    details.DirtySectors = 5;
    // DeviceSectors, Exceptions and Temperature are filled but absent from the expected text,
    // which shows that the message leaves them out.
    details.DeviceSectors = 1000;
    details.Speed = 123.5;
    details.SectorsProcessed = 600;
    details.TargetSectorsToProcess = 1000;
    details.Exceptions.push_back(OperationException(513));
    details.Temperature.CurrentKelvin = 310.0;
    details.Pattern = "0x00";
    // Times count 10,000,000 units to the second and are written as strings.
    // 17,000,000,009,999,999 is 1,700,000,000.9999999 seconds and becomes "1700000000", so the
    // fraction is cut and not rounded.
    details.StartTime = 17'000'000'009'999'999;
    // This is -1.5 seconds. The expected "-1" shows the cut goes toward zero; rounding down would
    // give "-2".
    details.EndTime = -15'000'000;
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToMessageText(details),
        R"({"ActionType":1,"ActionState":6,"State":2,"Error":9,"FailureReason":"write failed",)"
        R"("ReadErrors":3,"WriteErrors":4,"DirtySectors":5,"StartTime":"1700000000","EndTime":"-1",)"
        R"("Speed":123.5,"SectorsProcessed":600,"TargetSectorsToProcess":1000,"Pattern":"0x00"})"));
}
