#include "datastructs/Display.h"

namespace Common::DataStructs {

template <class W>
void Display::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Adapter", Adapter);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "BuiltIn", BuiltIn);
    Json::Field(writer, "Year", Year);
    Json::Field(writer, "Resolution", Resolution);
    Json::Field(writer, "RefreshRate", RefreshRate);
    Json::Field(writer, "Size", Size);
    writer.EndObject();
}

void Display::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Display::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
