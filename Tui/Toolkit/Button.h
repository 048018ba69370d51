#pragma once

#include "Tui/Toolkit/View.h"

#include <string>

namespace Tui::Tk {

enum ButtonFlags : std::uint16_t { bfNormal = 0, bfDefault = 1, bfLeftJust = 2, bfBroadcast = 4, bfGrabFocus = 8 };

// A push button: a click released inside it, Space or Enter while focused, Alt and its letter
// (or the letter alone once no focused view took it) put its command, info = the button.
class Button : public View {
public:
    Button(const Rect& bounds, std::string title, std::uint16_t command, std::uint16_t flags);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;
    virtual void drawState(Canvas& canvas, bool down);
    virtual void press();

    bool IsDown() const { return down; }

    std::string title;
    std::uint16_t command;
    std::uint16_t flags;
    bool amDefault;
    // Marker characters beside the title (for screens without colours).
    static bool showMarkers;

private:
    bool down = false;
};

} // namespace Tui::Tk
