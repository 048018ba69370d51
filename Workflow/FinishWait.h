#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Workflows {

// The wait of a step's thread for the one end the back end's notification brings from
// another thread. It wakes on the notification and looks at least every interval, so a
// back end that shuts down never leaves the step waiting.
class FinishWait {
public:
    // True once finished holds; false when shuttingDown() held first. The guard holds the
    // lock the notifier takes, and is let go while shuttingDown() asks: the back end takes
    // locks of its own.
    static bool Until(std::unique_lock<std::mutex>& guard, std::condition_variable& ended,
                      const std::atomic<bool>& finished, const std::function<bool()>& shuttingDown,
                      std::chrono::milliseconds interval);
};

} // namespace Workflows
