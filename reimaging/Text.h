#pragma once

#include <string>
#include <string_view>

namespace tov::imaging {

// The system's wide text: UTF-16 on Windows, where every wide call takes it; the host's
// wchar_t here, as the stand-in's wide calls take it.
using WideString = std::wstring;

// Invalid sequences become U+FFFD instead of failing; empty gives empty.
WideString utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);
// Text in UTF-16 code units whatever the host's wchar_t, as the WIM API hands back.
std::string utf16_units_to_utf8(std::u16string_view text);

// Without leading and trailing blanks, tabs, line feeds and carriage returns.
std::string trim_whitespace(std::string_view text);

} // namespace tov::imaging
