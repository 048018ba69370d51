#include "eraser/Controller/ExitPlan.h"

#include <gtest/gtest.h>

namespace {

using FrontEnd = ExitPlan::FrontEnd;

TEST(ExitPlanTest, TheUserExitCancelsWhatRunsAndChoosesEachFrontEndsCode)
{
    struct Case {
        FrontEnd frontEnd;
        int pendingOperations;
        bool anyFailed;
        bool cancel;
        int code;
    };
    const Case cases[] = {
        { FrontEnd::TextMode, 0, false, false, ExitPlan::kDone },
        { FrontEnd::TextMode, 0, true, false, ExitPlan::kFailed },
        // Cancelling outranks a failure: the run did not end by itself.
        { FrontEnd::TextMode, 2, true, true, ExitPlan::kCancelled },
        { FrontEnd::TextMode, 1, false, true, ExitPlan::kCancelled },
        // The graphical front end's exit is its hidden one: always a cancel, always its code.
        { FrontEnd::Graphical, 0, false, true, ExitPlan::kCancelled },
        { FrontEnd::Graphical, 0, true, true, ExitPlan::kCancelled },
        { FrontEnd::Graphical, 3, false, true, ExitPlan::kCancelled },
    };
    for (const Case& entry : cases) {
        const ExitPlan plan = ExitPlan::ForUserExit(entry.frontEnd, 5, entry.pendingOperations, entry.anyFailed);
        const auto name = entry.frontEnd == FrontEnd::TextMode ? "text mode" : "graphical";
        EXPECT_EQ(plan.cancelOperations, entry.cancel) << name << " with " << entry.pendingOperations << " pending";
        EXPECT_EQ(plan.code, entry.code) << name << " with " << entry.pendingOperations << " pending";
        EXPECT_EQ(plan.pendingReports, 5);
        EXPECT_EQ(plan.pendingOperations, entry.pendingOperations);
    }
}

TEST(ExitPlanTest, AnEndedExitSaysCancelledOnlyWhenItCancelledRunningOperations)
{
    // What ended before the exit was confirmed (also an operation the operator cancelled
    // then) counts as what it did: not succeeded is 1, as a completed run would end.
    EXPECT_EQ(ExitPlan::ForEndedExit(0, false), ExitPlan::kDone);
    EXPECT_EQ(ExitPlan::ForEndedExit(0, true), ExitPlan::kFailed);
    EXPECT_EQ(ExitPlan::ForEndedExit(2, false), ExitPlan::kCancelled);
    EXPECT_EQ(ExitPlan::ForEndedExit(1, true), ExitPlan::kCancelled);
}

TEST(ExitPlanTest, TheAutomaticExitTellsAFailureFromNothingToErase)
{
    EXPECT_EQ(ExitPlan::ForAutomaticExit(false, 3), ExitPlan::kDone);
    EXPECT_EQ(ExitPlan::ForAutomaticExit(false, 0), ExitPlan::kNothingToErase);
    EXPECT_EQ(ExitPlan::ForAutomaticExit(true, 0), ExitPlan::kFailed);
    EXPECT_EQ(ExitPlan::ForAutomaticExit(true, 2), ExitPlan::kFailed);
}

} // namespace
