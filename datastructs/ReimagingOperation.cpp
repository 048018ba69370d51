#include "datastructs/ReimagingOperation.h"

namespace Common::DataStructs {

template <class W>
void ReimagingOperation::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "ReportUUID", ReportUUID);
    Json::Field(writer, "ImageName", ImageName);
    writer.EndObject();
}

void ReimagingOperation::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void ReimagingOperation::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
