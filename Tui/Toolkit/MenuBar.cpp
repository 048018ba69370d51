#include "Tui/Toolkit/MenuBar.h"

#include "Tui/Toolkit/MenuBox.h"
#include "Tui/Toolkit/Program.h"

namespace Tui::Tk {

MenuBar::MenuBar(const Rect& bounds, std::vector<SubMenu> m)
    : View(bounds)
    , menus(std::move(m))
{
    options |= ofPreProcess;
    eventMask |= evBroadcast;
}

const Palette& MenuBar::getPalette() const
{
    static const Palette p { 2, 3, 4, 5, 6, 7 };
    return p;
}

int MenuBar::TitleX(int index) const
{
    int x = 1;
    for (int i = 0; i < index && i < static_cast<int>(menus.size()); ++i)
        x += CStrLen(menus[static_cast<std::size_t>(i)].name) + 2;
    return x;
}

int MenuBar::IndexAt(int x) const
{
    for (int i = 0; i < static_cast<int>(menus.size()); ++i) {
        const int start = TitleX(i);
        if (x >= start && x < start + CStrLen(menus[static_cast<std::size_t>(i)].name) + 2)
            return i;
    }
    return -1;
}

void MenuBar::draw(Canvas& canvas)
{
    const std::uint16_t normal = getColor(0x0301);
    const std::uint16_t selectedPair = getColor(0x0604);
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', static_cast<Attr>(normal & 0xFF), size.x);
    for (int i = 0; i < static_cast<int>(menus.size()); ++i) {
        const std::uint16_t pair = i == openIndex ? selectedPair : normal;
        const int x = TitleX(i);
        b.MoveChar(x, U' ', static_cast<Attr>(pair & 0xFF), CStrLen(menus[static_cast<std::size_t>(i)].name) + 2);
        b.MoveCStr(x + 1, menus[static_cast<std::size_t>(i)].name, pair);
    }
    canvas.WriteLine(0, 0, size.x, 1, b);
}

void MenuBar::handleEvent(Event& event)
{
    if (event.what == evKeyDown) {
        for (int i = 0; i < static_cast<int>(menus.size()); ++i)
            if (menus[static_cast<std::size_t>(i)].key == event.key) {
                clearEvent(event);
                Execute(i);
                return;
            }
        for (const SubMenu& m : menus)
            for (const MenuItem& item : m.items)
                if (item.key != kbNoKey && item.key == event.key) {
                    event = Event::Message(evCommand, item.command);
                    return;
                }
    } else if (event.what == evCommand && event.command == cmMenu) {
        clearEvent(event);
        Execute(0);
    } else if (event.what == evMouseDown) {
        const int i = IndexAt(makeLocal(event.where).x);
        clearEvent(event);
        if (i >= 0)
            Execute(i);
    }
}

std::uint16_t MenuBar::Execute(int index)
{
    Program* app = Program::application;
    if (!app || menus.empty())
        return 0;
    auto* box = new MenuBox(*this, index);
    app->insert(box);
    const std::uint16_t command = app->execView(box);
    app->remove(box);
    delete box;
    openIndex = -1;
    drawView();
    if (command != 0)
        putEvent(Event::Message(evCommand, command));
    return command;
}

} // namespace Tui::Tk
