#include "datastructs/SelfTestLogEntry.h"

namespace Common::DataStructs {

template <class W>
void SelfTestLogEntry::Write(W& writer) const
{
    constexpr bool message = !Json::IsReportForm<W>;
    writer.StartObject();
    if constexpr (message) {
        Json::Field(writer, "Type", Type);
    }
    Json::Field(writer, "Name", Name);
    Json::Field(writer, "Result", Result);
    Json::Field(writer, "RemainingPercent", RemainingPercent);
    Json::Field(writer, "LifeTimeHours", LifeTimeHours);
    Json::Field(writer, "AddressOfFirstFailure", AddressOfFirstFailure);
    if constexpr (message) {
        Json::Field(writer, "NvmeValidDiagnosticInfo", NvmeValidDiagnosticInfo);
        Json::Field(writer, "NvmeSegmentNumber", NvmeSegmentNumber);
        Json::Field(writer, "NvmeNamespaceId", NvmeNamespaceId);
        Json::Field(writer, "NvmeStatusCodeType", NvmeStatusCodeType);
        Json::Field(writer, "NvmeStatusCode", NvmeStatusCode);
    }
    writer.EndObject();
}

void SelfTestLogEntry::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void SelfTestLogEntry::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
