#pragma once

#include "Tui/Toolkit/View.h"

#include <string>
#include <vector>

namespace Tui::Tk {

// Text wrapped at word boundaries to the view's width; line breaks start new lines.
class StaticText : public View {
public:
    StaticText(const Rect& bounds, std::string text);

    void draw(Canvas& canvas) override;
    const Palette& getPalette() const override;

    // The lines a text takes at a width (words longer than the width are cut).
    static std::vector<std::string> Wrap(const std::string& text, int width);

    std::string text;
};

} // namespace Tui::Tk
