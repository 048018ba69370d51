#pragma once

namespace zkq::vormish {

// The state of one on-screen key, shown through its "state" property.
enum class KeyState { Disabled = 0, Untested = 1, Active = 2, Tested = 3 };

} // namespace zkq::vormish
