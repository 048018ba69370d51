// One sector pass of the eraser over one or more drives, timed: an overwrite with a
// fixed byte, with verifiable random data or with a BSI stream (AES or SHA-1 mode), the
// verification of such data, or a BSI generator alone (the same blocks made in memory,
// no I/O). Run by bench/erase_throughput.sh on loop devices it makes; drive n is
// reached as \\.\PhysicalDrive<n> of a machine whose drives are real entries for the
// paths. Several paths: one pass per drive at once, each on its own thread, as an
// operation thread runs it; the line gives the aggregate rate.
//
//   [QM_BENCH_SERIAL=1] [QM_BENCH_WIDEST=256|512|0] bench_EraseThroughputBench <mode> <block device or image>...
//   (QM_BENCH_SERIAL: the passes without overlap, for comparing; QM_BENCH_WIDEST: the
//   widest vector form the patterns may use, 0 for the plain loops)
//   modes: fixed random bsi-aes bsi-sha verify verify-bsi-aes verify-bsi-sha generate-bsi-aes generate-bsi-sha

#include "Device/Actions/IoAction.h"
#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/BasicDevice.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Buffers/WideForms.h"
#include "Device/Platform/Windows.h"

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool WriteJson(const QDir& dir, const QString& name, const QJsonObject& object)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// A machine with nothing allowed and one real drive per path.
bool MakeMachine(const QTemporaryDir& folder, const std::vector<QString>& paths)
{
    const QDir dir(folder.path());
    const QJsonObject machine {
        { "name", "bench" }, { "winpe", false },         { "firmware", "uefi" },
        { "s3", true },      { "allow", QJsonArray {} }, { "withheldPrivileges", QJsonArray {} }
    };
    QJsonArray list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString serial = QStringLiteral("BENCH%1").arg(i);
        list.append(QJsonObject { { "number", static_cast<int>(i) },
                                  { "kind", "real" },
                                  { "path", paths[i] },
                                  { "bus", "sata" },
                                  { "model", "Bench Disk" },
                                  { "serial", serial },
                                  { "firmware", "1.0" } });
    }
    const QJsonObject drives { { "speedFactor", 1.0 }, { "drives", list } };
    return WriteJson(dir, QString::fromLatin1(winapi::Machine::DescriptionFile), machine)
        && WriteJson(dir, QStringLiteral("drives.json"), drives);
}

// One seed for every BSI run, so that a verification in a later run finds the stream
// an overwrite wrote.
const Buffers::BsiRandom::Seed kBsiSeed { 0x3c, 0x11, 0x8e, 0x52, 0x07, 0xd9, 0x6a, 0xf4, 0x21, 0xb0,
                                          0x95, 0x4e, 0x7d, 0x02, 0xc3, 0x68, 0x1f, 0xa7, 0x5b, 0xe6 };

std::shared_ptr<IBuffer> MakeBuffer(const std::string& mode)
{
    if (mode == "fixed") {
        return std::make_shared<Buffers::RepeatingByte>(0xA5);
    }
    if (mode == "random" || mode == "verify") {
        // Verifiable random data checks itself, so the pattern of an earlier run verifies here.
        return std::make_shared<Buffers::VerifiableRandom>();
    }
    const bool sha = mode.ends_with("-sha");
    return std::make_shared<Buffers::BsiRandom>(sha, kBsiSeed);
}

// The BSI generator alone: the blocks the pass would fill, in memory, over the drive's size.
bool Generate(IBuffer& buffer, IDevice& device)
{
    std::uint64_t remainder = 0;
    const std::uint64_t chunk = IoAction::AlignToPhysical(device, IoAction::ChunkLimit(device), remainder);
    const std::uint64_t sectorSize = device.GetLogicalSectorSize();
    AlignedBuffer block;
    if (!block.Resize(static_cast<std::uint32_t>(chunk * sectorSize))) {
        return false;
    }
    for (std::uint64_t sector = 0; sector < device.GetSectorCount(); sector += chunk) {
        const std::uint64_t count = std::min(chunk, device.GetSectorCount() - sector);
        if (!buffer.Fill(block.Data(), static_cast<std::uint32_t>(count * sectorSize))) {
            return false;
        }
    }
    return true;
}

