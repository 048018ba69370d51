#include "Tui/Toolkit/InputLine.h"

#include "Tui/Toolkit/Utf8.h"

#include <algorithm>

namespace Tui::Tk {

InputLine::InputLine(const Rect& bounds, std::size_t m)
    : View(bounds)
    , maxLen(m)
{
    options |= ofSelectable | ofFirstClick;
    state |= sfCursorVis;
}

const Palette& InputLine::getPalette() const
{
    static const Palette p { 19, 19, 20, 21 };
    return p;
}

void InputLine::setData(const std::string& text)
{
    data = std::string(Utf8::CutBytes(text, maxLen));
    curPos = data.size();
    firstPos = 0;
    selStart = selEnd = 0;
    adjustFirst();
    drawView();
}

void InputLine::selectAll(bool enable)
{
    selStart = 0;
    selEnd = enable ? data.size() : 0;
    curPos = selEnd;
    firstPos = 0;
    adjustFirst();
    drawView();
}

void InputLine::setState(std::uint16_t flag, bool enable)
{
    const bool wasSelected = getState(sfSelected);
    View::setState(flag, enable);
    if ((flag & sfSelected) && wasSelected != enable)
        selectAll(enable);
}

std::size_t InputLine::prevChar(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    std::size_t p = pos - 1;
    while (p > 0 && (static_cast<unsigned char>(data[p]) & 0xC0) == 0x80)
        --p;
    return p;
}

std::size_t InputLine::nextChar(std::size_t pos) const
{
    if (pos >= data.size())
        return data.size();
    return std::min(data.size(), pos + Utf8::CharLength(data, pos));
}

void InputLine::adjustFirst()
{
    const int room = std::max(1, size.x - 2);
    if (curPos < firstPos)
        firstPos = curPos;
    while (Utf8::Width(std::string_view(data).substr(firstPos, curPos - firstPos)) >= room && firstPos < curPos)
        firstPos = nextChar(firstPos);
}

void InputLine::deleteSelection()
{
    if (selStart == selEnd)
        return;
    data.erase(selStart, selEnd - selStart);
    curPos = selStart;
    selStart = selEnd = 0;
}

void InputLine::draw(Canvas& canvas)
{
    const Attr attr = mapColor(IsFocused() ? 2 : 1);
    const Attr selAttr = mapColor(3);
    const Attr arrowAttr = mapColor(4);
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', attr, size.x);
    int col = 1;
    for (std::size_t pos = firstPos; pos < data.size() && col < size.x - 1;) {
        const std::size_t len = Utf8::CharLength(data, pos);
        const bool inSel = selStart != selEnd && pos >= selStart && pos < selEnd && IsFocused();
        b.MoveStr(col, std::string_view(data).substr(pos, len), inSel ? selAttr : attr, 1);
        pos += len;
        ++col;
    }
    if (firstPos > 0)
        b.MoveChar(0, U'◄', arrowAttr, 1);
    if (Utf8::Width(std::string_view(data).substr(firstPos)) > size.x - 2)
        b.MoveChar(size.x - 1, U'►', arrowAttr, 1);
    canvas.WriteLine(0, 0, size.x, 1, b);
    setCursor(1 + Utf8::Width(std::string_view(data).substr(firstPos, curPos - firstPos)), 0);
}

void InputLine::handleEvent(Event& event)
{
    View::handleEvent(event);
    if (getState(sfDisabled))
        return;
    if (event.what == evMouseDown) {
        const int x = makeLocal(event.where).x - 1;
        std::size_t pos = firstPos;
        for (int col = 0; col < x && pos < data.size(); ++col)
            pos = nextChar(pos);
        curPos = pos;
        selStart = selEnd = 0;
        adjustFirst();
        drawView();
        clearEvent(event);
        return;
    }
    if (event.what != evKeyDown || !IsFocused())
        return;
    switch (event.key) {
    case kbLeft:
        curPos = prevChar(curPos);
        selStart = selEnd = 0;
        break;
    case kbRight:
        curPos = nextChar(curPos);
        selStart = selEnd = 0;
        break;
    case kbHome:
        curPos = 0;
        selStart = selEnd = 0;
        break;
    case kbEnd:
        curPos = data.size();
        selStart = selEnd = 0;
        break;
    case kbBack:
        if (selStart != selEnd)
            deleteSelection();
        else if (curPos > 0) {
            const std::size_t p = prevChar(curPos);
            data.erase(p, curPos - p);
            curPos = p;
        }
        break;
    case kbDel:
        if (selStart != selEnd)
            deleteSelection();
        else if (curPos < data.size())
            data.erase(curPos, nextChar(curPos) - curPos);
        break;
    default:
        if (event.key >= 32 && event.key < kbSpecial && !event.text.empty()) {
            const std::size_t keepSel = selStart != selEnd ? selEnd - selStart : 0;
            // A character that does not fit whole is refused.
            if (data.size() - keepSel + event.text.size() > maxLen) {
                clearEvent(event);
                return;
            }
            deleteSelection();
            data.insert(curPos, event.text);
            curPos += event.text.size();
            break;
        }
        return;
    }
    adjustFirst();
    drawView();
    clearEvent(event);
}

} // namespace Tui::Tk
