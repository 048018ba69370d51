/*
 * Converts text between UTF-8 and wide characters and trims blanks. On Windows the system does the
 * wide conversions; elsewhere they go one code point at a time, one wchar_t for each. Text that is
 * UTF-16 on every host takes its own route, which joins surrogate pairs itself.
 */
#include "reimaging/Text.h"

#include "winapi/base/Utf8Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tov::imaging {

namespace {

using winapi::AppendUtf8;

template <class Unit>
std::string Utf16UnitsToUtf8(std::basic_string_view<Unit> text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<std::uint16_t>(text[i]);
        // A high surrogate counts as half of a pair only when a low one follows. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step skips the second half. An
        // unpaired surrogate falls through and is passed on alone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

} // namespace

#ifdef _WIN32

WideString utf8_to_utf16(std::string_view text)
{
    // The system call treats a length of zero as an error, so empty text must not reach it.
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly: the view need not end in a NUL, and the size returned
    // counts none.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    WideString out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string utf16_to_utf8(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

#else

WideString utf8_to_utf16(std::string_view text)
{
    WideString out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // NextUtf8CodePoint moves the position on; the loop has no step of its own.
        out += static_cast<wchar_t>(winapi::NextUtf8CodePoint(text, at));
    }
    return out;
}

std::string utf16_to_utf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

#endif

std::string utf16_units_to_utf8(std::u16string_view text)
{
    return Utf16UnitsToUtf8(text);
}

std::string trim_whitespace(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    // Both positions are inclusive: in "  ab " first is 2 and last is 3, so the length is 2.
    return std::string(text.substr(first, last - first + 1));
}

} // namespace tov::imaging
