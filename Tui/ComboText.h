#pragma once

#include <string>

namespace Tui::ComboText {

// The placeholder both combo boxes show while nothing is chosen.
std::string NoSelection();
// A header or entry text: cut with an ellipsis to width bytes and centred in width columns.
std::string Fit(const std::string& text, int width);
// A text centred over width columns.
std::string Centre(const std::string& text, int width);

} // namespace Tui::ComboText
