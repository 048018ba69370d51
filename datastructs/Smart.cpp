#include "datastructs/Smart.h"

#include "common/Utils/String.h"

#include <algorithm>

namespace Common::DataStructs {

bool Smart::HasData() const
{
    return !SmartAttributes.empty() || !OverallHealth.empty();
}

std::string Smart::GetAttributeValue(const std::string& name) const
{
    const auto it = std::find_if(SmartAttributes.begin(), SmartAttributes.end(), [&name](const SmartAttribute& a) {
        return a.Name == name;
    });
    if (it == SmartAttributes.end()) {
        return {};
    }
    return Common::Utils::String::Trim(it->RawValue, " \t,");
}

std::int32_t Smart::GetReallocatedSectorCount(std::int32_t defaultValue) const
{
    return Common::Utils::String::ToInt(GetAttributeValue("Reallocated_Sector_Ct"), defaultValue, 10);
}

template <class W>
void Smart::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "SmartAttributes", SmartAttributes);
    Json::Field(writer, "OverallHealth", OverallHealth);
    Json::Field(writer, "SelfTestLogs", SelfTestLogs);
    writer.EndObject();
}

void Smart::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Smart::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
