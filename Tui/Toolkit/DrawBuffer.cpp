/*
 * Composes one row of cells from characters, plain text and text with ~ markers. All writers clip
 * to the row, so callers may pass columns outside it. Text is split into cells first, so columns
 * are counted in cells and not in bytes.
 */
#include "Tui/Toolkit/DrawBuffer.h"

#include "Tui/Toolkit/Utf8.h"

#include <algorithm>

namespace Tui::Tk {

DrawBuffer::DrawBuffer(int width)
    : cells(static_cast<std::size_t>(std::max(0, width)))
{
}

void DrawBuffer::MoveChar(int indent, char32_t ch, Attr attr, int count)
{
    // An indent of -2 with count 5 fills columns 0 to 2.
    for (int i = indent; i < indent + count && i < Width(); ++i) {
        if (i < 0)
            continue;
        if (ch != 0)
            cells[static_cast<std::size_t>(i)].ch = Utf8::Glyph(ch);
        if (attr != 0)
            cells[static_cast<std::size_t>(i)].attr = attr;
    }
}

int DrawBuffer::MoveStr(int indent, std::string_view text, Attr attr, int maxWidth)
{
    const std::u32string chars = Utf8::ToCells(text);
    int written = 0;
    for (char32_t c : chars) {
        if (maxWidth >= 0 && written >= maxWidth)
            break;
        // Columns left of the row count as written though nothing is stored, which lets a view
        // scroll text sideways: "hello" at indent -3 shows "lo" and returns 5.
        const int i = indent + written;
        if (i >= Width())
            break;
        if (i >= 0) {
            cells[static_cast<std::size_t>(i)].ch = c;
            if (attr != 0)
                cells[static_cast<std::size_t>(i)].attr = attr;
        }
        ++written;
    }
    return written;
}

int DrawBuffer::MoveCStr(int indent, std::string_view text, std::uint16_t attrPair)
{
    const Attr normal = static_cast<Attr>(attrPair & 0xFF);
    const Attr hot = static_cast<Attr>(attrPair >> 8);
    bool inHot = false;
    int written = 0;
    for (char32_t c : Utf8::ToCells(text)) {
        // A marker switches the colour and takes no column: "~O~K" writes a hot O and a normal K
        // and returns 2.
        if (c == U'~') {
            inHot = !inHot;
            continue;
        }
        const int i = indent + written;
        if (i >= Width())
            break;
        if (i >= 0) {
            cells[static_cast<std::size_t>(i)].ch = c;
            // Unlike in MoveStr, an attribute of 0 is stored here too.
            cells[static_cast<std::size_t>(i)].attr = inHot ? hot : normal;
        }
        ++written;
    }
    return written;
}

void DrawBuffer::PutAttribute(int indent, Attr attr)
{
    if (indent >= 0 && indent < Width())
        cells[static_cast<std::size_t>(indent)].attr = attr;
}

void DrawBuffer::PutChar(int indent, char32_t ch)
{
    if (indent >= 0 && indent < Width())
        cells[static_cast<std::size_t>(indent)].ch = Utf8::Glyph(ch);
}

int CStrLen(std::string_view text)
{
    int n = 0;
    for (char32_t c : Utf8::ToCells(text))
        if (c != U'~')
            ++n;
    return n;
}

char32_t HotLetter(std::string_view text)
{
    const std::u32string chars = Utf8::ToCells(text);
    // Stops one short of the end, since a marker needs a character after it. "E~x~it" gives X.
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        if (chars[i] == U'~') {
            const char32_t c = chars[i + 1];
            return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
        }
    return 0;
}

} // namespace Tui::Tk
