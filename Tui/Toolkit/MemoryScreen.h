#pragma once

#include "Tui/Toolkit/Screen.h"

#include <deque>
#include <functional>
#include <string>

namespace Tui::Tk {

// A screen in memory: tests script keys, mouse and size changes and read back every
// cell with its colours after each flush.
class MemoryScreen : public Screen {
public:
    explicit MemoryScreen(int width = 80, int height = 25);

    Point Size() override { return size; }
    void Flush(const CellBuffer& cells, Point cursor, bool cursorVisible) override;
    bool GetEvent(Event& event, int timeoutMs) override;

    void PushKey(std::uint32_t key);
    // Each character of the UTF-8 text as a typed key.
    void PushText(const std::string& text);
    void PushMouse(std::uint16_t what, Point where, std::uint8_t buttons = mbLeftButton, std::uint8_t wheel = 0);
    // Left press and release at one cell.
    void PushClick(Point where);
    void PushEvent(const Event& event);
    // The size changes when this entry of the script is reached.
    void PushResize(int width, int height);
    void Resize(int width, int height) { size = { width, height }; }
    bool HasInput() const { return !script.empty(); }
    // Called when the script is empty and the program waits for input.
    std::function<void()> onStarved;
    // How long an empty script waits, at most the program's time-out.
    int starvedWaitMs = 1;

    const CellBuffer& Cells() const { return shown; }
    std::string Text(int x, int y, int count = -1) const { return shown.Text(x, y, count); }
    Attr AttrAt(int x, int y) const { return shown.At(x, y).attr; }
    Point Cursor() const { return cursor; }
    bool CursorVisible() const { return cursorVisible; }
    int Flushes() const { return flushes; }

private:
    struct Entry {
        Event event;
        bool resize = false;
        Point size;
    };
    Point size;
    std::deque<Entry> script;
    CellBuffer shown;
    Point cursor;
    bool cursorVisible = false;
    int flushes = 0;
};

} // namespace Tui::Tk
