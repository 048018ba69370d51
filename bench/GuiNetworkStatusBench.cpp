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
#include <QTimer>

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

// Makes the machine current: an empty path is the demo machine.
static void UseMachine(const QString& path)
{
    if (path.isEmpty()) {
        qunsetenv("WINAPI_MACHINE");
    } else {
        qputenv("WINAPI_MACHINE", QDir::toNativeSeparators(path).toLocal8Bit());
    }
    winapi::Machine::Reload();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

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

    // The demo machine has no adapters.json, so it shows this computer's own adapters.
    const std::pair<const char*, QString> machines[]
        = { { "DemoMachine", QString() }, { "16Adapters", machine.path() } };
    for (const auto& [name, path] : machines) {
        const QString folder = path;
        benchmark::RegisterBenchmark((std::string("NetworkStatus/SteadyTick/") + name).c_str(),
                                     [folder](benchmark::State& state) {
                                         UseMachine(folder);
                                         SteadyTick(state);
                                     })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("NetworkStatus/FirstTick/") + name).c_str(),
                                     [folder](benchmark::State& state) {
                                         UseMachine(folder);
                                         FirstTick(state);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
