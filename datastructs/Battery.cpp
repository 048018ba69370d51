#include "datastructs/Battery.h"

namespace Common::DataStructs {

template <class W>
void Battery::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "ManufactureDate", ManufactureDate);
    Json::Field(writer, "ChargerConnected", ChargerConnected);
    Json::Field(writer, "VoltageNow", VoltageNow);
    Json::Field(writer, "VoltageMinDesign", VoltageMinDesign);
    Json::Field(writer, "VoltageMaxDesign", VoltageMaxDesign);
    Json::Field(writer, "CurrentCapacity", CurrentCapacity);
    Json::Field(writer, "DesignCapacity", DesignCapacity);
    Json::Field(writer, "FullCapacity", FullCapacity);
    Json::Field(writer, "Capacity", Capacity);
    Json::Field(writer, "Slot", Slot);
    Json::Field(writer, "CycleCount", CycleCount);
    if constexpr (message) {
        Json::Field(writer, "State", State);
    }
    writer.EndObject();
}

void Battery::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Battery::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
