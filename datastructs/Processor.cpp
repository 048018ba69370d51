#include "datastructs/Processor.h"

namespace Common::DataStructs {

template <class W>
void Processor::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "ID", ID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "Family", Family);
    Json::Field(writer, "AssetTag", AssetTag);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "Cores", Cores);
    Json::Field(writer, "Threads", Threads);
    Json::Field(writer, "Speed", Speed);
    Json::Field(writer, "MaxSpeed", MaxSpeed);
    Json::Field(writer, "L1Cache", L1Cache);
    Json::Field(writer, "L2Cache", L2Cache);
    Json::Field(writer, "L3Cache", L3Cache);
    Json::Field(writer, "Voltage", Voltage);
    Json::Field(writer, "Signature", Signature);
    Json::Field(writer, "Characteristics", Characteristics);
    Json::Field(writer, "Flags", Flags);
    Json::Field(writer, "ExternalClock", ExternalClock);
    writer.EndObject();
}

void Processor::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Processor::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
