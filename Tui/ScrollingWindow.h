#pragma once

#include "Tui/Toolkit/Window.h"

#include <initializer_list>
#include <string>

namespace Tui {

class BoxLayout;
class Label;
class VBoxLayout;

// A window whose one vertical layout of items scrolls when the window is too low for it:
// Up, Down and the wheel step one item, and a down arrow shows while the last item is out
// of view. Items wider than the window are cut at its frame.
class ScrollingWindow : public Tk::Window {
public:
    ScrollingWindow(const Tk::Rect& bounds, const std::string& title);
    ~ScrollingWindow() override;

    void draw(Tk::Canvas& canvas) override;

    Label* ScrollIndicator() const { return indicator; }
    bool IsScrolling() const;

protected:
    // The layout that scrolls and the one that lays out the whole window (it holds the first).
    void SetLayouts(VBoxLayout* scrolled, BoxLayout* whole);
    // Scrolls when the window is lower than needed rows, else lays the window out in full.
    void FitTo(int needed);
    void ScrollStep(bool up);
    // One step for Up, Down or the wheel while scrolling; true when the event was taken.
    bool HandleScrollKeys(Tk::Event& event);
    // The footer, footerHeight rows at the bottom: the indicator at column 2 on its first
    // row, the buttons side by side on the row below. The focused view keeps the focus.
    void PlaceFooter(std::initializer_list<Tk::View*> buttons, int footerHeight);

    Label* indicator;

private:
    VBoxLayout* scrolledLayout = nullptr;
    BoxLayout* wholeLayout = nullptr;
};

} // namespace Tui
