#pragma once

#include "datastructs/Json.h"
#include "datastructs/SelfTestLogEntry.h"
#include "datastructs/SmartAttribute.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// A SMART snapshot of one drive: attributes, overall verdict and self-test log.
class Smart {
public:
    // Whether there is anything to show: attributes or a health verdict.
    bool HasData() const;

    // RawValue of the first attribute whose Name matches byte for byte, with blanks, tabs and
    // commas stripped from both ends; empty when there is none.
    std::string GetAttributeValue(const std::string& name) const;

    // The raw "Reallocated_Sector_Ct" as a number, or defaultValue when it is missing or
    // does not read as a signed 32-bit number.
    std::int32_t GetReallocatedSectorCount(std::int32_t defaultValue) const;

    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::vector<SmartAttribute> SmartAttributes;
    std::string OverallHealth;
    std::vector<SelfTestLogEntry> SelfTestLogs;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
