#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tui::Tk::Utf8 {

// Code points of a UTF-8 text as the screen shows them: invalid bytes become U+FFFD and
// characters below 32 their code page 437 glyph (0x18 an up arrow, 0x19 a down arrow).
std::u32string ToCells(std::string_view text);
// The code point of one cell's character from a control byte (below 32), else the character.
char32_t Glyph(char32_t c);
// As ToCells, but line breaks stay line breaks.
std::u32string ToCellsKeepingBreaks(std::string_view text);
std::string Encode(char32_t c);
std::string Encode(const std::u32string& text);
// Columns the text takes (one per code point).
int Width(std::string_view text);
// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string_view CutBytes(std::string_view text, std::size_t maxBytes);
// Byte length of the character that starts at text[pos] (1 for an invalid byte).
std::size_t CharLength(std::string_view text, std::size_t pos);
// A plain ASCII character for a screen without UTF-8.
char AsciiStandIn(char32_t c);
bool IsValid(std::string_view text);

} // namespace Tui::Tk::Utf8
