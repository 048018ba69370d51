#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// One entry of a drive's self-test log, worded by the device layer.
class SelfTestLogEntry {
public:
    // The report form leaves out Type and the NVMe diagnostic fields.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t Type = 0;
    std::string Name;
    std::string Result;
    std::int32_t RemainingPercent = 0;
    std::uint64_t LifeTimeHours = 0;
    std::uint64_t AddressOfFirstFailure = 0;
    std::string NvmeValidDiagnosticInfo;
    std::uint32_t NvmeSegmentNumber = 0;
    std::uint32_t NvmeNamespaceId = 0;
    std::uint32_t NvmeStatusCodeType = 0;
    std::uint32_t NvmeStatusCode = 0;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
