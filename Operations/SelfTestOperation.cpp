/*
 * Supplies the two steps in which a drive self-test differs from other sequences: the tree to run
 * and the verdict drawn from it. SequenceOperation::Run calls BuildSequence, executes the tree,
 * then hands Conclude a copy of the record whose times and findings are already filled in.
 * Conclude writes into that copy, and Run publishes it afterwards.
 */
#include "Operations/SelfTestOperation.h"

#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/OperationSummary.h"
#include "Operations/OperationCommon.h"

#include <utility>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationResult;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;

SelfTestOperation::SelfTestOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                                     SelfTestType type)
    : SequenceOperation(std::move(device), std::move(record), options, Common::DataStructs::OperationType::SelfTest,
                        "self test")
    , m_type(type)
{
}

SelfTestOperation::~SelfTestOperation() = default;

std::unique_ptr<CompositeAction> SelfTestOperation::BuildSequence()
{
    return ActionBuilder::BuildSelfTest(GetDevice(), GetOptions(), m_type);
}

void SelfTestOperation::Conclude(Operation& record, const OperationSummary& summary, ActionState)
{
    // The verdict comes from the self-test's own state in the summary, so the state of the whole
    // sequence goes unused. A failure reason is written only for Failure and Canceled.
    switch (summary.SelfTestState) {
    case ActionState::Failure:
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = summary.FailureReason;
        break;
    case ActionState::Canceled:
        record.Result = ToInt(OperationResult::Canceled);
        // A reason found in the summary wins; the cancel source supplies the text only when that
        // reason is empty.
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
    record.SelfTest->StorageDeviceUUID = GetDevice()->GetStorageDevice().UUID;
    record.SelfTest->TestType = ToInt(m_type);
    record.SelfTest->Result = record.Result;

    record.Steps = summary.Details;
    OperationCommon::TidyFindings(record.Exceptions);
}
