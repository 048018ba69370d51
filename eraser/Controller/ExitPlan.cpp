#include "eraser/Controller/ExitPlan.h"

ExitPlan ExitPlan::ForUserExit(FrontEnd frontEnd, int pendingReports, int pendingOperations, bool anyFailed)
{
    ExitPlan plan;
    plan.pendingReports = pendingReports;
    plan.pendingOperations = pendingOperations;
    plan.anyFailed = anyFailed;
    if (frontEnd == FrontEnd::Graphical) {
        plan.cancelOperations = true;
        plan.code = kCancelled;
        return plan;
    }
    plan.cancelOperations = pendingOperations > 0;
    plan.code = plan.cancelOperations ? kCancelled : anyFailed ? kFailed : kDone;
    return plan;
}

int ExitPlan::ForEndedExit(int cancelledByExit, bool anyFailed)
{
    return cancelledByExit > 0 ? kCancelled : anyFailed ? kFailed : kDone;
}

int ExitPlan::ForAutomaticExit(bool anyFailed, int erasableDrives)
{
    return anyFailed ? kFailed : erasableDrives == 0 ? kNothingToErase : kDone;
}
