#include "Tui/Toolkit/MenuBox.h"

#include "Tui/Toolkit/MenuBar.h"
#include "Tui/Toolkit/Program.h"

#include <algorithm>

namespace Tui::Tk {

MenuBox::MenuBox(MenuBar& b, int index)
    : View(Rect(0, 0, 1, 1))
    , bar(&b)
{
    options |= ofSelectable;
    Open(index);
}

const Palette& MenuBox::getPalette() const
{
    static const Palette p { 2, 3, 4, 5, 6, 7 };
    return p;
}

void MenuBox::Open(int index)
{
    const int n = static_cast<int>(bar->Menus().size());
    menu = ((index % n) + n) % n;
    selected = 0;
    bar->openIndex = menu;
    const SubMenu& m = bar->Menus()[static_cast<std::size_t>(menu)];
    int nameWidth = 0;
    int keyWidth = 0;
    for (const MenuItem& item : m.items) {
        nameWidth = std::max(nameWidth, CStrLen(item.name));
        keyWidth = std::max(keyWidth, CStrLen(item.keyText));
    }
    const int w = nameWidth + (keyWidth ? keyWidth + 2 : 0) + 4;
    const int h = static_cast<int>(m.items.size()) + 2;
    int x = bar->TitleX(menu) - 1;
    if (bar->owner)
        x = std::max(0, std::min(x, bar->owner->size.x - w));
    changeBounds(Rect(x, bar->origin.y + 1, x + w, bar->origin.y + 1 + h));
    bar->drawView();
}

void MenuBox::draw(Canvas& canvas)
{
    const SubMenu& m = bar->Menus()[static_cast<std::size_t>(menu)];
    const std::uint16_t normal = getColor(0x0301);
    const std::uint16_t sel = getColor(0x0604);
    const Attr frame = static_cast<Attr>(normal & 0xFF);
    DrawBuffer top(size.x);
    top.MoveChar(0, U'─', frame, size.x);
    top.PutChar(0, U'┌');
    top.PutChar(size.x - 1, U'┐');
    canvas.WriteLine(0, 0, size.x, 1, top);
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
        const MenuItem& item = m.items[static_cast<std::size_t>(i)];
        const std::uint16_t pair = i == selected ? sel : normal;
        DrawBuffer row(size.x);
        row.MoveChar(0, U' ', frame, size.x);
        row.PutChar(0, U'│');
        row.PutChar(size.x - 1, U'│');
        row.MoveChar(1, U' ', static_cast<Attr>(pair & 0xFF), size.x - 2);
        row.MoveCStr(2, item.name, pair);
        if (!item.keyText.empty())
            row.MoveStr(size.x - 2 - CStrLen(item.keyText), item.keyText, static_cast<Attr>(pair & 0xFF));
        canvas.WriteLine(0, i + 1, size.x, 1, row);
    }
    DrawBuffer bottom(size.x);
    bottom.MoveChar(0, U'─', frame, size.x);
    bottom.PutChar(0, U'└');
    bottom.PutChar(size.x - 1, U'┘');
    canvas.WriteLine(0, size.y - 1, size.x, 1, bottom);
}

void MenuBox::Pick(int item)
{
    const SubMenu& m = bar->Menus()[static_cast<std::size_t>(menu)];
    if (item < 0 || item >= static_cast<int>(m.items.size()))
        return;
    result = m.items[static_cast<std::size_t>(item)].command;
    if (Program::application && !Program::application->commandEnabled(result))
        result = 0;
    done = true;
}

std::uint16_t MenuBox::execute()
{
    Program* app = Program::application;
    done = false;
    result = 0;
    while (!done) {
        Event e;
        app->getEvent(e, false);
        if (e.what != evNothing)
            handleEvent(e);
    }
    return result;
}

void MenuBox::handleEvent(Event& event)
{
    const SubMenu& m = bar->Menus()[static_cast<std::size_t>(menu)];
    const int count = static_cast<int>(m.items.size());
    if (event.what == evKeyDown) {
        switch (event.key) {
        case kbUp:
            if (count)
                selected = (selected + count - 1) % count;
            break;
        case kbDown:
            if (count)
                selected = (selected + 1) % count;
            break;
        case kbLeft:
            Open(menu - 1);
            break;
        case kbRight:
            Open(menu + 1);
            break;
        case kbEnter:
            Pick(selected);
            break;
        case kbEsc:
        case kbF10:
            done = true;
            break;
        default: {
            const auto& menus = bar->Menus();
            for (int i = 0; i < static_cast<int>(menus.size()); ++i)
                if (menus[static_cast<std::size_t>(i)].key == event.key) {
                    Open(i);
                    drawView();
                    clearEvent(event);
                    return;
                }
            char32_t c = event.key < kbSpecial ? static_cast<char32_t>(event.key) : 0;
            if (c >= U'a' && c <= U'z')
                c = c - U'a' + U'A';
            for (int i = 0; c && i < count; ++i)
                if (HotLetter(m.items[static_cast<std::size_t>(i)].name) == c) {
                    Pick(i);
                    break;
                }
            break;
        }
        }
        drawView();
        clearEvent(event);
    } else if (event.what == evMouseDown) {
        if (mouseInView(event.where)) {
            const int row = makeLocal(event.where).y - 1;
            if (row >= 0 && row < count) {
                selected = row;
                drawView();
                Event e = event;
                while (mouseEvent(e, evMouseMove)) {}
                if (e.what == evMouseUp && mouseInView(e.where) && makeLocal(e.where).y - 1 == row)
                    Pick(row);
            }
        } else if (bar->mouseInView(event.where)) {
            const int i = bar->IndexAt(bar->makeLocal(event.where).x);
            if (i >= 0 && i != menu)
                Open(i);
            else
                done = true;
        } else {
            done = true;
        }
        drawView();
        clearEvent(event);
    }
}

} // namespace Tui::Tk
