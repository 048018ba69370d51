#include "datastructs/StorageController.h"

namespace Common::DataStructs {

template <class W>
void StorageController::Write(W& writer) const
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
    Json::Field(writer, "Description", Description);
    Json::Field(writer, "DriverName", DriverName);
    writer.EndObject();
}

void StorageController::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void StorageController::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
