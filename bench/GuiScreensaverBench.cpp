// The screensaver's progress update with its synchronous repaint, on a shown full-HD
// board with 24 running drives, against the 16.7 ms of a frame.
#include "Gui/Widgets/Screensaver.h"
#include "common/Options.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds one packet per drive, with values that depend on the step. At step 1, drive 7 has 8
// percent and 3600 + 420 - 1 = 4019 seconds left. The percentage wraps to 0 after 99.
std::vector<Common::DataStructs::WipeProgress> Packets(int step)
{
    std::vector<Common::DataStructs::WipeProgress> packets;
    for (int number = 0; number < 24; ++number) {
        Common::DataStructs::WipeProgress packet;
        packet.StorageDeviceUUID = "drive-" + std::to_string(number);
        packet.OverallPercent = (step + number) % 100;
        packet.EstimatedTotalWork = 1000000ULL * (number + 1);
        packet.SecondsRemaining = 3600 + number * 60 - step;
        // Only drive 7 changes class: hot on odd steps, normal on even ones.
        packet.TemperatureClass = number == 7 && step % 2 ? "hot" : "normal";
        packets.push_back(packet);
    }
    return packets;
}

// The packets are built with the clock stopped and then moved into the call. No processEvents
// follows, so painting that was merely queued would not be counted.
void UpdateProgress(benchmark::State& state)
{
    Screensaver board(Options::Global());
    board.setFixedSize(1920, 1080);
    board.show();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto packets = Packets(++step);
        state.ResumeTiming();
        board.OnUpdateProgress(std::move(packets));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each repetition builds its own board and starts again at step 1, so all 100 samples time the
    // same update.
    benchmark::RegisterBenchmark("Screensaver/UpdateProgress24DrivesFullHd", &UpdateProgress)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(100)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
