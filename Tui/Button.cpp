#include "Tui/Button.h"

namespace Tui {

using Tk::Canvas;
using Tk::DrawBuffer;
using Tk::Event;
using Tk::MakeAttr;
using Tk::Rect;

Button::Button(const Rect& bounds, const QString& t, std::uint16_t c, std::uint16_t f)
    : Tk::Button(bounds, t.toStdString(), c, f)
{
}

std::uint8_t Button::mapColor(std::uint8_t index) const
{
    switch (index) {
    case 1:
    case 2:
        return MakeAttr(Tk::Black, Tk::White);
    case 3:
        return MakeAttr(Tk::White, Tk::Cyan);
    case 4:
        return MakeAttr(Tk::White, Tk::DarkGrey);
    case 5:
    case 6:
    case 7:
    case 8:
        return MakeAttr(Tk::Cyan, Tk::Cyan);
    case 9:
        return MakeAttr(Tk::LightBlue, Tk::White);
    default:
        return Tk::View::mapColor(index);
    }
}

} // namespace Tui
