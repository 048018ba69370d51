#pragma once

#include "Tui/Toolkit/Button.h"

#include <QString>

namespace Tui {

// A push button in the program's fixed button colours.
class Button : public Tk::Button {
public:
    Button(const Tk::Rect& bounds, const QString& title, std::uint16_t command, std::uint16_t flags);

    std::uint8_t mapColor(std::uint8_t index) const override;
};

} // namespace Tui
