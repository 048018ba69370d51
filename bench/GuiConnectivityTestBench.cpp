// The network page's connectivity test pings every target at once, one pool task each:
// its wall time with six targets, three of them never answering, against the sum of the
// same pings one after another. Run by bench/connectivity_test.sh inside a private
// network namespace whose only way out is a link that drops every packet, so the
// time-outs are real and nothing leaves this computer.
#include "Gui/Dialogs/NetworkTestDialog.h"
#include "Gui/Widgets/NetworkSettings.h"
#include "common/Options.h"
#include "eraser/CommunicationSessionWorker.h"
#include "common/Utils/Network.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Answering: the loopback addresses. Silent: the two addresses behind the dropping
// link and the public resolver, routed there too.
const char* const kAdapters = R"({"adapters": [
  {"adapterName": "{B1}", "friendlyName": "Ethernet", "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55",
   "operStatus": "up", "dhcp": true, "addresses": [{"address": "10.9.9.1", "mask": "255.255.255.0"}],
   "gateways": ["127.0.0.2", "10.9.9.3"], "dns": ["127.0.0.1", "10.9.9.2"]}
]})";

// Only loopback and the two ends of the dropping link: anything else means the script
// did not set the namespace up, and a ping could leave this computer.
bool InBenchNamespace()
{
    QFile devices(QStringLiteral("/proc/net/dev"));
    if (!devices.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> lines = devices.readAll().split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QByteArray name = lines[i].split(':').first().trimmed();
        if (!name.isEmpty() && name != "lo" && name != "v0" && name != "v1") {
            return false;
        }
    }
    return true;
}

void WholeTest(benchmark::State& state)
{
    NetworkSettings page(Options::Global(), CommunicationSessionWorker::Global());
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    // The result dialog ends each run.
    QTimer close;
    close.setInterval(5);
    QObject::connect(&close, &QTimer::timeout, [] {
        if (auto* dialog = dynamic_cast<NetworkTestDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    close.start();
    for (auto _ : state) {
        QMetaObject::invokeMethod(&page, "OnTestConnectionsClicked");
    }
}

void SumOfSinglePings(benchmark::State& state)
{
    const auto jobs
        = NetworkSettings::CollectPingTargets({ "127.0.0.1", "10.9.9.2" }, { "127.0.0.2;10.9.9.3" }, Options::Global());
    int silent = 0;
    for (auto _ : state) {
        silent = 0;
        for (const auto& job : jobs) {
            std::string message;
            if (!Common::Utils::Network::PingAddress(job->address.toStdString(), message)) {
                ++silent;
            }
        }
    }
    state.counters["targets"] = double(jobs.size());
    state.counters["silent"] = silent;
}

} // namespace

int main(int argc, char** argv)
{
    if (!InBenchNamespace()) {
        std::fprintf(stderr, "run this through bench/connectivity_test.sh (a private network namespace)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir machine;
    QDir(machine.path()).mkpath(QStringLiteral("."));
    QFile description(machine.filePath(QStringLiteral("machine.json")));
    description.open(QIODevice::WriteOnly);
    description.write(
        R"({"name": "bench", "winpe": false, "firmware": "uefi", "allow": [], "withheldPrivileges": []})");
    description.close();
    QFile adapters(machine.filePath(QStringLiteral("adapters.json")));
    adapters.open(QIODevice::WriteOnly);
    adapters.write(kAdapters);
    adapters.close();
    qputenv("WINAPI_MACHINE", machine.path().toLocal8Bit());

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Options::Global().SetString("samba-server", "127.0.0.3");
    for (const auto& [name, run] : { std::pair { "ConnectivityTest/Parallel", &WholeTest },
                                     std::pair { "ConnectivityTest/SumOfSinglePings", &SumOfSinglePings } }) {
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
