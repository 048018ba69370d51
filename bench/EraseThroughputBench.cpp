// One sector pass of the eraser over a drive, timed: an overwrite with a fixed byte, an
// overwrite with verifiable random data, or the verification of such random data.
// Run by bench/erase_throughput.sh on a loop device it makes; the drive is reached as
// \\.\PhysicalDrive0 of a machine whose one drive is a real entry for that path.
//
//   bench_EraseThroughputBench fixed|random|verify <block device or image>

#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/BasicDevice.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/VerifiableRandom.h"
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool WriteJson(const QDir& dir, const QString& name, const QJsonObject& object)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// A machine with nothing allowed and one real drive: the given path.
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
    return WriteJson(dir, QString::fromLatin1(winapi::Machine::DescriptionFile), machine)
        && WriteJson(dir, QStringLiteral("drives.json"), drives);
}

long MaxResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3
        || (std::strcmp(argv[1], "fixed") != 0 && std::strcmp(argv[1], "random") != 0
            && std::strcmp(argv[1], "verify") != 0)) {
        std::fprintf(stderr, "usage: %s fixed|random|verify <block device or image>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    QTemporaryDir folder;
    if (!folder.isValid() || !MakeMachine(folder, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot make the bench machine\n");
        return 1;
    }
    qputenv(winapi::Machine::EnvironmentVariable, folder.path().toLocal8Bit());
    winapi::Machine::Reload();

    Common::DataStructs::StorageDevice record;
    record.DeviceName = "PhysicalDrive0";
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    if (Platform::GetDeviceDetails(record) != Common::DataStructs::ErrorCode::Success || record.Sectors == 0) {
        std::fprintf(stderr, "cannot open %s as a drive\n", argv[2]);
        return 1;
    }
    auto device = std::make_shared<BasicDevice>(record);
    auto map = std::make_shared<SectorMap>(device->GetSectorCount(),
                                           device->GetPhysicalSectorSize() / device->GetLogicalSectorSize(), 0, 0);
    map->SelectAll();

    std::unique_ptr<IAction> action;
    if (mode == "fixed") {
        action = std::make_unique<OverwriteAction>(device, map, std::make_shared<Buffers::RepeatingByte>(0xA5), false,
                                                   false, -1);
    } else if (mode == "random") {
        action = std::make_unique<OverwriteAction>(device, map, std::make_shared<Buffers::VerifiableRandom>(), false,
                                                   false, -1);
    } else {
        // Verifiable random data checks itself, so the pattern of an earlier run verifies here.
        action = std::make_unique<VerifyAction>(device, map, std::make_shared<Buffers::VerifiableRandom>(), false,
                                                false, -1);
    }

    std::atomic<bool> cancel { false };
    const auto start = std::chrono::steady_clock::now();
    const Common::DataStructs::ActionState state = action->Execute(cancel);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device->Close();

    const Common::DataStructs::ActionDetails details = action->GetDetails();
    const double bytes = static_cast<double>(details.SectorsProcessed) * device->GetLogicalSectorSize();
    std::printf("mode=%s state=%d error=%d bytes=%.0f seconds=%.3f rate_mbps=%.1f dirty=%llu max_rss_kib=%ld\n",
                mode.c_str(), static_cast<int>(state), static_cast<int>(details.Error), bytes, seconds,
                seconds > 0 ? bytes / seconds / 1e6 : 0.0, static_cast<unsigned long long>(details.DirtySectors),
                MaxResidentKiB());
    return state == Common::DataStructs::ActionState::Success ? 0 : 1;
}
