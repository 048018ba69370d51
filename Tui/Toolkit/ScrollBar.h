#pragma once

#include "Tui/Toolkit/View.h"

namespace Tui::Tk {

// A vertical scroll bar (▲, page area, thumb, ▼). A change of its value is broadcast to
// its owner as cmScrollBarChanged, info = the bar.
class ScrollBar : public View {
public:
    explicit ScrollBar(const Rect& bounds);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;

    void setParams(int value, int min, int max, int pageStep, int arrowStep);
    void setValue(int value);
    void setRange(int min, int max);
    // Row of the thumb between the arrows.
    int ThumbRow() const;

    int value = 0;
    int minVal = 0;
    int maxVal = 0;
    int pgStep = 1;
    int arStep = 1;
};

} // namespace Tui::Tk
