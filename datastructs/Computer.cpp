#include "datastructs/Computer.h"

namespace Common::DataStructs {

template <class W>
void Computer::Write(W& writer) const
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
    Json::Field(writer, "AssetTag", AssetTag);
    Json::Field(writer, "ChassisType", ChassisType);
    Json::Field(writer, "SKU", SKU);
    if constexpr (message) {
        Json::Field(writer, "MDMTimestamp", MDMTimestamp);
    }
    Json::Field(writer, "AppleHPMDevices", AppleHPMDevices);
    Json::Field(writer, "USBPorts", USBPorts);
    Json::Field(writer, "USB2Ports", USB2Ports);
    Json::Field(writer, "USB3Ports", USB3Ports);
    Json::Field(writer, "ThunderboltPorts", ThunderboltPorts);
    Json::Field(writer, "Thunderbolt2Ports", Thunderbolt2Ports);
    Json::Field(writer, "Thunderbolt3Ports", Thunderbolt3Ports);
    Json::Field(writer, "Thunderbolt4Ports", Thunderbolt4Ports);
    Json::Field(writer, "FirewirePorts", FirewirePorts);
    Json::Field(writer, "PCIExpressSlots", PCIExpressSlots);
    Json::Field(writer, "TPM", TPM);
    Json::Field(writer, "MDM", MDM);
    Json::Field(writer, "ActivationLock", ActivationLock);
    writer.EndObject();
}

void Computer::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Computer::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
