/*
 * Fixes BoxLayout's direction to Horizontal, starting empty or from a list of items.
 */
#pragma once

#include "Tui/BoxLayout.h"

namespace Tui {

class HBoxLayout : public BoxLayout {
public:
    HBoxLayout()
        : BoxLayout(Horizontal, {})
    {
    }
    HBoxLayout(std::initializer_list<Item> initial)
        : BoxLayout(Horizontal, initial)
    {
    }
};

} // namespace Tui
