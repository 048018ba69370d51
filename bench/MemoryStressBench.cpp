// The memory stress test's pass over 1 GiB (fill with the rotating 257-byte pattern, then
// check, testing for a stop after every run of blocks) beside a plain loop that fills the same
// buffer with memcpy and checks it with memcmp, block by block, in one run. Both report
// bytes per second over the 2 GiB each pass moves, and the process's peak RSS.
#include "HardwareTests/src/core/MemoryStress.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

namespace M = zkq::vormish::MemoryStress;
constexpr std::size_t BufferBytes = std::size_t(1) << 30;
constexpr std::size_t Blocks = BufferBytes / M::BlockSize;

// Touched once before either loop runs, so neither pays for the first page faults.
unsigned char* Buffer()
{
    static std::unique_ptr<unsigned char, decltype(&std::free)> buffer = [] {
        std::unique_ptr<unsigned char, decltype(&std::free)> b(
            static_cast<unsigned char*>(std::malloc(Blocks * M::BlockSize)), &std::free);
        std::memset(b.get(), 0, Blocks * M::BlockSize);
        return b;
    }();
    return buffer.get();
}

double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The worker's stop test is a call into Qt (QThread::isInterruptionRequested, a relaxed
// atomic read on its fast path); this one is a call of the same kind. It says stop once
// the pattern has rotated, that is at the end of the first check, however often the pass
// asks.
std::atomic<unsigned char> firstByte { 0 };
[[gnu::noinline]] bool StopRequested()
{
    return M::pattern()[0] != firstByte.load(std::memory_order_relaxed);
}

// One pass as the worker runs it, stopped at the end of its check.
void BM_WorkerPass(benchmark::State& state)
{
    unsigned char* buffer = Buffer();
    for (auto _ : state) {
        firstByte.store(M::pattern()[0]);
        const M::Outcome outcome = M::runPasses(buffer, Blocks * M::BlockSize, StopRequested);
        benchmark::DoNotOptimize(outcome);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * Blocks * M::BlockSize);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_PlainFillAndCheck(benchmark::State& state)
{
    unsigned char* buffer = Buffer();
    const unsigned char* pattern = M::pattern();
    for (auto _ : state) {
        for (std::size_t b = 0; b < Blocks; ++b)
            std::memcpy(buffer + b * M::BlockSize, pattern, M::BlockSize);
        benchmark::ClobberMemory();
        std::size_t bad = 0;
        for (std::size_t b = 0; b < Blocks; ++b)
            bad += std::memcmp(buffer + b * M::BlockSize, pattern, M::BlockSize) != 0;
        benchmark::DoNotOptimize(bad);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * Blocks * M::BlockSize);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

BENCHMARK(BM_WorkerPass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainFillAndCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
