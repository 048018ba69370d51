#include "datastructs/WipeOperation.h"

namespace Common::DataStructs {

template <class W>
void WipeOperation::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "StorageDeviceUUID", StorageDeviceUUID);
    Json::Field(writer, "PatternId", PatternId);
    Json::Field(writer, "PatternName", PatternName);
    Json::Field(writer, "OverwritePasses", OverwritePasses);
    if constexpr (!Json::IsReportForm<W>) {
        Json::Field(writer, "FirmwareOverwrites", FirmwareOverwrites);
    }
    Json::Field(writer, "ReadErrors", ReadErrors);
    Json::Field(writer, "WriteErrors", WriteErrors);
    Json::Field(writer, "DirtySectors", DirtySectors);
    Json::Field(writer, "HPAFound", HPAFound);
    Json::Field(writer, "HPARemoved", HPARemoved);
    Json::Field(writer, "DCOFound", DCOFound);
    Json::Field(writer, "DCORemoved", DCORemoved);
    Json::Field(writer, "DCOLockFound", DCOLockFound);
    Json::Field(writer, "DCOLockRemoved", DCOLockRemoved);
    Json::Field(writer, "DCOLockWarning", DCOLockWarning);
    Json::Field(writer, "AMAXFound", AMAXFound);
    Json::Field(writer, "AMAXRemoved", AMAXRemoved);
    Json::Field(writer, "SecurityLocked", SecurityLocked);
    Json::Field(writer, "SecurityFrozenFound", SecurityFrozenFound);
    Json::Field(writer, "SecurityFrozenRemoved", SecurityFrozenRemoved);
    Json::Field(writer, "PreSmartOverall", PreSmartOverall);
    Json::Field(writer, "PostSmartOverall", PostSmartOverall);
    Json::Field(writer, "TotalSectors", TotalSectors);
    Json::Field(writer, "SectorsOverwritten", SectorsOverwritten);
    Json::Field(writer, "SectorsNotOverwritten", SectorsNotOverwritten);
    Json::Field(writer, "SectorsVerified", SectorsVerified);
    Json::Field(writer, "EnhancedSecureErasePasses", EnhancedSecureErasePasses);
    Json::Field(writer, "SanitizeDeviceCryptoErasePasses", SanitizeDeviceCryptoErasePasses);
    Json::Field(writer, "SanitizeDeviceBlockErasePasses", SanitizeDeviceBlockErasePasses);
    Json::Field(writer, "SanitizeDeviceOverwritePasses", SanitizeDeviceOverwritePasses);
    Json::Field(writer, "TcgFirmwarePasses", TcgFirmwarePasses);
    Json::Field(writer, "FormatUnitPasses", FormatUnitPasses);
    Json::Field(writer, "TrimPasses", TrimPasses);
    Json::Field(writer, "NistWipeLevel", NistWipeLevel);
    Json::Field(writer, "RequiredNistWipeLevel", RequiredNistWipeLevel);
    Json::Field(writer, "NistWipeLevelReason", NistWipeLevelReason);
    Json::Field(writer, "IeeeErasureLevel", IeeeErasureLevel);
    Json::Field(writer, "RequiredIeeeErasureLevel", RequiredIeeeErasureLevel);
    Json::Field(writer, "IeeeErasureLevelReason", IeeeErasureLevelReason);
    writer.EndObject();
}

void WipeOperation::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void WipeOperation::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

} // namespace Common::DataStructs
