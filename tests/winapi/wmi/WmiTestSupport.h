#pragma once

#include "winapi/wmi/WmiValue.h"

#include <cstdint>
#include <string>

namespace WmiTestSupport {

// A property's text, "<null>" when it is missing or not a string.
inline std::string TextOf(const winapi::wmi::WmiRow& row, const char* name)
{
    const auto* value = winapi::wmi::FindProperty(row, name);
    return value && value->Type() == VT_BSTR ? value->TextValue() : std::string("<null>");
}

// A property's number, -1 when it is missing, null or a string.
inline std::int64_t NumberOf(const winapi::wmi::WmiRow& row, const char* name)
{
    const auto* value = winapi::wmi::FindProperty(row, name);
    return value && !value->IsNull() && value->Type() != VT_BSTR ? value->Integer() : -1;
}

} // namespace WmiTestSupport
