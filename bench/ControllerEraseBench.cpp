// One drive erased through the eraser's back end as a user's start reaches it:
// Controller::OnStartErasure, the drive's preparation and erase operation on the
// Controller's pool, and the one-second progress poll that notices the end. Timed from the
// start to the DeviceOperationFinished the poll emits, so the rate includes what the
// direct passes of EraseThroughputBench leave out: preparation, the preflight write
// benchmark and up to a second until the poll sees the end. Run by
// bench/erase_throughput.sh on the loop device it makes; the drive is reached as
// \\.\PhysicalDrive0 of a machine whose only drive is a real entry for the path.
//
//   bench_ControllerEraseBench <block device or image> [option token]...
//   (the tokens are the eraser's own, e.g. --erasure-standard=hmg_lower; default one
//   fixed-byte overwrite without verification, the direct "fixed" pass's work)

#include "Integrations/CorvaneManagementConsole.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"

#include "winapi/machine/Machine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

bool WriteFile(const QDir& dir, const QString& name, const QByteArray& content)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A machine with nothing allowed and one real drive for the path.
bool MakeMachine(const QTemporaryDir& folder, const QString& path)
{
    const QDir dir(folder.path());
    const QJsonObject machine {
        { "name", "bench" }, { "winpe", false },         { "firmware", "uefi" },
        { "s3", true },      { "allow", QJsonArray {} }, { "withheldPrivileges", QJsonArray {} }
    };
    const QJsonObject drive { { "number", 0 },      { "kind", "real" },        { "path", path },
                              { "bus", "sata" },    { "model", "Bench Disk" }, { "serial", "BENCH0" },
                              { "firmware", "1.0" } };
    const QJsonObject drives { { "speedFactor", 1.0 }, { "drives", QJsonArray { drive } } };
    return WriteFile(dir, QString::fromLatin1(winapi::Machine::DescriptionFile), QJsonDocument(machine).toJson())
        && WriteFile(dir, QStringLiteral("drives.json"), QJsonDocument(drives).toJson());
}

// Nothing leaves the machine: no statistics upload, no console clock.
class QuietSessionWorker : public CommunicationSessionWorker {
protected:
    void onSendStatisticMessage() override {}
};

class NoConsole : public CorvaneManagementConsole {
public:
    QDateTime GetTime() override { return {}; }
};

long MaxResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <block device or image> [option token]...\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    QTemporaryDir folder;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!folder.isValid() || !MakeMachine(folder, path)) {
        std::fprintf(stderr, "cannot make the bench machine\n");
        return 1;
    }
    qputenv(winapi::Machine::EnvironmentVariable, folder.path().toLocal8Bit());
    winapi::Machine::Reload();

    std::vector<std::string> tokens { "--raid-skip" };
    if (argc == 2) {
        // One pass of the byte the direct "fixed" pass writes, and nothing else.
        const QDir dir(folder.path());
        if (!WriteFile(dir, QStringLiteral("one-pass.txt"), "name Bench one pass\noverwrite A5\n")) {
            std::fprintf(stderr, "cannot write the one-pass standard\n");
            return 1;
        }
        tokens.push_back("--custom-path=" + dir.filePath(QStringLiteral("one-pass.txt")).toStdString());
        tokens.push_back("--erasure-standard=custom");
    }
    for (int i = 2; i < argc; ++i) {
        tokens.emplace_back(argv[i]);
    }
    Options options;
    OptionsLoader::Parse(options, tokens, true);

    QuietSessionWorker worker;
    WebSocketClientManager webSockets;
    NoConsole console;
    ControllerServices services;
    services.options = &options;
    services.sessionWorker = &worker;
    services.webSocketClientManager = &webSockets;
    services.console = &console;
    services.unmountImagingShares = [] {};
    Controller controller(services);

    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    Clock::time_point end;
    std::optional<Common::DataStructs::Operation> finished;
    int polls = 0;
    QObject::connect(&controller, &Controller::UpdateProgress, [&](std::vector<Common::DataStructs::WipeProgress>) {
        ++polls;
    });
    QObject::connect(&controller, &Controller::DeviceOperationFinished, [&](Common::DataStructs::Operation operation) {
        if (!finished) {
            end = Clock::now();
            finished = operation;
            app.exit(0);
        }
    });
    std::string uuid;
    std::uint64_t bytes = 0;
    // Starts once the Controller is ready and knows the drive.
    QTimer readiness;
    QObject::connect(&readiness, &QTimer::timeout, [&] {
        if (!controller.IsReady()) {
            return;
        }
        for (const auto& [key, device] : controller.GetDevices()) {
            if (device->GetPath() == "\\\\.\\PhysicalDrive0") {
                uuid = key;
                bytes = device->GetSectorCount() * device->GetLogicalSectorSize();
            }
        }
        if (uuid.empty()) {
            return;
        }
        readiness.stop();
        Common::DataStructs::StorageDevice request;
        request.UUID = uuid;
        start = Clock::now();
        controller.OnStartErasure({ { request, std::nullopt } });
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        std::fprintf(stderr, "no end within the deadline (ready %d, drive %s)\n", controller.IsReady() ? 1 : 0,
                     uuid.empty() ? "not found" : "found");
        app.exit(1);
    });
    controller.Initialize();
    readiness.start(10);
    deadline.start(std::chrono::minutes(30));
    app.exec();
    controller.Shutdown();

    if (!finished) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    const bool success = finished->Result == 2;
    const std::string standard = finished->WipeOperation ? finished->WipeOperation->PatternId : std::string();
    std::printf("mode=controller standard=%s state=%s result=%d bytes=%llu seconds=%.3f rate_mbps=%.1f polls=%d "
                "max_rss_kib=%ld\n",
                standard.c_str(), success ? "success" : "failure", finished->Result,
                static_cast<unsigned long long>(bytes), seconds, seconds > 0 ? bytes / seconds / 1e6 : 0.0, polls,
                MaxResidentKiB());
    return success ? 0 : 1;
}
