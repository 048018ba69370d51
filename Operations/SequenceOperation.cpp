/*
 * Runs an action tree while another thread may poll its progress. Run builds and executes the
 * tree, lets a summary visitor collect what happened, has the subclass conclude a copy of the
 * record and then publishes that copy. GetProgress sends a status visitor through the same tree
 * and turns it into a snapshot. One mutex covers the tree pointer and the snapshot, a second the
 * record. A snapshot becomes final only after Run has set the returned flag as its last act.
 */
#include "Operations/SequenceOperation.h"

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
using Common::DataStructs::ToInt;
using Common::DataStructs::WipeProgress;

namespace {

constexpr std::uint64_t HistoryBound = 22;

std::string IsoNow(const ActionClock& clock)
{
    return Common::Utils::Time::ToIsoDateTime(clock.Now() / Common::DataStructs::TicksPerSecond);
}

} // namespace

// The tracker is built from m_clock, so m_clock must stay declared before it. The device must not
// be null, since its uuid is read here.
SequenceOperation::SequenceOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                                     Common::DataStructs::OperationType type, const char* kind)
    : m_options(options)
    , m_device(std::move(device))
    , m_clock(ActionClock::System())
    , m_tracker(HistoryBound, m_clock)
    , m_kind(kind)
    , m_record(std::move(record))
{
    m_progress.Type = ToInt(type);
    m_progress.State = ProgressStates::Waiting;
    m_progress.StorageDeviceUUID = m_device->GetUuid();
}

// Defined here, where CompositeAction is complete, because the header only forward-declares what
// the unique_ptr must delete.
SequenceOperation::~SequenceOperation() = default;

bool SequenceOperation::Cancel(CancelSource source)
{
    const bool previous = m_cancel.exchange(true);
    if (!previous) {
        m_cancelSource = static_cast<std::int32_t>(source);
    }
    return previous;
}

bool SequenceOperation::IsCancelled() const
{
    return m_cancel;
}

CancelSource SequenceOperation::GetCancelSource() const
{
    return static_cast<CancelSource>(m_cancelSource.load());
}

void SequenceOperation::SetClock(std::shared_ptr<ActionClock> clock)
{
    // Null brings back the system clock. The tracker gets the same clock, so that its estimate and
    // the record's times agree.
    m_clock = clock ? std::move(clock) : ActionClock::System();
    m_tracker.SetClock(m_clock);
}

Operation SequenceOperation::RecordCopy()
{
    std::lock_guard lock(m_recordMutex);
    return *m_record;
}

void SequenceOperation::Run()
{
    const QString tag = OperationCommon::LogTag(*m_device);
    qCInfo(lcOperations).noquote() << tag << "Run()";

    std::unique_ptr<CompositeAction> built = BuildSequence();
    {
        std::lock_guard lock(m_sequenceMutex);
        // Cleared under the same lock that swaps the tree, so a poll cannot pair the new tree with
        // a flag left from an earlier run.
        m_sequenceReturned = false;
        m_sequence = std::move(built);
    }
    BeforeSequence();
    m_tracker.StartClock();
    {
        std::lock_guard lock(m_recordMutex);
        m_record->StartTime = IsoNow(*m_clock);
    }
    ActionState state = ActionState::Pending;
    if (m_sequence) {
        // No lock here: only Run replaces the pointer, and holding the mutex would block every
        // poll until the sequence ends.
        state = m_sequence->Execute(CancelFlag());
    }

    // The record is finished on a copy and handed over whole, so that the poll, which
    // copies its findings while the sequence runs, never sees it half done.
    Operation record = RecordCopy();
    record.EndTime = IsoNow(*m_clock);

    OperationSummary summary(m_device->GetSectorCount());
    if (m_sequence) {
        m_sequence->Accept(summary);
    }
    qCDebug(lcOperations).noquote() << tag << ActionTable::Text(summary.Details);

    // Findings already in the record are dropped, then each step's are appended in step order.
    record.Exceptions.clear();
    for (const ActionDetails& details : summary.Details) {
        record.Exceptions.insert(record.Exceptions.end(), details.Exceptions.begin(), details.Exceptions.end());
    }
    Conclude(record, summary, state);
    qCDebug(lcOperations).noquote() << tag << m_kind << "operation:" << QString::fromStdString(record.ToJsonString());

    {
        std::lock_guard lock(m_recordMutex);
        *m_record = std::move(record);
    }
    AfterRecord();
    // Only now may the poll call the operation ended: the Controller publishes the record
    // and counts the drive free at the first finished snapshot, so neither a result still
    // undecided nor volumes still locked may show before it.
    m_sequenceReturned = true;
}

WipeProgress SequenceOperation::GetProgress()
{
    std::lock_guard lock(m_sequenceMutex);
    // Before Run stores a tree this returns the Waiting snapshot from the constructor, and after
    // the end the frozen final one.
    if (!m_sequence || m_progress.IsFinished()) {
        return m_progress;
    }
    ActionStatus status(m_clock->Now());
    const ActionState accepted = m_sequence->Accept(status);
    // Between two actions the tree reads as its last finished one; only a sequence that
    // has returned has really ended.
    if (m_sequenceReturned
        && (accepted == ActionState::Canceled || accepted == ActionState::Success
            || accepted == ActionState::Failure)) {
        m_progress.State = accepted == ActionState::Canceled ? ProgressStates::Canceled
            : accepted == ActionState::Success               ? ProgressStates::Success
                                                             : ProgressStates::Failed;
        AddCounters(m_progress, status);
        m_progress.SecondsRemaining = 0;
        m_progress.SpeedMbps = 0.0;
        // A canceled run keeps the percentages of the last poll, while a failed one is filled up:
        // stopped at 40 percent, the first stays at 40 and the second shows 100.
        if (accepted != ActionState::Canceled) {
            m_progress.CurrentStep = m_progress.TotalSteps;
            m_progress.StepPercent = 100.0;
            m_progress.OverallPercent = 100.0;
        }
        return m_progress;
    }

    m_progress.State = OperationCommon::RunningState(status.CurrentStateCode);
    m_progress.TotalSteps = status.Visited;
    m_progress.CurrentStep = status.CurrentStep;
    m_progress.StepPercent = status.StepPercent;
    m_progress.OverallPercent = status.OverallPercent;
    m_progress.SecondsRemaining = status.SecondsRemaining;
    m_progress.IndeterminateStep = status.Indeterminate;
    AddCounters(m_progress, status);
    m_tracker.Push(m_progress);
    // The tracker's version replaces the raw values, so the running details are added after it and
    // cannot be overwritten by it.
    m_progress = m_tracker.GetCurrent();
    {
        // Taken while the sequence mutex is held. Run takes the two one after the other, never
        // nested, so this order cannot deadlock.
        std::lock_guard recordLock(m_recordMutex);
        AddRunningDetails(m_progress, status, *m_record);
    }
    return m_progress;
}
