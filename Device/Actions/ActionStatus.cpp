#include "Device/Actions/ActionStatus.h"

#include "Device/Actions/ActionClock.h"
#include "Device/Actions/IAction.h"

#include "datastructs/ProgressStates.h"
#include "datastructs/Ticks.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ToInt;

namespace {

constexpr double MinimumWeight = 0.01;
constexpr double ExtendedSelfTestWeight = 0.6;
constexpr double ConveyanceSelfTestWeight = 0.3;
constexpr double OtherSelfTestWeight = 0.2;

} // namespace

ActionStatus::ActionStatus()
    : ActionStatus(ActionClock::System()->Now())
{
}

ActionStatus::ActionStatus(std::int64_t now)
    : StartTime(now)
    , m_now(now)
{
}

double ActionStatus::Weight(const ActionDetails& details)
{
    if (!details.IsProgressAction()) {
        return 0.0;
    }
    if (details.ActionType == ToInt(ActionType::SelfTest)) {
        if (details.State == ProgressStates::SmartTestExtended) {
            return ExtendedSelfTestWeight;
        }
        if (details.State == ProgressStates::SmartTestConveyance) {
            return ConveyanceSelfTestWeight;
        }
        return OtherSelfTestWeight;
    }
    if (details.DeviceSectors == 0) {
        return MinimumWeight;
    }
    const double share
        = static_cast<double>(details.TargetSectorsToProcess) / static_cast<double>(details.DeviceSectors);
    return std::max(share, MinimumWeight);
}

ActionState ActionStatus::Visit(const IAction& action)
{
    CurrentIsSelfTest = false;
    Details.push_back(action.GetDetails());
    const ActionDetails& details = Details.back();
    const ActionState state = details.ActionState;

    if (First && state != ActionState::Pending) {
        StartTime = details.StartTime;
        First = false;
    }

    const bool progress = details.IsProgressAction();
    const double weight = Weight(details);
    if (progress && details.ActionType == ToInt(ActionType::SelfTest)) {
        CurrentIsSelfTest = true;
    }
    TotalWeight += weight;

    ++Visited;
    // The companion passes of a firmware erase are reported with the firmware step.
    if (details.ActionType != ToInt(ActionType::OverwritePreFirmware)
        && details.ActionType != ToInt(ActionType::VerifyPostFirmware)) {
        DirtySectors += details.DirtySectors;
        ReadErrors += details.ReadErrors;
        WriteErrors += details.WriteErrors;
    }
    EstimatedTotalWork += details.TargetSectorsToProcess;

    switch (state) {
    case ActionState::Success:
        if (progress) {
            Done += weight * 100.0;
        }
        WorkCompleted += details.TargetSectorsToProcess;
        // A finished pass's speed stands until the running one has measured its own.
        if (details.Speed > 0.0) {
            Speed = details.Speed;
        }
        break;
    case ActionState::Skipped:
        CurrentStep = static_cast<std::int32_t>(Details.size());
        if (progress) {
            TotalWeight -= weight;
        }
        EstimatedTotalWork -= std::min(EstimatedTotalWork, details.TargetSectorsToProcess);
        break;
    case ActionState::InProgress: {
        CurrentStep = static_cast<std::int32_t>(Details.size());
        if (details.Speed > 0.0) {
            Speed = details.Speed;
        }
        double percent = 0.0;
        std::int32_t seconds = 0;
        action.GetProgress(percent, seconds);
        StepPercent = percent;
        SecondsRemaining = seconds;
        CurrentType = details.ActionType;
        CurrentStateCode = details.State;
        Done += weight * percent;
        WorkCompleted += details.SectorsProcessed;
        CurrentTemperature = details.Temperature.CurrentKelvin;
        WarningThreshold = details.Temperature.WarningKelvin;
        CriticalThreshold = details.Temperature.CriticalKelvin;
        if (details.IsIndeterminateAction()) {
            Indeterminate = true;
        }
        break;
    }
    default:
        break;
    }

    if (TotalWeight > 0.0) {
        if (WorkCompleted > 0) {
            if (!CurrentIsSelfTest) {
                const double elapsed = static_cast<double>((m_now - StartTime) / Common::DataStructs::TicksPerSecond);
                const double left
                    = static_cast<double>(EstimatedTotalWork - std::min(EstimatedTotalWork, WorkCompleted));
                SecondsRemaining = static_cast<std::int32_t>(elapsed / static_cast<double>(WorkCompleted) * left);
            }
            OverallPercent = Done / std::max(TotalWeight, 1.0);
        } else if (CurrentIsSelfTest) {
            OverallPercent = Done / std::max(TotalWeight, 1.0);
        }
    }
    return state;
}
