#pragma once

#include "builder/image/Options.h"

#include <optional>

// The product the record has chosen, among those of its architecture; none while no product
// is chosen or the index lies outside that list.
std::optional<ToolInfo> chosenProduct(const Options& options);
