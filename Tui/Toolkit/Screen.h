#pragma once

#include "Tui/Toolkit/CellBuffer.h"
#include "Tui/Toolkit/Event.h"

namespace Tui::Tk {

// The terminal (or a stand-in for it) that a program draws on and reads input from.
class Screen {
public:
    virtual ~Screen() = default;
    // Current size in columns and rows; it may change between calls.
    virtual Point Size() = 0;
    // Shows the cells and puts the cursor at cursor (hidden when not visible).
    virtual void Flush(const CellBuffer& cells, Point cursor, bool cursorVisible) = 0;
    // Waits at most timeoutMs for one input event; false when none came.
    virtual bool GetEvent(Event& event, int timeoutMs) = 0;
};

} // namespace Tui::Tk
