#include "datastructs/SelfTest.h"

namespace Common::DataStructs {

template <class W>
void SelfTest::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "StorageDeviceUUID", StorageDeviceUUID);
    Json::Field(writer, "TestType", TestType);
    Json::Field(writer, "Result", Result);
    writer.EndObject();
}

void SelfTest::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void SelfTest::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
