#include "datastructs/BasicPeripheral.h"

namespace Common::DataStructs {

template <class W>
void BasicPeripheral::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Description", Description);
    writer.EndObject();
}

void BasicPeripheral::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void BasicPeripheral::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
