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

// Job actions that give the operation a type of its own.
constexpr std::int32_t WipeAction = 1;
constexpr std::int32_t InventoryAction = 4;
constexpr std::int32_t VerifyAction = 5;
constexpr std::int32_t HardwareTestAction = 6;

constexpr std::int32_t WipeType = 1;
constexpr std::int32_t VerifyType = 2;
constexpr std::int32_t InventoryType = 3;
constexpr std::int32_t HardwareTestType = 4;

constexpr std::int32_t InProgress = 1;
constexpr std::int32_t Successful = 2;

std::shared_ptr<Common::DataStructs::Operation> NewOperation(std::int32_t jobAction)
{
    auto operation = std::make_shared<Common::DataStructs::Operation>();
    operation->UUID = Common::Utils::Uuid::Create();
    operation->StartTime = Common::Utils::Time::ToIsoDateTime(0);
    operation->EndTime = operation->StartTime;
    switch (jobAction) {
    case WipeAction:
        operation->Type = WipeType;
        operation->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
        break;
    case InventoryAction:
        // The inventory is already gathered: its report is complete at once.
        operation->Type = InventoryType;
        operation->Result = Successful;
        break;
    case VerifyAction:
        operation->Type = VerifyType;
        operation->VerifyOperation = std::make_shared<Common::DataStructs::VerifyOperation>();
        break;
    case HardwareTestAction:
        operation->Type = HardwareTestType;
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
        return job && std::any_of(job->Operations.begin(), job->Operations.end(), [](const auto& operation) {
                   return operation && operation->Result == InProgress;
               });
    });
}

} // namespace Reporting
