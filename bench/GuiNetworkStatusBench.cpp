// The footer's network icon reads the interfaces once a second on the GUI thread: the
// cost of one tick on the demo machine (this computer's adapters) and on a machine with
// 16 adapters, for a tick that finds nothing changed and for the first one, which builds
// the pop-up text.
#include "Gui/Widgets/NetworkStatus.h"

#include "winapi/machine/Machine.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray SixteenAdapters()
{
    QByteArray json = "{\"adapters\": [";
    for (int i = 0; i < 16; ++i) {
        json += QStringLiteral(R"(%1{"adapterName": "{A%2}", "friendlyName": "Port %2", "index": %3, "type": "%4",
 "mac": "00:11:22:33:44:%5", "operStatus": "%6",
 "addresses": [{"address": "10.0.%2.5", "mask": "255.255.255.0"}], "gateways": ["10.0.%2.1"]})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(i + 2)
                    .arg(i % 4 == 3 ? "wifi" : "ethernet")
                    .arg(i + 16, 2, 16, QChar('0'))
                    .arg(i % 3 ? "up" : "down")
                    .toUtf8();
    }
    return json + "]}";
}

void SteadyTick(benchmark::State& state)
{
    NetworkStatus status;
    status.Timer()->stop();
    status.UpdateStatus();
    for (auto _ : state) {
        status.UpdateStatus();
    }
}

void FirstTick(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto status = std::make_unique<NetworkStatus>();
        status->Timer()->stop();
        state.ResumeTiming();
        status->UpdateStatus();
        benchmark::DoNotOptimize(status->PopupText());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The demo machine: no adapters.json, so this computer's own adapters.
    qunsetenv("WINAPI_MACHINE");
    winapi::Machine::Reload();
    benchmark::RegisterBenchmark("NetworkStatus/SteadyTick/DemoMachine", SteadyTick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NetworkStatus/FirstTick/DemoMachine", FirstTick)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::ClearRegisteredBenchmarks();

    QTemporaryDir machine;
    QFile description(machine.filePath("machine.json"));
    description.open(QIODevice::WriteOnly);
    description.write(R"({"name": "bench", "winpe": false, "firmware": "uefi", "s3": true, "allow": [],
 "withheldPrivileges": []})");
    description.close();
    QFile adapters(machine.filePath("adapters.json"));
    adapters.open(QIODevice::WriteOnly);
    adapters.write(SixteenAdapters());
    adapters.close();
    qputenv("WINAPI_MACHINE", QDir::toNativeSeparators(machine.path()).toLocal8Bit());
    winapi::Machine::Reload();
    benchmark::RegisterBenchmark("NetworkStatus/SteadyTick/16Adapters", SteadyTick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NetworkStatus/FirstTick/16Adapters", FirstTick)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
