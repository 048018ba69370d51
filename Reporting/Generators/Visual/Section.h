#pragma once

#include "Reporting/Generators/Visual/Item.h"

#include <string>
#include <vector>

namespace Reporting::Generators::Visual {

enum SectionType : int {
    TwoColumn = 0,
    TwoColumnNoDivider = 1,
    Grid = 2,
};

// A titled list of items, drawn at once by the renderer.
struct Section {
    int type = TwoColumn;
    // Empty for the continuation of a section on a new page.
    std::string title;
    std::vector<Item> items;
    // Set by the renderer's layout.
    int totalHeight = 0;
    int halfHeight = 0;
};

} // namespace Reporting::Generators::Visual
