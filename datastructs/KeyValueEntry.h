#pragma once

#include "datastructs/Json.h"

#include <string>

namespace Common::DataStructs {

// One named value with a word that tells how to read it; written the same in both forms.
class KeyValueEntry {
public:
    KeyValueEntry() = default;
    KeyValueEntry(std::string key, std::string value, std::string type);

    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string Key;
    std::string Value;
    std::string Type;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
