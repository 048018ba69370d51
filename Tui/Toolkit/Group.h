#pragma once

#include "Tui/Toolkit/View.h"

#include <vector>

namespace Tui::Tk {

// A view made of views. Children are kept back to front; the current child gets the
// keyboard. Key and command events go to the children that pre-process, then the
// current child, then the children that post-process, stopping once one clears the event.
class Group : public View {
public:
    enum Phase { phFocused, phPreProcess, phPostProcess };

    explicit Group(const Rect& bounds);
    ~Group() override;

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    bool valid(std::uint16_t command) override;
    std::uint16_t execute() override;
    void endModal(std::uint16_t command) override;
    void setState(std::uint16_t flag, bool enable) override;

    // Puts the view in front of the others; the group owns it from now on.
    void insert(View* view);
    // Takes the view out without deleting it.
    void remove(View* view);
    void setCurrent(View* view);
    // The front-most visible, enabled, selectable child becomes current.
    void resetCurrent();
    // Moves the keyboard to the next (or previous) selectable child.
    void selectNext(bool backwards);
    // Moves the keyboard to the next (or previous) selectable view at any depth.
    void focusNext(bool backwards);
    // Runs view modally inside this group and returns the command that ended it.
    std::uint16_t execView(View* view);
    void makeFront(View* view);
    // Places a view that asks to be centred in the middle of the group.
    void centerChild(View* view);
    const std::vector<View*>& Children() const { return children; }
    // The innermost current view.
    View* FocusedLeaf();

    View* current = nullptr;
    Phase phase = phFocused;
    std::uint16_t endState = 0;

protected:
    void drawChildren(Canvas& canvas);

private:
    void deliver(View* view, Event& event);
    std::vector<View*> children;
};

} // namespace Tui::Tk
