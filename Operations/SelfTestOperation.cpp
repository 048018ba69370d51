#include "Operations/SelfTestOperation.h"

#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/ActionStatus.h"
#include "Device/Actions/ActionTable.h"
#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/OperationSummary.h"
#include "Operations/OperationCommon.h"

#include "common/Utils/Time.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/Ticks.h"

#include <utility>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationResult;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;
using Common::DataStructs::WipeProgress;

namespace {

constexpr std::uint64_t HistoryBound = 22;

} // namespace

SelfTestOperation::SelfTestOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                                     SelfTestType type)
    : m_options(options)
    , m_device(std::move(device))
    , m_clock(ActionClock::System())
    , m_tracker(HistoryBound, m_clock)
    , m_record(std::move(record))
    , m_type(type)
{
    m_progress.Type = ToInt(Common::DataStructs::OperationType::SelfTest);
    m_progress.State = ProgressStates::Waiting;
    m_progress.StorageDeviceUUID = m_device->GetUuid();
}

SelfTestOperation::~SelfTestOperation() = default;

void SelfTestOperation::SetClock(std::shared_ptr<ActionClock> clock)
{
    m_clock = clock ? std::move(clock) : ActionClock::System();
    m_tracker.SetClock(m_clock);
}

std::unique_ptr<CompositeAction> SelfTestOperation::BuildSequence()
{
    return ActionBuilder::BuildSelfTest(m_device, m_options, m_type);
}

void SelfTestOperation::Run()
{
    const QString tag = OperationCommon::LogTag(*m_device);
    qCInfo(lcOperations).noquote() << tag << "Run()";

    std::unique_ptr<CompositeAction> built = BuildSequence();
    {
        std::lock_guard lock(m_sequenceMutex);
        m_sequenceReturned = false;
        m_sequence = std::move(built);
    }
    m_tracker.StartClock();

    Operation record;
    {
        std::lock_guard lock(m_recordMutex);
        m_record->StartTime = Common::Utils::Time::ToIsoDateTime(m_clock->Now() / Common::DataStructs::TicksPerSecond);
        record = *m_record;
    }
    if (m_sequence) {
        m_sequence->Execute(CancelFlag());
    }
    m_sequenceReturned = true;
    record.EndTime = Common::Utils::Time::ToIsoDateTime(m_clock->Now() / Common::DataStructs::TicksPerSecond);

    OperationSummary summary(m_device->GetSectorCount());
    if (m_sequence) {
        m_sequence->Accept(summary);
    }
    qCDebug(lcOperations).noquote() << tag << ActionTable::Text(summary.Details);

    switch (summary.SelfTestState) {
    case ActionState::Failure:
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = summary.FailureReason;
        break;
    case ActionState::Canceled:
        record.Result = ToInt(OperationResult::Canceled);
        record.FailureReason
            = summary.FailureReason.empty() ? OperationCommon::CancelText(GetCancelSource()) : summary.FailureReason;
        break;
    case ActionState::Skipped:
        record.Result = ToInt(OperationResult::NotSupported);
        break;
    default:
        record.Result = ToInt(OperationResult::Success);
        break;
    }

    if (!record.SelfTest) {
        record.SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
    }
    record.SelfTest->StorageDeviceUUID = m_device->GetStorageDevice().UUID;
    record.SelfTest->TestType = ToInt(m_type);
    record.SelfTest->Result = record.Result;

    record.Steps = summary.Details;
    record.Exceptions.clear();
    for (const ActionDetails& details : summary.Details) {
        record.Exceptions.insert(record.Exceptions.end(), details.Exceptions.begin(), details.Exceptions.end());
    }
    OperationCommon::TidyFindings(record.Exceptions);
    qCDebug(lcOperations).noquote() << tag << "self test operation:" << QString::fromStdString(record.ToJsonString());

    std::lock_guard lock(m_recordMutex);
    *m_record = std::move(record);
}

WipeProgress SelfTestOperation::GetProgress()
{
    std::lock_guard lock(m_sequenceMutex);
    if (!m_sequence || m_progress.IsFinished()) {
        return m_progress;
    }
    ActionStatus status(m_clock->Now());
    const ActionState accepted = m_sequence->Accept(status);
    // Between two actions the tree reads as its last finished one; only a sequence that
    // has returned has really ended.
    if (m_sequenceReturned) {
        if (accepted == ActionState::Canceled) {
            m_progress.State = ProgressStates::Canceled;
            m_progress.SecondsRemaining = 0;
            m_progress.SpeedMbps = 0.0;
            return m_progress;
        }
        if (accepted == ActionState::Success || accepted == ActionState::Failure) {
            m_progress.State = accepted == ActionState::Success ? ProgressStates::Success : ProgressStates::Failed;
            m_progress.SecondsRemaining = 0;
            m_progress.SpeedMbps = 0.0;
            m_progress.CurrentStep = m_progress.TotalSteps;
            m_progress.StepPercent = 100.0;
            m_progress.OverallPercent = 100.0;
            return m_progress;
        }
    }
    m_progress.State = OperationCommon::RunningState(status.CurrentStateCode);
    m_progress.TotalSteps = status.Visited;
    m_progress.CurrentStep = status.CurrentStep;
    m_progress.StepPercent = status.StepPercent;
    m_progress.OverallPercent = status.OverallPercent;
    m_progress.SecondsRemaining = status.SecondsRemaining;
    m_progress.IndeterminateStep = status.Indeterminate;
    m_tracker.Push(m_progress);
    m_progress = m_tracker.GetCurrent();
    return m_progress;
}
