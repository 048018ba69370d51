#include "datastructs/Peripheral.h"

namespace Common::DataStructs {

template <class W>
void Peripheral::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Description", Description);
    Json::Field(writer, "BuiltIn", BuiltIn);
    writer.EndObject();
}

void Peripheral::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Peripheral::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