struct Run {
    std::shared_ptr<BasicDevice> device;
    std::unique_ptr<IAction> action;
    std::shared_ptr<IBuffer> buffer;
    Common::DataStructs::ActionState state = Common::DataStructs::ActionState::Pending;
    bool generated = false;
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
    static const std::set<std::string> modes { "fixed",          "random",           "bsi-aes",
                                               "bsi-sha",        "verify",           "verify-bsi-aes",
                                               "verify-bsi-sha", "generate-bsi-aes", "generate-bsi-sha" };
    if (argc < 3 || modes.count(argv[1]) == 0) {
        std::fprintf(stderr,
                     "usage: %s fixed|random|bsi-aes|bsi-sha|verify|verify-bsi-aes|verify-bsi-sha|"
                     "generate-bsi-aes|generate-bsi-sha <block device or image>...\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    std::vector<QString> paths;
    for (int i = 2; i < argc; ++i) {
        paths.push_back(QString::fromLocal8Bit(argv[i]));
    }
    QTemporaryDir folder;
    if (!folder.isValid() || !MakeMachine(folder, paths)) {
        std::fprintf(stderr, "cannot make the bench machine\n");
        return 1;
    }
    qputenv(winapi::Machine::EnvironmentVariable, folder.path().toLocal8Bit());
    winapi::Machine::Reload();

    const bool serial = qgetenv("QM_BENCH_SERIAL") == "1";
    const QByteArray widest = qgetenv("QM_BENCH_WIDEST");
    if (widest == "256") {
        Buffers::WideForms::Limit(Buffers::WideForms::Width::Bits256);
    } else if (widest == "0") {
        Buffers::WideForms::Limit(Buffers::WideForms::Width::Plain);
    }
    std::vector<Run> runs(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Common::DataStructs::StorageDevice record;
        record.DeviceName = "PhysicalDrive" + std::to_string(i);
        record.DevicePath = "\\\\.\\" + record.DeviceName;
        if (Platform::GetDeviceDetails(record) != Common::DataStructs::ErrorCode::Success || record.Sectors == 0) {
            std::fprintf(stderr, "cannot open %s as a drive\n", argv[2 + i]);
            return 1;
        }
        Run& run = runs[i];
        run.device = std::make_shared<BasicDevice>(record);
        auto map = std::make_shared<SectorMap>(run.device->GetSectorCount(),
                                               run.device->GetPhysicalSectorSize() / run.device->GetLogicalSectorSize(),
                                               0, 0);
        map->SelectAll();
        run.buffer = MakeBuffer(mode);
        if (mode.starts_with("verify")) {
            auto verify = std::make_unique<VerifyAction>(run.device, map, run.buffer, false, false, -1);
            verify->SetOverlapped(!serial);
            run.action = std::move(verify);
        } else if (!mode.starts_with("generate")) {
            auto overwrite = std::make_unique<OverwriteAction>(run.device, map, run.buffer, false, false, -1);
            overwrite->SetOverlapped(!serial);
            run.action = std::move(overwrite);
        }
    }

    std::atomic<bool> cancel { false };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        threads.emplace_back([&run, &cancel] {
            if (run.action) {
                run.state = run.action->Execute(cancel);
            } else {
                run.generated = Generate(*run.buffer, *run.device);
                run.state = run.generated ? Common::DataStructs::ActionState::Success
                                          : Common::DataStructs::ActionState::Failure;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double bytes = 0;
    unsigned long long dirty = 0;
    bool success = true;
    int error = 0;
    for (Run& run : runs) {
        run.device->Close();
        success = success && run.state == Common::DataStructs::ActionState::Success;
        if (run.action) {
            const Common::DataStructs::ActionDetails details = run.action->GetDetails();
            bytes += static_cast<double>(details.SectorsProcessed) * run.device->GetLogicalSectorSize();
            dirty += details.DirtySectors;
            error = error != 0 ? error : static_cast<int>(details.Error);
        } else {
            bytes += static_cast<double>(run.device->GetSectorCount()) * run.device->GetLogicalSectorSize();
        }
    }
    std::printf("mode=%s widest=%d drives=%zu state=%s error=%d bytes=%.0f seconds=%.3f rate_mbps=%.1f dirty=%llu "
                "max_rss_kib=%ld\n",
                mode.c_str(), static_cast<int>(Buffers::WideForms::Active()), runs.size(),
                success ? "success" : "failure", error, bytes, seconds, seconds > 0 ? bytes / seconds / 1e6 : 0.0,
                dirty, MaxResidentKiB());
    return success ? 0 : 1;
}
