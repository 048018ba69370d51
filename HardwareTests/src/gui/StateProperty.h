#pragma once

namespace zkq::vormish {

// The dynamic property the keyboard test's style sheet colours keys and labels by.
inline constexpr const char* StateProperty = "state";

} // namespace zkq::vormish
