#pragma once

#include "datastructs/Json.h"
#include "datastructs/TestNote.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Common::DataStructs {

// One hardware test's result as it reaches the report.
class TestResultInfo {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t Id = 0;
    std::int32_t Category = 0;
    std::string Name;
    std::vector<TestNote> Notes;
    // Each map is written with its keys in ascending byte order.
    std::vector<std::map<std::string, std::string>> Details;
    // 0 Pass, 1 Fail, 2 Skipped, 3 Not Performed, 4 Not Supported; a result nobody filled
    // must not read as a pass.
    std::int32_t Result = 3;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
