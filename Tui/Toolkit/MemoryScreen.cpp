#include "Tui/Toolkit/MemoryScreen.h"

#include "Tui/Toolkit/Utf8.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tui::Tk {

MemoryScreen::MemoryScreen(int width, int height)
    : size { width, height }
{
}

void MemoryScreen::Flush(const CellBuffer& cells, Point c, bool visible)
{
    shown = cells;
    cursor = c;
    cursorVisible = visible;
    ++flushes;
}

bool MemoryScreen::GetEvent(Event& event, int timeoutMs)
{
    while (!script.empty()) {
        Entry e = script.front();
        script.pop_front();
        if (e.resize) {
            size = e.size;
            return false;
        }
        event = e.event;
        return true;
    }
    if (onStarved) {
        // A copy: the hook may replace itself.
        const std::function<void()> hook = onStarved;
        hook();
    }
    if (!script.empty())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, starvedWaitMs)));
    return false;
}

void MemoryScreen::PushKey(std::uint32_t key)
{
    std::string text;
    if (key >= 32 && key < kbSpecial)
        text = Utf8::Encode(static_cast<char32_t>(key));
    script.push_back({ Event::Key(key, text), false, {} });
}

void MemoryScreen::PushText(const std::string& text)
{
    for (char32_t c : Utf8::ToCells(text))
        PushKey(c);
}

void MemoryScreen::PushMouse(std::uint16_t what, Point where, std::uint8_t buttons, std::uint8_t wheel)
{
    script.push_back({ Event::Mouse(what, where, buttons, wheel), false, {} });
}

void MemoryScreen::PushClick(Point where)
{
    PushMouse(evMouseDown, where);
    PushMouse(evMouseUp, where, 0);
}

void MemoryScreen::PushEvent(const Event& event)
{
    script.push_back({ event, false, {} });
}

void MemoryScreen::PushResize(int width, int height)
{
    Entry e;
    e.resize = true;
    e.size = { width, height };
    script.push_back(e);
}

} // namespace Tui::Tk
