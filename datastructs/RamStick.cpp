#include "datastructs/RamStick.h"

namespace Common::DataStructs {

template <class W>
void RamStick::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "AssetTag", AssetTag);
    Json::Field(writer, "Capacity", Capacity);
    Json::Field(writer, "FormFactor", FormFactor);
    Json::Field(writer, "Speed", Speed);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "PartNumber", PartNumber);
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "TypeDetail", TypeDetail);
    writer.EndObject();
}

void RamStick::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void RamStick::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
