#include "datastructs/MultimediaCard.h"

namespace Common::DataStructs {

template <class W>
void MultimediaCard::Write(W& writer) const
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
    writer.EndObject();
}

void MultimediaCard::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void MultimediaCard::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
