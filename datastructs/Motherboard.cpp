#include "datastructs/Motherboard.h"

namespace Common::DataStructs {

template <class W>
void Motherboard::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "AssetTag", AssetTag);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "Version", Version);
    Json::Field(writer, "TotalRamSlots", TotalRamSlots);
    writer.EndObject();
}

void Motherboard::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Motherboard::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
