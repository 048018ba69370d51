#pragma once

namespace Workflows {

// A flag as an item parameter's text.
inline const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace Workflows
