#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Details of an erasure.
class WipeOperation {
public:
    // The report form leaves out FirmwareOverwrites.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string StorageDeviceUUID;
    std::string PatternId;
    std::string PatternName;
    std::int32_t OverwritePasses = 0;
    std::string FirmwareOverwrites;
    std::uint64_t ReadErrors = 0;
    std::uint64_t WriteErrors = 0;
    std::uint64_t DirtySectors = 0;
    bool HPAFound = false;
    bool HPARemoved = false;
    bool DCOFound = false;
    bool DCORemoved = false;
    bool DCOLockFound = false;
    bool DCOLockRemoved = false;
    std::string DCOLockWarning;
    bool AMAXFound = false;
    bool AMAXRemoved = false;
    bool SecurityLocked = false;
    bool SecurityFrozenFound = false;
    bool SecurityFrozenRemoved = false;
    std::string PreSmartOverall;
    std::string PostSmartOverall;
    std::uint64_t TotalSectors = 0;
    std::uint64_t SectorsOverwritten = 0;
    std::uint64_t SectorsNotOverwritten = 0;
    std::uint64_t SectorsVerified = 0;
    std::int32_t EnhancedSecureErasePasses = 0;
    std::int32_t SanitizeDeviceCryptoErasePasses = 0;
    std::int32_t SanitizeDeviceBlockErasePasses = 0;
    std::int32_t SanitizeDeviceOverwritePasses = 0;
    std::int32_t TcgFirmwarePasses = 0;
    std::int32_t FormatUnitPasses = 0;
    std::int32_t TrimPasses = 0;
    // ClassificationLevel codes; nothing is reached until the erasure is classified.
    std::int32_t NistWipeLevel = 1;
    std::int32_t RequiredNistWipeLevel = 1;
    std::string NistWipeLevelReason;
    std::int32_t IeeeErasureLevel = 1;
    std::int32_t RequiredIeeeErasureLevel = 1;
    std::string IeeeErasureLevelReason;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
