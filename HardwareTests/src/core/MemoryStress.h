#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// The memory stress test's arithmetic and passes, apart from its thread so that they
// can be run over any buffer.
namespace zkq::vormish::MemoryStress {

inline constexpr std::uint64_t Reserved = 524288000;     // 500 MiB left to the system
inline constexpr std::uint64_t LowThreshold = 524288257; // 500 MiB + one block
inline constexpr std::uint64_t AssumedFree = 1048576257; // 1000 MiB + one block
inline constexpr std::size_t BlockSize = 257;
inline constexpr std::size_t Rotation = 13;
inline constexpr int MaxFailingPasses = 5;

struct Plan {
    bool lowMemory = false;    // free was below the threshold and AssumedFree was used
    std::uint64_t free = 0;    // the free memory the plan is made from
    std::uint64_t attempt = 0; // what the log line says is attempted: free less the reserve
    std::uint64_t size = 0;    // the buffer: whole blocks; 0 when not one block fits
};

// The buffer for a figure of free memory.
Plan plan(std::uint64_t freeBytes);

// The kernel's MemAvailable in bytes, read now; none when /proc/meminfo has no figure.
std::optional<std::uint64_t> availableMemory();

// Whether a buffer of that size may be taken: Linux overcommits, so a buffer above what
// the kernel can give without swapping or killing is refused here instead.
bool fits(std::uint64_t size, std::optional<std::uint64_t> available);

// The process-wide pattern (all 256 byte values in a scrambled order and one more byte);
// its rotation carries over from one pass and one run to the next.
unsigned char* pattern();
// Moves the pattern's first 13 bytes to its end.
void rotatePattern();

enum class Outcome { Passed, Failed };

// Fills and checks the buffer (whole blocks) pass after pass until interrupted() says
// so, testing after every block; fails once five passes have found a block that differs.
// afterFill(buffer, size, pass) runs between the fill and the check of each pass; tests
// change the buffer there. A template, so that the test for a stop costs no more than
// the call it makes.
template <class Interrupted, class AfterFill>
Outcome runPasses(unsigned char* buffer, std::size_t size, Interrupted&& interrupted, AfterFill&& afterFill)
{
    const std::size_t blocks = size / BlockSize;
    unsigned char* const p = pattern();
    int failures = 0;
    if (interrupted())
        return Outcome::Passed;
    for (int pass = 0;; ++pass) {
        for (std::size_t b = 0; b < blocks; ++b) {
            std::memcpy(buffer + b * BlockSize, p, BlockSize);
            if (interrupted())
                return Outcome::Passed;
        }
        afterFill(buffer, blocks * BlockSize, pass);
        bool stopped = false;
        for (std::size_t b = 0; b < blocks; ++b) {
            if (std::memcmp(buffer + b * BlockSize, p, BlockSize) != 0) {
                ++failures;
                break;
            }
            if (interrupted()) {
                stopped = true;
                break;
            }
        }
        if (stopped)
            return failures >= MaxFailingPasses ? Outcome::Failed : Outcome::Passed;
        if (failures >= MaxFailingPasses)
            return Outcome::Failed;
        rotatePattern();
        if (interrupted())
            return Outcome::Passed;
    }
}

template <class Interrupted>
Outcome runPasses(unsigned char* buffer, std::size_t size, Interrupted&& interrupted)
{
    return runPasses(buffer, size, interrupted, [](unsigned char*, std::size_t, int) {});
}

} // namespace zkq::vormish::MemoryStress
