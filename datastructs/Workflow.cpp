#include "datastructs/Workflow.h"

#include "datastructs/WorkflowBlob.h"

namespace Common::DataStructs {

template <class W>
void Workflow::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    Json::Field(writer, "Id", Id);
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Version", Version);
    Json::Field(writer, "Result", Result);
    if constexpr (message) {
        Json::Field(writer, "StartTime", StartTime);
        Json::Field(writer, "EndTime", EndTime);
    }
    Json::Field(writer, "Blobs", Blobs);
    if constexpr (message) {
        Json::Field(writer, "ReportBlobsAtSystemLevel", ReportBlobsAtSystemLevel);
    }
    writer.EndObject();
}

void Workflow::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Workflow::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
