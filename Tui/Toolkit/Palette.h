#pragma once

#include <cstdint>
#include <vector>

namespace Tui::Tk {

// A view's palette: entry i (from 1) names an index into its owner's palette; the
// outermost palette (the program's) holds the attribute bytes themselves.
using Palette = std::vector<std::uint8_t>;

} // namespace Tui::Tk
