#include "Device/Actions/ActionClock.h"

#include "datastructs/Ticks.h"

#include <mutex>
#include <thread>

namespace {

std::mutex systemMutex;

std::shared_ptr<ActionClock>& SystemSlot()
{
    static std::shared_ptr<ActionClock> clock = std::make_shared<ActionClock>();
    return clock;
}

} // namespace

std::int64_t ActionClock::Now() const
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, Common::DataStructs::TicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t ActionClock::SteadyNanoseconds() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ActionClock::Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

void ActionClock::Yield()
{
    std::this_thread::yield();
}

std::shared_ptr<ActionClock> ActionClock::System()
{
    std::lock_guard lock(systemMutex);
    return SystemSlot();
}

void ActionClock::SetSystem(std::shared_ptr<ActionClock> clock)
{
    std::lock_guard lock(systemMutex);
    SystemSlot() = clock ? std::move(clock) : std::make_shared<ActionClock>();
}
