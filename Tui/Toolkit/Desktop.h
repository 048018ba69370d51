#pragma once

#include "Tui/Toolkit/Group.h"

namespace Tui::Tk {

// The area between menu bar and status line that holds the windows and dialogs.
class Desktop : public Group {
public:
    explicit Desktop(const Rect& bounds);

    void draw(Canvas& canvas) override;
    // Centred children are centred again when the desktop changes size.
    void changeBounds(const Rect& bounds) override;
};

} // namespace Tui::Tk
