#pragma once

#include <QString>

namespace zkq::vormish {

// Seconds left as a time of day "HH:mm:ss"; empty from a day on, where there is none.
QString countdownTime(int seconds);

} // namespace zkq::vormish
