#include "datastructs/Nic.h"

namespace Common::DataStructs {

template <class W>
void Nic::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "MACAddress", MACAddress);
    Json::Field(writer, "PciId", PciId);
    Json::Field(writer, "Speed", Speed);
    Json::Field(writer, "Interface", Interface);
    Json::Field(writer, "InterfaceName", InterfaceName);
    Json::Field(writer, "Capabilities", Capabilities);
    Json::Field(writer, "Configuration", Configuration);
    Json::Field(writer, "Description", Description);
    writer.EndObject();
}

void Nic::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Nic::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
