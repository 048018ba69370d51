#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Details of a verification.
class VerifyOperation {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string StorageDeviceUUID;
    std::string Method;
    std::string ExpectedRepeatingBytePattern;
    std::string ExpectedPercentToVerify;
    std::string ActualPercentVerified;
    std::uint64_t TotalSectors = 0;
    std::uint64_t SectorsVerified = 0;
    std::int32_t SectorsSkippedAtBeginning = 0;
    std::int32_t SectorsSkippedAtEnd = 0;
    std::uint64_t ReadErrors = 0;
    std::uint64_t DirtySectors = 0;
    bool DCOFound = false;
    bool DCOLockFound = false;
    bool HPAFound = false;
    bool AMAXFound = false;
    bool SecurityLocked = false;
    bool SecurityFrozen = false;
    std::string PreSmartOverall;
    std::string PostSmartOverall;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
