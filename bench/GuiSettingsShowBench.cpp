// Showing the configuration screen loads every page from the global option set on the
// GUI thread: the cost of one show with the start-up option set, against the 16.7 ms of
// a frame.
#include "Gui/Screens/Settings.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void Show(benchmark::State& state)
{
    Settings screen(Options::Global(), CommunicationSessionWorker::Global());
    screen.resize(1024, 768);
    for (auto _ : state) {
        screen.show();
        state.PauseTiming();
        screen.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The start-up defaults alone: no command line, no options file beside the program.
    const char* const program[] = { "bench" };
    OptionsLoader::LoadAll(Options::Global(), 1, program);
    benchmark::RegisterBenchmark("Settings/Show", Show)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(50)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
