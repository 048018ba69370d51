#pragma once

#include "Tui/Toolkit/Canvas.h"
#include "Tui/Toolkit/Event.h"
#include "Tui/Toolkit/Palette.h"
#include "Tui/Toolkit/Rect.h"

#include <cstdint>

namespace Tui::Tk {

class Group;

enum ViewState : std::uint16_t {
    sfVisible = 0x001,
    sfCursorVis = 0x002,
    sfActive = 0x010,
    sfSelected = 0x020,
    sfFocused = 0x040,
    sfDragging = 0x080,
    sfDisabled = 0x100,
    sfModal = 0x200,
};

enum ViewOptions : std::uint16_t {
    ofSelectable = 0x001,
    ofTopSelect = 0x002,
    ofFirstClick = 0x004,
    ofPreProcess = 0x010,
    ofPostProcess = 0x020,
    ofCenterX = 0x100,
    ofCenterY = 0x200,
    ofCentered = 0x300,
};

// The attribute a colour lookup gives when a palette has no such entry.
constexpr std::uint8_t kErrorAttr = 0xCF;

// The base of everything on the screen: a rectangle in its owner's coordinates that draws
// itself and handles events. Views are owned by the group they are inserted into.
class View {
public:
    explicit View(const Rect& bounds);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    virtual void draw(Canvas& canvas);
    virtual void handleEvent(Event& event);
    virtual const Palette& getPalette() const;
    // The attribute of the view's palette entry, through every owner's palette.
    virtual std::uint8_t mapColor(std::uint8_t index) const;
    // Two lookups at once: low byte and high byte of the pair.
    std::uint16_t getColor(std::uint16_t pair) const;
    virtual void setState(std::uint16_t flag, bool enable);
    bool getState(std::uint16_t flag) const { return (state & flag) == flag; }
    virtual bool valid(std::uint16_t command);
    virtual void sizeLimits(Point& min, Point& max);
    virtual void changeBounds(const Rect& bounds);
    // Runs the view modally; views that are not groups end at once.
    virtual std::uint16_t execute();
    virtual void endModal(std::uint16_t command);

    void locate(Rect bounds);
    Rect getBounds() const { return Rect(origin, origin + size); }
    Rect getExtent() const { return Rect(0, 0, size.x, size.y); }
    void show();
    void hide();
    void select();
    // True when this view is on the chain of current views from the program down.
    bool IsFocused() const;
    // True when the window holding the view is the focused one (or there is no window).
    bool InActiveWindow() const;
    void drawView();
    void clearEvent(Event& event);
    void putEvent(const Event& event);
    void message(View* receiver, std::uint16_t what, std::uint16_t command, void* info);
    Point makeLocal(Point screen) const;
    Point makeGlobal(Point local) const;
    bool mouseInView(Point screen) const;
    // Waits for the next mouse event of the mask (or a release); false on release or key.
    bool mouseEvent(Event& event, std::uint16_t mask);
    void setCursor(int x, int y) { cursor = { x, y }; }
    void showCursor() { setState(sfCursorVis, true); }
    void hideCursor() { setState(sfCursorVis, false); }

    Group* owner = nullptr;
    Point origin;
    Point size;
    Point cursor;
    std::uint16_t state = sfVisible;
    std::uint16_t options = 0;
    std::uint16_t eventMask = evMouseDown | evKeyDown | evCommand;
    std::uint16_t helpCtx = 0;
};

} // namespace Tui::Tk
