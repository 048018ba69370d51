#pragma once

#include "Tui/Toolkit/InputLine.h"

#include <QString>

namespace Tui {

// An input line whose maximum length counts UTF-8 bytes, in the program's colours.
class LineEdit : public Tk::InputLine {
public:
    LineEdit(const Tk::Rect& bounds, const QString& text, int maxLength);
    LineEdit(const Tk::Rect& bounds, int maxLength);

    std::uint8_t mapColor(std::uint8_t index) const override;
    // Copies at most the maximum length of bytes, never half a character.
    void SetText(const std::string& text) { setData(text); }
    std::string Text() { return valid(Tk::cmValid) ? Data() : std::string(); }
};

} // namespace Tui
