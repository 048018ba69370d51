#include "datastructs/DisplayAdapter.h"

namespace Common::DataStructs {

template <class W>
void DisplayAdapter::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "PciId", PciId);
    Json::Field(writer, "CoreCount", CoreCount);
    Json::Field(writer, "VideoMemory", VideoMemory);
    Json::Field(writer, "MemoryType", MemoryType);
    writer.EndObject();
}

void DisplayAdapter::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void DisplayAdapter::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
