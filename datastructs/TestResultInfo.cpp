#include "datastructs/TestResultInfo.h"

namespace Common::DataStructs {

template <class W>
void TestResultInfo::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Id", Id);
    Json::Field(writer, "Category", Category);
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Notes", Notes);
    Json::Field(writer, "Details", Details);
    Json::Field(writer, "Result", Result);
    writer.EndObject();
}

void TestResultInfo::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void TestResultInfo::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
