#include "datastructs/OpticalDrive.h"

namespace Common::DataStructs {

template <class W>
void OpticalDrive::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "Capabilities", Capabilities);
    Json::Field(writer, "Description", Description);
    writer.EndObject();
}

void OpticalDrive::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void OpticalDrive::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
