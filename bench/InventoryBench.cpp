// Start-up inventory: HardwareInfo::Refresh on the demo machine with this computer's
// sources, the cold first refresh and the warm ones, and each reader's share.
// lshw -json -quiet on the same machine is timed by bench/inventory_vs_lshw.sh.
#include "common/Hardware/HardwareInfo.h"
#include "common/Hardware/HardwareInfoImpl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using Common::Hardware::HardwareInfo;
using Common::Hardware::HardwareInfoImpl;

namespace {

void BM_RefreshCold(benchmark::State& state)
{
    // Only the first refresh of a process is cold: one iteration, run first.
    for (auto _ : state)
        HardwareInfo::Instance().Refresh();
}
// Benchmarks run in the order they are registered, so this line must stay above the others. It
// sets no repetitions, since a second one would already be warm; a --benchmark_repetitions flag
// would mix such runs in.
BENCHMARK(BM_RefreshCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// Warm only because BM_RefreshCold has run before it. If a filter leaves that one out, the first
// of the ten samples is the cold refresh.
void BM_Refresh(benchmark::State& state)
{
    for (auto _ : state)
        HardwareInfo::Instance().Refresh();
}
BENCHMARK(BM_Refresh)->Repetitions(10)->Iterations(1)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Every iteration makes a new HardwareInfoImpl, so a reader can't profit from what an earlier
// iteration left in the object. Creating and destroying it is part of the time. DoNotOptimize
// keeps the compiler from dropping a result that nobody uses.
template <class Reader>
void Reading(benchmark::State& state, Reader reader)
{
    for (auto _ : state) {
        HardwareInfoImpl impl;
        benchmark::DoNotOptimize(reader(impl));
    }
}

// Times Services() alone on a new object. The readers below start from a new object too, so this
// figure can be held against theirs.
void BM_Connection(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.Services();
    });
}
// Each reader has its own function and so its own name, which lets --benchmark_filter run it
// alone.
void BM_Computer(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherComputer();
    });
}
void BM_Motherboard(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherMotherboard();
    });
}
void BM_Processors(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherProcessors();
    });
}
void BM_RamSticks(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherRamSticks();
    });
}
void BM_DisplayAdapters(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherDisplayAdapters();
    });
}
void BM_Bios(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherBios();
    });
}
void BM_Displays(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherDisplays();
    });
}
void BM_Nics(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherNics();
    });
}
void BM_Batteries(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherBatteryInfo();
    });
}
void BM_StorageControllers(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherStorageControllers();
    });
}
// One figure for six readers together. Adding up the list sizes gives a single value that uses
// every result; the sum itself has no meaning. The language doesn't fix the order in which the six
// calls run, so none may depend on another having gone first.
void BM_InputAndSoundDevices(benchmark::State& state)
{
    Reading(state, [](HardwareInfoImpl& impl) {
        return impl.GatherKeyboards().size() + impl.GatherPointingDevices().size() + impl.GatherMicrophones().size()
            + impl.GatherSpeakers().size() + impl.GatherMultimediaCards().size() + impl.GatherOpticalDrives().size();
    });
}
// No iteration count is set from here on, so the library repeats each reader until the time is
// long enough to average. In a full run both refresh benchmarks come first, so these are warm
// costs.
BENCHMARK(BM_Connection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Computer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Motherboard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Processors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSticks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayAdapters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bios)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Displays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batteries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageControllers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputAndSoundDevices)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Created before any benchmark runs, so Qt code in the readers finds an application object.
    // The BENCHMARK lines have already registered everything by the time main starts.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
