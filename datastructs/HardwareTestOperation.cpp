#include "datastructs/HardwareTestOperation.h"

#include <algorithm>

namespace Common::DataStructs {

TestResultInfo HardwareTestOperation::GetResult(std::int32_t id) const
{
    const auto it = std::find_if(Results.begin(), Results.end(), [id](const TestResultInfo& r) {
        return r.Id == id;
    });
    if (it != Results.end()) {
        return *it;
    }
    TestResultInfo missing;
    missing.Result = 3;
    return missing;
}

bool HardwareTestOperation::HasResult(std::int32_t id) const
{
    if (id < 1) {
        return false;
    }
    return std::any_of(Results.begin(), Results.end(), [id](const TestResultInfo& r) {
        return r.Id == id;
    });
}

template <class W>
void HardwareTestOperation::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Results", Results);
    writer.EndObject();
}

void HardwareTestOperation::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void HardwareTestOperation::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
