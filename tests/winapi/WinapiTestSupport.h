#pragma once

#include "winapi/base/Types.h"

namespace WinapiTestSupport {

// What an out value or the last error is set to before a call, so a call that leaves it alone shows.
inline constexpr DWORD Sentinel = 0xDEADBEEF;

} // namespace WinapiTestSupport
