#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Details of a drive self-test, or of the self-test run within an erasure.
class SelfTest {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string StorageDeviceUUID;
    std::int32_t TestType = 0;
    std::int32_t Result = 1;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
