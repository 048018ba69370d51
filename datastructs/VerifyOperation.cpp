#include "datastructs/VerifyOperation.h"

namespace Common::DataStructs {

template <class W>
void VerifyOperation::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "StorageDeviceUUID", StorageDeviceUUID);
    Json::Field(writer, "Method", Method);
    Json::Field(writer, "ExpectedRepeatingBytePattern", ExpectedRepeatingBytePattern);
    Json::Field(writer, "ExpectedPercentToVerify", ExpectedPercentToVerify);
    Json::Field(writer, "ActualPercentVerified", ActualPercentVerified);
    Json::Field(writer, "TotalSectors", TotalSectors);
    Json::Field(writer, "SectorsVerified", SectorsVerified);
    Json::Field(writer, "SectorsSkippedAtBeginning", SectorsSkippedAtBeginning);
    Json::Field(writer, "SectorsSkippedAtEnd", SectorsSkippedAtEnd);
    Json::Field(writer, "ReadErrors", ReadErrors);
    Json::Field(writer, "DirtySectors", DirtySectors);
    Json::Field(writer, "DCOFound", DCOFound);
    Json::Field(writer, "DCOLockFound", DCOLockFound);
    Json::Field(writer, "HPAFound", HPAFound);
    Json::Field(writer, "AMAXFound", AMAXFound);
    Json::Field(writer, "SecurityLocked", SecurityLocked);
    Json::Field(writer, "SecurityFrozen", SecurityFrozen);
    Json::Field(writer, "PreSmartOverall", PreSmartOverall);
    Json::Field(writer, "PostSmartOverall", PostSmartOverall);
    writer.EndObject();
}

void VerifyOperation::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void VerifyOperation::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
