#include "datastructs/Bios.h"

namespace Common::DataStructs {

template <class W>
void Bios::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "EntityId", EntityId);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Version", Version);
    Json::Field(writer, "Date", Date);
    Json::Field(writer, "ROMSize", ROMSize);
    Json::Field(writer, "Revision", Revision);
    Json::Field(writer, "FirmwareRevision", FirmwareRevision);
    Json::Field(writer, "Characteristics", Characteristics);
    Json::Field(writer, "Mode", Mode);
    Json::Field(writer, "SecurityPolicy", SecurityPolicy);
    Json::Field(writer, "Features", Features);
    writer.EndObject();
}

void Bios::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Bios::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
