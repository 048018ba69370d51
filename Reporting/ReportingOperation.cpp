#include "Reporting/ReportingOperation.h"

#include "common/Constants.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/System.h"
#include "common/Utils/Time.h"
#include "common/Utils/Uuid.h"

#include <algorithm>
#include <memory>

namespace Reporting {

namespace {

using Common::DataStructs::OperationResult;
using Common::DataStructs::OperationType;
using Common::DataStructs::ToInt;

std::shared_ptr<Common::DataStructs::Operation> NewOperation(std::int32_t jobAction)
{
    auto operation = std::make_shared<Common::DataStructs::Operation>();
    operation->UUID = Common::Utils::Uuid::Create();
    operation->StartTime = Common::Utils::Time::ToIsoDateTime(0);
    operation->EndTime = operation->StartTime;
    using Common::DataStructs::JobAction;
    // The job actions that give the operation a type of its own.
    switch (static_cast<JobAction>(jobAction)) {
    case JobAction::Erasure:
        operation->Type = ToInt(OperationType::Wipe);
        operation->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
        break;
    case JobAction::Inventory:
        // The inventory is already gathered: its report is complete at once.
        operation->Type = ToInt(OperationType::HardwareInventory);
        operation->Result = ToInt(OperationResult::Success);
        break;
    case JobAction::Verify:
        operation->Type = ToInt(OperationType::Verify);
        operation->VerifyOperation = std::make_shared<Common::DataStructs::VerifyOperation>();
        break;
    case JobAction::HardwareTest:
        operation->Type = ToInt(OperationType::HardwareTest);
        operation->HardwareTestOperation = std::make_shared<Common::DataStructs::HardwareTestOperation>();
        break;
    default:
        break;
    }
    return operation;
}

} // namespace

ReportingOperation::ReportingOperation(const Options& options, bool withJob, std::int32_t jobAction, bool withOperation)
    : uuid(Common::Utils::Uuid::Create())
    , options(options)
    , state(Common::DataStructs::ErrorCode::Pending)
{
    report.Uuid = uuid;
    report.Hardware = Common::Hardware::HardwareInfo::Instance().GetHardware();
    report.ProductName = Common::ProductFullName();
    report.ProductVersion = std::string(Common::ProductVersion);
    report.KernelVersion = Common::Utils::System::GetOperatingSystemName();
    if (!withJob)
        return;
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Action = jobAction;
    job->UUID = Common::Utils::Uuid::Create();
    if (withOperation)
        job->Operations.push_back(NewOperation(jobAction));
    report.Jobs.push_back(job);
}

bool ReportingOperation::IsComplete() const
{
    return std::none_of(report.Jobs.begin(), report.Jobs.end(), [](const auto& job) {
        // An operation whose result is still undefined is in progress.
        return job && std::any_of(job->Operations.begin(), job->Operations.end(), [](const auto& operation) {
                   return operation && operation->Result == ToInt(OperationResult::Undefined);
               });
    });
}

} // namespace Reporting
