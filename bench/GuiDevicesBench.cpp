// The erasure page with 64 emulated drives, on a real X server (run it under Xvfb): the
// time from the first added drive to all 64 cards laid out, in the card and the list
// layout, and the time one progress poll of 64 packets takes to reach every card, against
// the 1,000 ms between two polls and the 16.7 ms of a frame.
#include "Device/DeviceManager.h"
#include "Gui/Screens/Devices.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/DeviceView.h"
#include "Gui/Widgets/DeviceWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Options.h"
#include "eraser/CommunicationSessionWorker.h"
#include "common/Options/OptionsLoader.h"
#include "datastructs/WipeProgress.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QLayout>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets how many entries are made, how many paths are opened and the size main checks for. The "64"
// in the benchmark names is plain text and has to be changed along with it.
constexpr int DriveCount = 64;

// The one list shared by FindDrives, which fills it, both benchmarks, which only read it, and
// main, which empties it before the application and the machine go away.
std::vector<device_ptr_t>& Drives()
{
    static std::vector<device_ptr_t> drives;
    return drives;
}

// Drives of three kinds in turn, found once for every run.
void FindDrives(TestMachine& machine)
{
    using EraseTestDrives::Kind;
    const Kind kinds[] = { Kind::AtaSsd, Kind::NvmeSsd, Kind::SasHdd };
    QJsonArray entries;
    // The kinds repeat every three drives: 0 is an ATA SSD, 1 an NVMe SSD, 2 a SAS HDD, 3 an ATA
    // SSD again. With 64 drives that makes 22, 21 and 21.
    for (int i = 0; i < DriveCount; ++i) {
        QJsonObject entry = EraseTestDrives::Entry(kinds[i % 3], i);
        // Padded to three digits, so drive 7 gets BENCH007.
        entry["serial"] = QStringLiteral("BENCH%1").arg(i, 3, 10, QLatin1Char('0'));
        entries.append(entry);
    }
    StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
    // Static, so the manager outlives this function and stays alive while the drives it created
    // are in use.
    static DeviceManager manager;
    for (int i = 0; i < DriveCount; ++i) {
        device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive" + std::to_string(i));
        if (!device) {
            // A drive that can't be created is skipped here, but the list then falls short of
            // DriveCount and main returns 1 before a benchmark runs.
            continue;
        }
        device->PredictErasureLevels();
        // A distinct id for each drive, bench-0 to bench-63. Progress packets name their drive by
        // id alone.
        device->GetStorageDevice().UUID = "bench-" + std::to_string(i);
        Drives().push_back(device);
    }
}

std::unique_ptr<Devices> ShownScreen(LayoutStyle style)
{
    auto screen = std::make_unique<Devices>(Common::DataStructs::OperationType::Wipe, Options::Global(),
                                            CommunicationSessionWorker::Global());
    screen->resize(1280, 900);
    screen->show();
    QApplication::processEvents();
    // Only the card layout needs a click. For the list layout the screen is left as it opens, so
    // the list figures depend on that starting layout.
    if (style == LayoutStyle::Card) {
        screen->CardToggle()->click();
    }
    return screen;
}

// Times the 64 signals together with the layout and painting they cause. Each iteration gets a
// new, empty screen, built and destroyed while the clock is stopped.
void AddAll(benchmark::State& state, LayoutStyle style)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = ShownScreen(style);
        state.ResumeTiming();
        for (const device_ptr_t& device : Drives()) {
            emit screen->DeviceAdded(device);
        }
        // Laid out: the grid has placed every card and the window has painted them.
        screen->View()->layout()->activate();
        // Delivers the pending paint events inside the timed part. Without it the painting would
        // fall after the pause and go uncounted.
        QApplication::processEvents();
        state.PauseTiming();
        screen.reset();
        QApplication::processEvents();
        // The clock has to be running again when the iteration ends, because the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
}

// The cards are added, selected and painted before the loop, so the time covers only a poll that
// updates cards already there.
void OneProgressPoll(benchmark::State& state, LayoutStyle style)
{
    auto screen = ShownScreen(style);
    for (const device_ptr_t& device : Drives()) {
        emit screen->DeviceAdded(device);
    }
    screen->View()->ToggleDeviceSelection(true);
    QApplication::processEvents();
    double percent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Moves every poll to a new value. The count restarts with each call of this function, so
        // with one iteration per repetition the packets carry 0.5.
        percent += 0.5;
        std::vector<Common::DataStructs::WipeProgress> packets;
        for (const device_ptr_t& device : Drives()) {
            Common::DataStructs::WipeProgress packet;
            packet.StorageDeviceUUID = device->GetUuid();
            packet.State = 2;
            packet.Type = 1;
            packet.OverallPercent = percent;
            packet.StepPercent = percent;
            packet.CurrentStep = 2;
            packet.TotalSteps = 5;
            // 3,725 s is 1 h 2 min 5 s, so no part of the remaining time is zero.
            packet.SecondsRemaining = 3725;
            packet.SpeedMbps = 180;
            packet.OperationStartTime = "2026-12-19T10:00:00Z";
            packets.push_back(packet);
        }
        state.ResumeTiming();
        emit screen->UpdateProgress(packets);
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TestMachine machine;
    const char* const program[] = { "bench" };
    // Passes only a program name, so the benchmark's own flags never reach the option loader. The
    // screens take Options::Global(), so this comes before the first one is built.
    OptionsLoader::LoadAll(Options::Global(), 1, program);
    Gui::Utils::ApplyApplicationLook(app);
    FindDrives(machine);
    if (Drives().size() != DriveCount) {
        return 1;
    }
    for (const auto& [name, style] :
         { std::pair { "Card", LayoutStyle::Card }, std::pair { "List", LayoutStyle::List } }) {
        benchmark::RegisterBenchmark((std::string("Devices/Add64/") + name).c_str(), AddAll, style)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(10)
            ->ComputeStatistics("max",
                                [](const std::vector<double>& v) {
                                    // One value per repetition comes in, so the vector isn't
                                    // empty. The maximum shows a single slow run that a mean would
                                    // hide.
                                    return *std::max_element(v.begin(), v.end());
                                })
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("Devices/Progress64/") + name).c_str(), OneProgressPoll, style)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(100)
            ->ComputeStatistics("max",
                                [](const std::vector<double>& v) {
                                    return *std::max_element(v.begin(), v.end());
                                })
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Releases the drives while the application and the machine still exist. The static list
    // itself lives until after main has returned.
    Drives().clear();
    return 0;
}
