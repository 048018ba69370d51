#include "Operations/ReimageOperation.h"

#include "datastructs/Enumerations.h"
#include "datastructs/ProgressStates.h"

#include <utility>

namespace {

// The record's result when the run could not do its work.
constexpr std::int32_t kNotPerformed = 7;

} // namespace

ReimageOperation::ReimageOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                                   const Options& options)
    : m_device(std::move(device))
    , m_record(std::move(record))
    , m_options(options)
    , m_state(ProgressStates::Waiting)
{
}

void ReimageOperation::Run()
{
    // The record is complete before the snapshot says finished: the poll reads it then.
    if (m_record) {
        m_record->Result = kNotPerformed;
        m_record->FailureReason = "Re-imaging is not part of this build";
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = ProgressStates::Failed;
}

bool ReimageOperation::Cancel(CancelSource)
{
    return m_cancel.exchange(true);
}

bool ReimageOperation::IsCancelled() const
{
    return m_cancel;
}

Common::DataStructs::WipeProgress ReimageOperation::GetProgress()
{
    Common::DataStructs::WipeProgress progress;
    progress.Type = static_cast<std::int32_t>(Common::DataStructs::OperationType::Reimage);
    progress.TotalSteps = 1;
    std::lock_guard<std::mutex> guard(m_lock);
    progress.State = static_cast<std::int32_t>(m_state);
    return progress;
}
