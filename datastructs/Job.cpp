#include "datastructs/Job.h"

namespace Common::DataStructs {

template <class W>
void Job::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Number", Number);
    Json::Field(writer, "Action", Action);
    Json::Field(writer, "UserFields", UserFields);
    Json::Field(writer, "Operations", Operations);
    Json::Field(writer, "TpmAction", TpmAction);
    Json::Field(writer, "EntityInformation", EntityInformation);
    Json::Field(writer, "Workflow", Workflow);
    writer.EndObject();
}

void Job::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Job::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
