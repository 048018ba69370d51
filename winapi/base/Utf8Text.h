#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace winapi {

// UTF-8 for code points, shared by the stand-in's wide calls and the layers above that
// convert the same text. Invalid input never fails: it becomes U+FFFD.
constexpr char32_t ReplacementCharacter = 0xFFFD;

// Appends the UTF-8 of one code point; a surrogate or a value past U+10FFFF gives U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

// The next code point of UTF-8 text from at, which it advances; a malformed, overlong or
// surrogate sequence gives U+FFFD and consumes its first byte only.
char32_t NextUtf8CodePoint(std::string_view text, std::size_t& at);

} // namespace winapi
