#pragma once

#include "datastructs/Json.h"
#include "datastructs/TestResultInfo.h"

#include <cstdint>
#include <vector>

namespace Common::DataStructs {

// The results of one hardware test session.
class HardwareTestOperation {
public:
    // A copy of the first result with that identifier, else an empty "Not Performed" result.
    TestResultInfo GetResult(std::int32_t id) const;
    // Identifiers below 1 never name a test.
    bool HasResult(std::int32_t id) const;

    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::vector<TestResultInfo> Results;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
