#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// One finding of an operation, identified by its status code.
class OperationException {
public:
    OperationException() = default;
    // Type 0: the code with its text and nothing else.
    explicit OperationException(std::int32_t code);

    static OperationException WithType1(std::int32_t code, const std::string& information);
    static OperationException WithType2(std::int32_t code, const std::string& information);
    // Type 3: the code's "%1" is filled with the count.
    static OperationException WithSectorCount(std::int32_t code, std::uint64_t sectors);

    bool operator==(const OperationException& other) const;

    // The report form carries only Id and Message.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t Type = 0;
    std::int32_t Id = 0;
    std::string Message;
    std::string Information;
    std::uint64_t Sectors = 0;
};

} // namespace Common::DataStructs
