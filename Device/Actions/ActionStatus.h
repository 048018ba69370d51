#pragma once

#include "Device/Actions/IActionVisitor.h"

#include "datastructs/ActionDetails.h"

#include <cstdint>
#include <vector>

// The live progress of a running action sequence, gathered by one visit of its tree.
// Made fresh for each poll; the poller reads the members after Accept.
class ActionStatus : public IActionVisitor {
public:
    // now: 100-nanosecond ticks since 1970, the moment the remaining time is measured at.
    ActionStatus();
    explicit ActionStatus(std::int64_t now);

    Common::DataStructs::ActionState Visit(const IAction& action) override;

    // The share an action has of the whole sequence, in percent-weight units.
    static double Weight(const Common::DataStructs::ActionDetails& details);

    bool First = true;
    bool CurrentIsSelfTest = false;
    std::vector<Common::DataStructs::ActionDetails> Details;
    std::int64_t StartTime = 0;
    double Done = 0.0;
    double TotalWeight = 0.0;
    std::uint32_t CurrentType = 0;
    std::uint32_t CurrentStateCode = 1;
    std::int32_t Visited = 0;
    std::int32_t CurrentStep = 0;
    double StepPercent = 0.0;
    double OverallPercent = 0.0;
    double Speed = 0.0;
    std::int32_t SecondsRemaining = 0;
    std::uint64_t ReadErrors = 0;
    std::uint64_t WriteErrors = 0;
    std::uint64_t DirtySectors = 0;
    bool Indeterminate = false;
    std::uint64_t WorkCompleted = 0;
    std::uint64_t EstimatedTotalWork = 0;
    double CurrentTemperature = 0.0;
    double WarningThreshold = 0.0;
    double CriticalThreshold = 0.0;

private:
    std::int64_t m_now;
};
