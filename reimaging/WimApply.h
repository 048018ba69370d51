#pragma once

#include "reimaging/Progress.h"
#include "reimaging/RestoreOptions.h"
#include "reimaging/Result.h"
#include "reimaging/Text.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/Types.h"
#endif

namespace tov::imaging {

// What the WIM API's message callback keeps during one apply.
struct WimProgressContext {
    explicit WimProgressContext(ProgressCallback callback)
        : progress(std::move(callback))
    {
    }

    ProgressCallback progress;
    std::atomic<bool> cancelled { false }; // stays set once the callback said stop
    std::uint64_t bytesProcessed = 0;      // sizes of the files announced since the copy began
    double percent = 0;
    std::int64_t msRemaining = 0;
    std::uint32_t stage = 0; // 0, then Analyzing, then Applying
    std::chrono::steady_clock::time_point stageStart = std::chrono::steady_clock::now();
};

// Writes image 1 of the options' image file into target (always "W:\" here), reporting
// through progress (which may be empty). The WIM API works in a fresh folder of the
// machine's temporary folder, removed afterwards; nothing but the image lands in target. Fails with 2007 "Wimgapi: ..." when the WIM API
// or one of its entry points is missing, with the system error's result and the step as
// detail when a call fails, and with 1003 when the copy ended after progress said stop.
Result apply_wim_image(const WideString& target, const RestoreOptions& options, const ProgressCallback& progress);

// The WIM API's message callback: 0 to go on, -1 (WIM_MSG_ABORT_IMAGE) to stop.
DWORD WINAPI wim_message_callback(DWORD messageId, WPARAM wParam, LPARAM lParam, PVOID userData);

} // namespace tov::imaging
