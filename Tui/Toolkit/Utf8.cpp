/*
 * Converts between UTF-8 bytes and the code points shown one per screen cell. A single strict
 * decoder serves the conversion to cells, the length and cutting helpers and the validity check,
 * so they agree on where characters end. Invalid input doesn't stop the conversion: it becomes a
 * replacement character, and decoding resumes at the next byte.
 */
#include "Tui/Toolkit/Utf8.h"

#include <array>

namespace Tui::Tk::Utf8 {

namespace {

// Indexed directly by the control code, so it must keep 32 entries in code order; code 0 shows as
// a blank.
constexpr std::array<char32_t, 32> kCp437Controls
    = { U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
        U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
        U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
        U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC' };

// Decodes one character at pos; returns its length, or 0 for an invalid sequence.
std::size_t DecodeOne(std::string_view s, std::size_t pos, char32_t& out)
{
    // pos must be below s.size(), as the first byte is read without a check.
    const auto c0 = static_cast<unsigned char>(s[pos]);
    if (c0 < 0x80) {
        out = c0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the length, its payload bits and the smallest code point that needs that
    // length. For C3 A9 the payload is 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
    if ((c0 & 0xE0) == 0xC0) {
        len = 2;
        cp = c0 & 0x1F;
        min = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        len = 3;
        cp = c0 & 0x0F;
        min = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        len = 4;
        cp = c0 & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up.
        return 0;
    }
    if (pos + len > s.size())
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode limit. C0 AF would decode to
    // 0x2F, which is below 0x80, so it is invalid.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

} // namespace

char32_t Glyph(char32_t c)
{
    // Tabs and line breaks become glyphs as well, which is why text that needs its lines goes
    // through ToCellsKeepingBreaks.
    if (c < 32)
        return kCp437Controls[c];
    if (c == 0x7F)
        return U'\u2302';
    return c;
}

std::u32string ToCells(std::string_view text)
{
    std::u32string out;
    // Each cell uses up at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeOne(text, pos, cp);
        if (len == 0) {
            out.push_back(U'\uFFFD');
            // Skips just one byte, so a valid character right after a broken sequence survives: E2
            // 82 41 gives two replacement characters and then "A".
            ++pos;
        } else {
            out.push_back(Glyph(cp));
            pos += len;
        }
    }
    return out;
}

std::u32string ToCellsKeepingBreaks(std::string_view text)
{
    std::u32string out;
    std::size_t start = 0;
    // A line break byte can't occur inside a multibyte character, so searching the raw bytes
    // splits none. A carriage return isn't a break and turns into its glyph.
    for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', start)) {
        out += ToCells(text.substr(start, pos - start));
        out.push_back(U'\n');
        start = pos + 1;
    }
    out += ToCells(text.substr(start));
    return out;
}

std::string Encode(char32_t c)
{
    std::string out;
    // Surrogates and values out of range have no UTF-8 form; replacing them keeps the result
    // valid.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = U'\uFFFD';
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Splits off six bits at a time from the low end: U+00E9 gives C0 | 3 = C3, then 80 | 29 =
        // A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

std::string Encode(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        out += Encode(c);
    return out;
}

int Width(std::string_view text)
{
    // Wide and combining characters count as one column each, as the cells do.
    return static_cast<int>(ToCells(text).size());
}

std::size_t CharLength(std::string_view text, std::size_t pos)
{
    char32_t cp = 0;
    const std::size_t len = DecodeOne(text, pos, cp);
    // Never 0, so a loop that advances by it always ends. pos must lie inside the text.
    return len == 0 ? 1 : len;
}

std::string_view CutBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = CharLength(text, pos);
        // Stops before a character that would cross the limit: "aé" is three bytes, and a limit of
        // 2 gives "a". The result points into the caller's bytes, which must outlive it.
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return text.substr(0, pos);
}

bool IsValid(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeOne(text, pos, cp);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

char AsciiStandIn(char32_t c)
{
    // Printable ASCII passes unchanged. Arrows, frames and blocks get a lookalike, control codes a
    // blank and everything else a question mark.
    if (c >= 32 && c < 127)
        return static_cast<char>(c);
    switch (c) {
    case U'\u2191':
    case U'\u25B2':
        return '^';
    case U'\u2193':
    case U'\u25BC':
        return 'v';
    case U'\u2192':
    case U'\u25BA':
    case U'\u00BB':
        return '>';
    case U'\u2190':
    case U'\u25C4':
    case U'\u00AB':
        return '<';
    case U'\u2500':
    case U'\u2550':
        return '-';
    case U'\u2502':
    case U'\u2551':
        return '|';
    case U'\u250C':
    case U'\u2510':
    case U'\u2514':
    case U'\u2518':
    case U'\u2554':
    case U'\u2557':
    case U'\u255A':
    case U'\u255D':
        return '+';
    case U'\u2588':
    case U'\u2593':
    case U'\u2592':
    case U'\u2591':
    case U'\u25A0':
        return '#';
    case U'\u2022':
        return '*';
    default:
        return c < 32 ? ' ' : '?';
    }
}

} // namespace Tui::Tk::Utf8
