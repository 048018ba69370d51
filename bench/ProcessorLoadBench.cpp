// The processor stress test's engine running for a while (QM_LOAD_SECONDS, 20 unless
// set) with a stand-in front end; bench/processor_load.sh reads each processor's busy
// share from /proc/stat meanwhile. Reports the work units its workers ran, per second.
#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "HardwareTests/src/core/ProcessorStressTestWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using zkq::vormish::ProcessorStressTest;
using zkq::vormish::ProcessorStressTestFrontend;

class QuietFrontend : public ProcessorStressTestFrontend {
public:
    void show(OperatorView) override {}
    void onAbort() override {}
    void onProgressUpdate(int) override {}
};

void BM_ProcessorEngine(benchmark::State& state)
{
    const int seconds
        = qEnvironmentVariableIsSet("QM_LOAD_SECONDS") ? qEnvironmentVariableIntValue("QM_LOAD_SECONDS") : 20;
    for (auto _ : state) {
        QMap<QString, QVariant> settings { { "processor.duration", 20 } };
        ProcessorStressTest test(new QuietFrontend, settings);
        test.start();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        quint64 units = 0;
        for (const auto* worker : test.workers())
            units += worker->units();
        state.counters["workers"] = double(test.workers().size());
        state.counters["units_per_s"] = units * 1000.0 / double(clock.elapsed());
        test.abort();
    }
}

BENCHMARK(BM_ProcessorEngine)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
