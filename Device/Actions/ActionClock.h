#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

// Every clock reading and wait of the device actions goes through one of these, so
// that the long waits of a pass (a reopen, retries, cooling) can be stepped through
// at once in tests. The default is the machine's clocks and a real sleep.
class ActionClock {
public:
    virtual ~ActionClock() = default;

    // Wall-clock time in 100-nanosecond units since 1970-01-01 UTC.
    virtual std::int64_t Now() const;
    // A monotonic reading in nanoseconds.
    virtual std::int64_t SteadyNanoseconds() const;
    // Blocks the calling thread for about the given time.
    virtual void Sleep(std::chrono::milliseconds duration);
    // Lets other threads run.
    virtual void Yield();

    // The shared clock of the machine: the real one unless SetSystem gave another.
    static std::shared_ptr<ActionClock> System();
    // Makes clock the one every action and operation made from now on takes (nullptr:
    // the real one again). A program whose drives all run on an emulated machine's time
    // sets one that runs as fast, so its waits for the drives pass as quickly.
    static void SetSystem(std::shared_ptr<ActionClock> clock);
};
