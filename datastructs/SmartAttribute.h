#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// One row of a drive's SMART attribute table; every column is a text.
class SmartAttribute {
public:
    SmartAttribute() = default;
    // For health values without normalised columns: the other seven texts stay empty.
    SmartAttribute(std::string id, std::string name, std::string rawValue);

    // The "Flag" letters as a mask: P 0x0001, O 0x0002, S 0x0004, R 0x0008, C 0x0010,
    // K 0x0020, "+" 0xFFC0; other characters are ignored.
    std::uint16_t GetFlagBits() const;

    // The ten texts in field order, for attribute tables.
    std::vector<std::string> ToStrings() const;

    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string ID;
    std::string Name;
    std::string Flag;
    std::string Value;
    std::string Worst;
    std::string Threshold;
    std::string Type;
    std::string Updated;
    std::string WhenFailed;
    std::string RawValue;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
