#pragma once

#include "datastructs/Json.h"

#include <string>

namespace Common::DataStructs {

// One remark of a hardware test result.
class TestNote {
public:
    // "Context: Note", as the report preview and the XML report show it.
    std::string ToString() const;

    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string Context;
    std::string Note;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
