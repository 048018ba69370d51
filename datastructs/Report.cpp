#include "datastructs/Report.h"

#include "datastructs/Enumerations.h"

namespace Common::DataStructs {

namespace {

struct Position {
    std::int64_t job = -1;
    std::int64_t operation = -1;
};

Position FindDevice(const std::vector<std::shared_ptr<Job>>& jobs, const std::string& deviceId)
{
    if (deviceId.empty()) {
        return {};
    }
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (!jobs[j]) {
            continue;
        }
        const auto& operations = jobs[j]->Operations;
        for (std::size_t o = 0; o < operations.size(); ++o) {
            if (operations[o] && operations[o]->GetDeviceIdentifier() == deviceId) {
                return { static_cast<std::int64_t>(j), static_cast<std::int64_t>(o) };
            }
        }
    }
    return {};
}

} // namespace

void Report::WriteJson(ReportWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Uuid", Uuid);
    Json::Field(writer, "ProductName", ProductName);
    Json::Field(writer, "ProductVersion", ProductVersion);
    Json::Field(writer, "KernelVersion", KernelVersion);
    Json::Field(writer, "Jobs", Jobs);
    Json::Field(writer, "Hardware", Hardware);
    writer.EndObject();
}

std::string Report::ToJson() const
{
    return Json::ToReportText(*this);
}

std::string Report::SingleDeviceIdentifier() const
{
    if (Jobs.size() != 1 || !Jobs.front() || Jobs.front()->Operations.size() != 1
        || !Jobs.front()->Operations.front()) {
        return {};
    }
    return Jobs.front()->Operations.front()->GetDeviceIdentifier();
}

bool Report::IsSystemReport() const
{
    if (Jobs.empty()) {
        return false;
    }
    if (Jobs.size() > 1) {
        return true;
    }
    // A single job without operations describes no drive, so it is treated as a system report.
    const auto& job = Jobs.front();
    if (!job || job->Operations.empty()) {
        return true;
    }
    if (job->Operations.size() > 1) {
        return true;
    }
    const auto& operation = job->Operations.front();
    return operation && operation->Type == ToInt(OperationType::HardwareInventory);
}

std::int64_t Report::FindJobIndexForDevice(const std::string& deviceId) const
{
    return FindDevice(Jobs, deviceId).job;
}

std::int64_t Report::FindOperationIndexForDevice(const std::string& deviceId) const
{
    return FindDevice(Jobs, deviceId).operation;
}

bool Report::IsDeviceOperationSuccessful(const std::string& deviceId, bool* found) const
{
    if (found) {
        *found = false;
    }
    const auto success = ToInt(OperationResult::Success);
    for (const auto& job : Jobs) {
        if (!job) {
            continue;
        }
        for (const auto& operation : job->Operations) {
            if (!operation) {
                continue;
            }
            if (deviceId.empty() && operation->Result != success) {
                return false;
            }
            if (operation->GetDeviceIdentifier() == deviceId) {
                if (found) {
                    *found = true;
                }
                return operation->Result == success;
            }
        }
    }
    return deviceId.empty();
}

} // namespace Common::DataStructs
