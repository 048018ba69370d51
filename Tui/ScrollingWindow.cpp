/*
 * Fits a window's content to its height, either by scrolling an inner layout or by laying out the
 * whole window anew. A subclass hands over both layouts first, because FitTo and ScrollStep use
 * them without a null test. FitTo then decides the mode and keeps it in the scrolled layout's own
 * flag, which IsScrolling and the key handling read back. The result of each Scroll call sets
 * whether the arrow shows.
 */
#include "Tui/ScrollingWindow.h"

#include "Tui/Label.h"
#include "Tui/VBoxLayout.h"
#include "Tui/ViewState.h"

namespace Tui {

using Tk::Rect;

ScrollingWindow::ScrollingWindow(const Rect& bounds, const std::string& title)
    : Tk::Window(bounds, title)
    , indicator(new Label(Rect(0, 0, 4, 1), QString(QChar(0x19))))
{
}

ScrollingWindow::~ScrollingWindow()
{
    // Taken out of the window while the footer is placed anew, it may belong to no group.
    if (!indicator->owner)
        delete indicator;
}

void ScrollingWindow::SetLayouts(VBoxLayout* scrolled, BoxLayout* whole)
{
    scrolledLayout = scrolled;
    wholeLayout = whole;
}

bool ScrollingWindow::IsScrolling() const
{
    return scrolledLayout && scrolledLayout->scrolling;
}

void ScrollingWindow::FitTo(int needed)
{
    // A window of exactly the needed height does not scroll: with 20 rows needed, 20 are laid out
    // in full and 19 scroll.
    scrolledLayout->scrolling = size.y < needed;
    if (scrolledLayout->scrolling) {
        const bool fits = scrolledLayout->Scroll(true, getExtent(), this);
        fits ? indicator->hide() : indicator->show();
    } else {
        indicator->hide();
        // The layout's own indicator is a different view from the window's arrow, and the owner
        // test skips the removal when it is not in this window.
        if (scrolledLayout->Indicator()->owner == this)
            remove(scrolledLayout->Indicator());
        BoxLayout::Refit(wholeLayout, this);
    }
}

void ScrollingWindow::ScrollStep(bool up)
{
    const bool fits = scrolledLayout->Scroll(up, getExtent(), this);
    fits ? indicator->hide() : indicator->show();
    drawView();
}

bool ScrollingWindow::HandleScrollKeys(Tk::Event& event)
{
    // While nothing scrolls the event is left uncleared, so Up, Down and the wheel stay available
    // to the caller.
    if (!IsScrolling())
        return false;
    if (event.what == Tk::evKeyDown && (event.key == Tk::kbUp || event.key == Tk::kbDown))
        ScrollStep(event.key == Tk::kbUp);
    else if (event.what == Tk::evMouseWheel)
        ScrollStep(event.wheel == Tk::mwUp);
    else
        return false;
    clearEvent(event);
    return true;
}

void ScrollingWindow::PlaceFooter(std::initializer_list<Tk::View*> buttons, int footerHeight)
{
    // Re-inserting views moves the keyboard; the view that had it gets it back.
    Tk::View* focused = current;
    if (indicator->owner == this)
        remove(indicator);
    // On the first call the buttons may not be in the window yet, hence the owner test.
    for (Tk::View* view : buttons)
        if (view->owner == this)
            remove(view);
    // With 20 rows and a footer of 4, the indicator goes to row 17 and the buttons to row 18.
    const int row = size.y - footerHeight + 1;
    indicator->locate(Rect(2, row, 2 + indicator->size.x, row + indicator->size.y));
    insert(indicator);
    int x = 2;
    for (Tk::View* view : buttons) {
        view->locate(Rect(x, row + 1, x + view->size.x, row + 1 + view->size.y));
        insert(view);
        // One column stays free between buttons: after one 13 wide at column 2, the next starts at
        // 16.
        x += view->size.x + 1;
    }
    if (focused && focused->owner == this && focused->getState(Tk::sfVisible) && IsViewEnabled(focused))
        setCurrent(focused);
}

void ScrollingWindow::draw(Tk::Canvas& canvas)
{
    drawFrame(canvas);
    // Clipping keeps the origin, so children still draw in window coordinates but cannot overwrite
    // the frame.
    Tk::Canvas inside = canvas.Clipped(Rect(1, 1, size.x - 1, size.y - 1));
    drawChildren(inside);
}

} // namespace Tui
