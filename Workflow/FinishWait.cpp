#include "Workflow/FinishWait.h"

namespace Workflows {

bool FinishWait::Until(std::unique_lock<std::mutex>& guard, std::condition_variable& ended,
                       const std::atomic<bool>& finished, const std::function<bool()>& shuttingDown,
                       std::chrono::milliseconds interval)
{
    while (!finished) {
        ended.wait_for(guard, interval, [&finished] {
            return finished.load();
        });
        if (finished)
            break;
        guard.unlock();
        const bool ending = shuttingDown();
        guard.lock();
        if (ending && !finished)
            return false;
    }
    return true;
}

} // namespace Workflows
