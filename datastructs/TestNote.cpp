#include "datastructs/TestNote.h"

namespace Common::DataStructs {

std::string TestNote::ToString() const
{
    return Context + ": " + Note;
}

template <class W>
void TestNote::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Context", Context);
    Json::Field(writer, "Note", Note);
    writer.EndObject();
}

void TestNote::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void TestNote::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
