/*
 * Gives the toolkit's input line a byte limit and fixed colours.
 */
#include "Tui/LineEdit.h"

namespace Tui {

using Tk::Canvas;
using Tk::DrawBuffer;
using Tk::Event;
using Tk::MakeAttr;
using Tk::Rect;

LineEdit::LineEdit(const Rect& bounds, const QString& text, int maxLength)
    : LineEdit(bounds, maxLength)
{
    // The other constructor has set the limit by now, so it applies to this text.
    SetText(text.toStdString());
}

// A negative length becomes 0; cast directly, it would turn into a huge limit.
LineEdit::LineEdit(const Rect& bounds, int maxLength)
    : Tk::InputLine(bounds, static_cast<std::size_t>(std::max(0, maxLength)))
{
}

std::uint8_t LineEdit::mapColor(std::uint8_t index) const
{
    switch (index) {
    case 1:
        return MakeAttr(Tk::Black, Tk::LightGrey);
    case 2:
        return MakeAttr(Tk::Black, Tk::White);
    case 3:
    case 4:
        return MakeAttr(Tk::LightGrey, Tk::Black);
    default:
        return Tk::View::mapColor(index);
    }
}

} // namespace Tui
