#pragma once

#include "Tui/Toolkit/StaticText.h"

namespace Tui {

// A one-row bar with a centred percentage, or a moving block when the amount of work
// cannot be measured. The owner sets the value and redraws.
class ProgressBar : public Tk::StaticText {
public:
    explicit ProgressBar(const Tk::Rect& bounds);

    void draw(Tk::Canvas& canvas) override;
    std::uint8_t mapColor(std::uint8_t index) const override;

    // Whole percent, clamped to 0..maximum (not a number reads 0).
    void SetValue(double v);
    double Value() const { return value; }
    void SetIndeterminate(bool on);
    bool IsIndeterminate() const { return indeterminate; }
    int BlockPosition() const { return blockPosition; }

private:
    double value = 0;
    double maximum = 100.0;
    int width;
    bool indeterminate = false;
    int blockPosition = 0;
};

} // namespace Tui
