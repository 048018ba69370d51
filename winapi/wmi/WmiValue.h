#pragma once

#ifndef _WIN32

#include "winapi/com/OleAuto.h"

#include <QJsonValue>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace winapi::wmi {

// One typed property value of a WMI object, as a row of the stand-in holds it.
class WmiValue {
public:
    WmiValue() = default; // VT_NULL
    static WmiValue Null() { return {}; }
    static WmiValue Int32(std::int32_t value);
    static WmiValue UInt32(std::uint32_t value);
    static WmiValue Int64(std::int64_t value);
    static WmiValue Text(const std::string& utf8);
    static WmiValue Bool(bool value);
    static WmiValue Int32Array(std::vector<std::int32_t> values);
    static WmiValue TextArray(std::vector<std::string> values);

    // Fixture form: a string is VT_BSTR, an integer VT_I4 (VT_I8 beyond 32 bits), a
    // bool VT_BOOL, null VT_NULL, an array of integers VT_I4 | VT_ARRAY, an array of
    // strings VT_BSTR | VT_ARRAY; {"type": "VT_UI4", "value": ...} names the type.
    // False when the JSON has no such form.
    static bool FromJson(const QJsonValue& json, WmiValue* value);

    VARTYPE Type() const { return m_type; }
    bool IsNull() const { return m_type == VT_NULL; }
    std::int64_t Integer() const { return m_integer; }
    const std::string& TextValue() const { return m_text; }
    const std::vector<std::int32_t>& Integers() const { return m_integers; }
    const std::vector<std::string>& Texts() const { return m_texts; }

    // A new VARIANT owned by the caller; false when memory runs out.
    bool ToVariant(VARIANT* variant) const;

private:
    VARTYPE m_type = VT_NULL;
    std::int64_t m_integer = 0;
    std::string m_text;
    std::vector<std::int32_t> m_integers;
    std::vector<std::string> m_texts;
};

// A WMI object's properties in the class's order; names compare without regard to case.
using WmiRow = std::vector<std::pair<std::string, WmiValue>>;

const WmiValue* FindProperty(const WmiRow& row, const std::string& name);
void SetProperty(WmiRow& row, const std::string& name, WmiValue value);

} // namespace winapi::wmi

#endif
