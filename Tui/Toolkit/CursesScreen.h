#pragma once

#include "Tui/Toolkit/Screen.h"

#include <memory>
#include <string>

namespace Tui::Tk {

// The terminal through ncursesw. Opened on duplicates of the terminal's descriptors;
// descriptors 1 and 2 point at the null device while it is open, so no stray print
// (from any thread) tears the screen. The terminal is restored on close and at exit.
class CursesScreen : public Screen {
public:
    // Null, with the reason in error, when there is no terminal to open.
    static std::unique_ptr<CursesScreen> Open(std::string& error);
    ~CursesScreen() override;

    Point Size() override;
    void Flush(const CellBuffer& cells, Point cursor, bool cursorVisible) override;
    bool GetEvent(Event& event, int timeoutMs) override;
    void Close();

private:
    CursesScreen() = default;
    int ColourPair(Attr attr, bool& bold);
    struct State;
    std::unique_ptr<State> d;
};

} // namespace Tui::Tk
