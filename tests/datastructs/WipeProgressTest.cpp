/*
 * Checks which wipe states count as finished, the display name of each state and the JSON message
 * of a WipeProgress. States are plain integers, so numbers without a meaning must be handled as
 * well: they are not finished and have an empty name. The two message tests cover an untouched
 * record and one with extreme values.
 */
#include "datastructs/WipeProgress.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Common::DataStructs;

TEST(WipeProgressTest, IsFinishedOnlyForTerminalStates)
{
    // Runs from below the first state to beyond the last named one, so a new state that should end
    // an operation makes this test fail until the range 13 to 16 is adjusted.
    for (std::int32_t state = -1; state <= 60; ++state) {
        WipeProgress progress;
        progress.State = state;
        EXPECT_EQ(progress.IsFinished(), state >= 13 && state <= 16) << state;
    }
    // A new record is in state 1, named "Unknown", and so does not count as finished.
    EXPECT_FALSE(WipeProgress().IsFinished());
}

TEST(WipeProgressTest, StateNames)
{
    struct Case {
        std::int32_t state;
        const char* name;
    };
    // The numbering has gaps: 0, 7, 19, 23 and 26 give an empty name just like -1, 55 and 1000. An
    // empty name therefore differs from state 1, whose name is the word "Unknown". Rows on both
    // sides of a gap catch names that have shifted by one.
    const Case cases[] = {
        { 0, "" },
        { 1, "Unknown" },
        { 2, "Erase" },
        { 3, "Enhanced SecureErase" },
        { 7, "" },
        { 8, "FusionIO SureErase" },
        { 12, "Waiting" },
        { 13, "Done" },
        { 16, "Canceled" },
        { 17, "TRIM" },
        { 19, "" },
        { 20, "SMART Gather" },
        { 23, "" },
        { 24, "Post SMART Test" },
        { 26, "" },
        { 27, "Preflight Check" },
        { 31, "SMART Test - Selective" },
        { 33, "Depopulation Remove" },
        { 45, "Reset Master Boot Record" },
        { 46, "Initializing" },
        { 53, "Ensuring Remapped Sector Erasure" },
        { 54, "Installing Recovery Environment" },
        { 55, "" },
        { -1, "" },
        { 1000, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressStateToString(c.state), c.name) << c.state;
    }
}

TEST(WipeProgressTest, DefaultMessageForm)
{
    const auto text = Json::ToMessageText(WipeProgress());
    EXPECT_TRUE(JsonCompare::IsCompact(text));
    EXPECT_TRUE(JsonCompare::SameJson(
        text,
        R"({"StorageDeviceUUID":"","State":1,"Type":0,"StepPercent":0.0,"OverallPercent":0.0,"CurrentStep":0,)"
        R"("TotalSteps":0,"DeviceErrorCount":0,"DirtySectors":0,"SecondsRemaining":0,"SpeedMbps":0.0,)"
        R"("IndeterminateStep":false,"OperationStartTime":"","OperationErasureStandardId":"","CurrentTemperature":0.0,)"
        R"("TemperatureClass":"","CurrentExceptions":[],"EstimatedTotalWork":0,"WorkCompleted":0})"));
}

TEST(WipeProgressTest, FilledMessageForm)
{
    WipeProgress p;
    p.StorageDeviceUUID = "D";
    p.State = 2;
    p.Type = 1;
    p.StepPercent = 50.25;
    p.OverallPercent = 100.0;
    p.CurrentStep = 2;
    p.TotalSteps = 3;
    p.DeviceErrorCount = 4;
    p.DirtySectors = 5;
    // A negative remaining time is passed through as it is and not raised to 0.
    p.SecondsRemaining = -1;
    // JSON has no notation for NaN or infinity, so this speed and the infinite temperature below
    // are both expected as 0.0 and the message stays parsable.
    p.SpeedMbps = std::numeric_limits<double>::quiet_NaN();
    p.IndeterminateStep = true;
    p.OperationStartTime = "2026-01-02T03:04:05Z";
    p.OperationErasureStandardId = "12";
    p.CurrentTemperature = std::numeric_limits<double>::infinity();
    p.TemperatureClass = "warning";
    // The count 2 shows up twice in the nested object, inside the message text and as Sectors.
    p.CurrentExceptions.push_back(OperationException::WithSectorCount(528, 2));
    // The largest unsigned 64-bit value, which must come out digit for digit.
    p.EstimatedTotalWork = 18446744073709551615ull;
    p.WorkCompleted = 7;
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToMessageText(p),
        R"({"StorageDeviceUUID":"D","State":2,"Type":1,"StepPercent":50.25,"OverallPercent":100.0,"CurrentStep":2,)"
        R"("TotalSteps":3,"DeviceErrorCount":4,"DirtySectors":5,"SecondsRemaining":-1,"SpeedMbps":0.0,)"
        R"("IndeterminateStep":true,"OperationStartTime":"2026-01-02T03:04:05Z","OperationErasureStandardId":"12",)"
        R"("CurrentTemperature":0.0,"TemperatureClass":"warning","CurrentExceptions":[{"Type":3,"Id":528,)"
        R"("Message":"2 sector(s) failed to overwrite.","Information":"","Sectors":2}],)"
        R"("EstimatedTotalWork":18446744073709551615,"WorkCompleted":7})"));
}
