// The marking pass before a firmware erase over an emulated NVMe drive of 256 MiB: the
// default 10 % sample written with the check pattern and read back, beside a plain overwrite
// of the same sample (what the pass costs without its read-back), and the pass as the action
// builder makes it, which also reads as many unmarked sectors and keeps their digests; and
// what the check after the erase adds to its read-back of both: as many sectors drawn away
// from every sector the drive was asked about, read, and each judged against what the erase
// may leave, also after a crypto erase where every sector reads as noise. The drive's medium is a file in a
// temporary machine folder.
//
//   bench_PreFirmwareBench [--benchmark_repetitions=N ...]

#include "Device/Actions/ErasedContent.h"
#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/Actions/SectorMap.h"
#include "Device/AccessedSectors.h"
#include "Device/Actions/UnmarkedSample.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/DeviceManager.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr std::uint64_t DriveSectors = (256ull << 20) / EraseTestDrives::kSectorSize;
constexpr std::uint32_t SamplePercent = 10;
constexpr std::uint32_t SampleSeed = 7;

device_ptr_t& Drive()
{
    static device_ptr_t drive;
    return drive;
}

std::shared_ptr<SectorMap> Sample(IDevice& device)
{
    auto map = std::make_shared<SectorMap>(device.GetSectorCount(),
                                           device.GetPhysicalSectorSize() / device.GetLogicalSectorSize(), 0, 0);
    map->Seed(SampleSeed);
    map->SelectPercentage(SamplePercent);
    return map;
}

// The pass given as many unmarked sectors to read beside its sample, or none.
template <class Pass>
void Prepare(Pass& pass, const device_ptr_t& device, const SectorMap& map, bool unmarked)
{
    if constexpr (std::is_same_v<Pass, PreFirmware>) {
        if (unmarked) {
            auto beside = std::make_shared<SectorMap>(
                device->GetSectorCount(), device->GetPhysicalSectorSize() / device->GetLogicalSectorSize(), 0, 0);
            beside->Seed(SampleSeed + 1);
            beside->SelectOutside(map);
            pass.SetUnmarkedSample(std::make_shared<UnmarkedSample>(device, beside));
        }
    }
}

template <class Pass, bool Unmarked = false>
void MarkSample(benchmark::State& state)
{
    const device_ptr_t& device = Drive();
    std::atomic<bool> cancel { false };
    std::uint64_t sectors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto map = Sample(*device);
        sectors = map->GetSelectedCount();
        Pass pass(device, map, std::make_shared<Buffers::VerifiableRandom>(), false, false, -1);
        Prepare(pass, device, *map, Unmarked);
        state.ResumeTiming();
        if (pass.Execute(cancel) != Common::DataStructs::ActionState::Success) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sectors * device->GetLogicalSectorSize()));
    state.counters["sample_sectors"] = static_cast<double>(sectors);
}

// The sample the check after the erase draws and reads beside the other two: read with the
// one-byte-value test of each sector alone (as it was read before every sector was judged),
// or with each sector judged against what the erase may leave (ErasedContent). What the
// drive was asked about is taken once, before the first run: each run's own reads would
// otherwise leave less to draw from for the next. The noise runs come after a crypto erase
// of the drive, so that every sector reads as noise and the whole judgement runs.
const std::vector<SectorRange>& AskedBefore()
{
    static const std::vector<SectorRange> before = [] {
        const AccessedSectors* accessed = Drive()->GetAccessedSectors();
        return accessed ? accessed->Runs() : std::vector<SectorRange> {};
    }();
    return before;
}

template <bool Judged, bool Noise>
void ReadFreshSample(benchmark::State& state)
{
    const device_ptr_t& device = Drive();
    std::atomic<bool> cancel { false };
    std::uint64_t sectors = 0;
    const std::vector<SectorRange>& before = AskedBefore();
    // A new key, once: from then on every sector reads as noise.
    static const bool scrambled = Noise && [&device] {
        if (device->FirmwareErase(FirmwareEraseType::NvmeFormatCrypto) != Common::DataStructs::ErrorCode::Success) {
            return false;
        }
        // The drive formats in its own (scaled) time: wait until it reads again.
        for (int attempt = 0; attempt < 500; ++attempt) {
            AlignedBuffer first;
            if (!first.Resize(device->GetLogicalSectorSize())) {
                return false;
            }
            first.SetFirstSector(0);
            first.SetSectorCount(1);
            if (device->Read(first) == Common::DataStructs::ErrorCode::Success) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }();
    if (Noise && !scrambled) {
        state.SkipWithError("the crypto erase failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto marked = Sample(*device);
        auto beside = std::make_shared<SectorMap>(*marked);
        beside->Seed(SampleSeed + 1);
        beside->SelectOutside(*marked);
        state.ResumeTiming();
        std::vector<SectorRange> seen = marked->GetRanges();
        seen.insert(seen.end(), beside->GetRanges().begin(), beside->GetRanges().end());
        seen.insert(seen.end(), before.begin(), before.end());
        std::sort(seen.begin(), seen.end(), [](const SectorRange& a, const SectorRange& b) {
            return a.start < b.start;
        });
        auto fresh = std::make_shared<SectorMap>(*marked);
        fresh->SelectAwayFrom(seen, beside->GetSelectedCount(), beside->GetRanges().size());
        sectors = fresh->GetSelectedCount();
        UnmarkedSample sample(device, fresh);
        const ErasedContent content(device->GetLogicalSectorSize());
        if ((Judged ? sample.Judge(cancel, content) : sample.Record(cancel))
            != Common::DataStructs::ErrorCode::Success) {
            state.SkipWithError("the read failed");
            return;
        }
        if (Judged && sample.GetHoldingSectors() != 0) {
            state.SkipWithError("sectors judged kept");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sectors * device->GetLogicalSectorSize()));
    state.counters["sample_sectors"] = static_cast<double>(sectors);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    TestMachine machine;
    QJsonObject entry = EraseTestDrives::Entry(EraseTestDrives::Kind::NvmeSsd, 0);
    entry["sectors"] = static_cast<qint64>(DriveSectors);
    StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
    DeviceManager manager;
    Drive() = manager.CreateDriveForPath("\\\\.\\PhysicalDrive0");
    if (!Drive() || Drive()->GetSectorCount() != DriveSectors || Drive()->GetSupportedFirmwareEraseTypes().empty()) {
        std::fprintf(stderr, "the emulated drive is not there as described\n");
        return 1;
    }
    benchmark::RegisterBenchmark("PreFirmware/NvmeSsd256MiB/Sample10", MarkSample<PreFirmware>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PreFirmware/NvmeSsd256MiB/Sample10/WithUnmarked", MarkSample<PreFirmware, true>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Overwrite/NvmeSsd256MiB/Sample10", MarkSample<OverwriteAction>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The runs that read every sector as noise come last.
    benchmark::RegisterBenchmark("PostFirmware/NvmeSsd256MiB/Sample10/FreshSample", ReadFreshSample<false, false>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PostFirmware/NvmeSsd256MiB/Sample10/FreshSampleJudged", ReadFreshSample<true, false>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PostFirmware/NvmeSsd256MiB/Sample10/FreshSample/Noise", ReadFreshSample<false, true>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PostFirmware/NvmeSsd256MiB/Sample10/FreshSampleJudged/Noise",
                                 ReadFreshSample<true, true>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Drive().reset();
    return 0;
}
