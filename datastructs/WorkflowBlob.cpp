#include "datastructs/WorkflowBlob.h"

#include "datastructs/Workflow.h"

namespace Common::DataStructs {

template <class W>
void WorkflowBlob::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "ItemId", ItemId);
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "Result", Result);
    Json::Field(writer, "Parameters", Parameters);
    Json::Field(writer, "SubWorkflow", SubWorkflow);
    writer.EndObject();
}

void WorkflowBlob::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void WorkflowBlob::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
