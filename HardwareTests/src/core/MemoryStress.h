#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

// The fill and the check move runs of this many whole blocks (just under 64 KiB) at a
// time, copied from and compared with the pattern repeated over one run, which stays in
// the cache; a stop is asked for between runs, well under a millisecond apart.
inline constexpr std::size_t RunBlocks = 255;

// Writes the pattern as it is now into run, blocks times over.
void repeatPattern(unsigned char* run, std::size_t blocks);

// Fills and checks the buffer (whole blocks) pass after pass until interrupted() says
// so, testing after every run of blocks; fails once five passes have found a block that
// differs. afterFill(buffer, size, pass) runs between the fill and the check of each pass;
// tests change the buffer there. A template, so that the test for a stop costs no more
// than the call it makes.
template <class Interrupted, class AfterFill>
Outcome runPasses(unsigned char* buffer, std::size_t size, Interrupted&& interrupted, AfterFill&& afterFill)
{
    const std::size_t blocks = size / BlockSize;
    int failures = 0;
    if (interrupted())
        return Outcome::Passed;
    std::vector<unsigned char> runBuffer(RunBlocks * BlockSize);
    unsigned char* const run = runBuffer.data();
    for (int pass = 0;; ++pass) {
        repeatPattern(run, RunBlocks);
        for (std::size_t b = 0; b < blocks; b += RunBlocks) {
            const std::size_t n = blocks - b < RunBlocks ? blocks - b : RunBlocks;
            std::memcpy(buffer + b * BlockSize, run, n * BlockSize);
            if (interrupted())
                return Outcome::Passed;
        }
        afterFill(buffer, blocks * BlockSize, pass);
        bool stopped = false;
        for (std::size_t b = 0; b < blocks; b += RunBlocks) {
            const std::size_t n = blocks - b < RunBlocks ? blocks - b : RunBlocks;
            if (std::memcmp(buffer + b * BlockSize, run, n * BlockSize) != 0) {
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
