#pragma once

#include <cstdint>

namespace Tui::Tk {

// A BIOS text attribute: low nibble foreground, high nibble background (colours 0-15).
using Attr = std::uint8_t;

constexpr Attr MakeAttr(int fg, int bg)
{
    return static_cast<Attr>((fg & 0x0F) | ((bg & 0x0F) << 4));
}
constexpr int Foreground(Attr a)
{
    return a & 0x0F;
}
constexpr int Background(Attr a)
{
    return (a >> 4) & 0x0F;
}

// BIOS colour numbers.
inline namespace ColourNames {
enum BiosColour : int {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};
} // namespace ColourNames

// One screen cell: one character (a code point) and its colours.
struct Cell {
    char32_t ch = U' ';
    Attr attr = MakeAttr(LightGrey, Black);

    friend bool operator==(const Cell&, const Cell&) = default;
};

} // namespace Tui::Tk
