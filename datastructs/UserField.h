#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// One custom field that travels with reports (technician, work order, a choice list...).
class UserField {
public:
    // Back to the defaults of a new record.
    void Reset();

    // The same field of the same device: Index, Name (byte for byte) and EntityId.
    bool operator==(const UserField& other) const;
    // By Index alone.
    bool operator<(const UserField& other) const;

    // The report form carries only Index, Name, Value, ValidationPattern, PatternHint,
    // DefaultValue, UseDefaultValue and ShowInEditor.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t Index = 0;
    std::string Name;
    // Several selected values are separated by commas.
    std::string Value;
    bool Required = false;
    bool IsTextField = true;
    bool IsMultiSelect = false;
    std::int32_t MaxLength = 60;
    // A choice ending with "~" is selected by default.
    std::vector<std::string> PromptOptions;
    std::string ValidationPattern;
    std::string PatternHint;
    std::string DefaultValue;
    bool UseDefaultValue = false;
    bool ShowInEditor = true;
    bool Locked = false;
    bool PerDevice = false;
    // The device whose value this is; -1 when it belongs to none.
    std::int32_t EntityId = -1;
};

} // namespace Common::DataStructs
