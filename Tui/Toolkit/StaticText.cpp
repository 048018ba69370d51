/*
 * Breaks a text into lines that fit the view and paints them from the top. The wrapping is done
 * anew at each draw, so a changed text or size needs no other update.
 */
#include "Tui/Toolkit/StaticText.h"

#include "Tui/Toolkit/Utf8.h"

namespace Tui::Tk {

StaticText::StaticText(const Rect& bounds, std::string t)
    : View(bounds)
    , text(std::move(t))
{
}

const Palette& StaticText::getPalette() const
{
    static const Palette p { 6 };
    return p;
}

std::vector<std::string> StaticText::Wrap(const std::string& text, int width)
{
    std::vector<std::string> lines;
    if (width <= 0)
        return lines;
    const std::u32string all = Utf8::ToCellsKeepingBreaks(text);
    std::u32string line;
    std::size_t i = 0;
    // Runs one step past the last character, so the final line is stored by the same branch as a
    // line break.
    while (i <= all.size()) {
        if (i == all.size() || all[i] == U'\n') {
            lines.push_back(Utf8::Encode(line));
            line.clear();
            ++i;
            continue;
        }
        // The next word with the blanks before it.
        std::size_t j = i;
        while (j < all.size() && all[j] == U' ')
            ++j;
        while (j < all.size() && all[j] != U' ' && all[j] != U'\n')
            ++j;
        const std::u32string chunk = all.substr(i, j - i);
        // Blanks travel with the word after them, so they are kept inside a line and dropped at a
        // wrap. At width 6, "ab  cd ef" fills a line with "ab  cd"; " ef" no longer fits, so "ef"
        // starts the next one.
        if (static_cast<int>(line.size() + chunk.size()) <= width) {
            line += chunk;
        } else {
            const std::size_t start = chunk.find_first_not_of(U' ');
            // Blanks with no word after them that don't fit are dropped rather than starting a
            // line.
            if (start == std::u32string::npos) {
                i = j;
                continue;
            }
            std::u32string word = chunk.substr(start);
            if (!line.empty()) {
                lines.push_back(Utf8::Encode(line));
                line.clear();
            }
            // At width 3, "abcdefgh" stores "abc" and "def" and leaves "gh" as the start of a line
            // that later words may join.
            while (static_cast<int>(word.size()) > width) {
                lines.push_back(Utf8::Encode(word.substr(0, static_cast<std::size_t>(width))));
                word.erase(0, static_cast<std::size_t>(width));
            }
            line = word;
        }
        i = j;
    }
    // The final step stores a line even when it is empty. It is kept only after a closing line
    // break, so an empty text gives no lines.
    if (!lines.empty() && lines.back().empty() && (text.empty() || text.back() != '\n'))
        lines.pop_back();
    return lines;
}

void StaticText::draw(Canvas& canvas)
{
    const Attr attr = mapColor(1);
    const std::vector<std::string> lines = Wrap(text, size.x);
    for (int row = 0; row < size.y; ++row) {
        DrawBuffer b(size.x);
        b.MoveChar(0, U' ', attr, size.x);
        if (row < static_cast<int>(lines.size()))
            b.MoveStr(0, lines[static_cast<std::size_t>(row)], attr);
        canvas.WriteLine(0, row, size.x, 1, b);
    }
}

} // namespace Tui::Tk
