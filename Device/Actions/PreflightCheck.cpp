#include "Device/Actions/PreflightCheck.h"

#include "Device/Actions/ActionCodes.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/VerifiableRandom.h"

#include "common/Options/OptionNames.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;

namespace {

constexpr const char* HpaText = QT_TRANSLATE_NOOP("DeviceAction", "Failed to remove HPA");
constexpr const char* DcoText = QT_TRANSLATE_NOOP("DeviceAction", "Failed to remove DCO");
constexpr const char* AmaxText = QT_TRANSLATE_NOOP("DeviceAction", "Failed to remove AMAX");
constexpr const char* AccessText = QT_TRANSLATE_NOOP("DeviceAction", "Couldn't access the device");
constexpr std::int32_t HybridMediaType = 2;
constexpr std::int64_t TicksPerMicrosecond = 10;

} // namespace

PreflightCheck::PreflightCheck(device_ptr_t device, const Options& options, std::int32_t checkLevel)
    : DeviceAction(std::move(device))
    , m_options(options)
    , m_checkLevel(checkLevel)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::PreflightCheck);
        details.State = ProgressStates::PreflightCheck;
    });
}

ActionState PreflightCheck::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Preflight Check";
    Start();
    std::string message;
    const ErrorCode result = RunCheck(cancel, message);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    switch (result) {
    case ErrorCode::Success:
        return Finish(ActionState::Success, {});
    case ErrorCode::Canceled:
    case ErrorCode::CanceledByOption:
        return Finish(ActionState::Canceled, message);
    default:
        return Finish(ActionState::Failure, message);
    }
}

void PreflightCheck::Note(std::int32_t type, std::int32_t code)
{
    UpdateDetails([&](ActionDetails& details) {
        details.Exceptions.push_back(type == 1 ? OperationException::WithType1(code, {})
                                               : OperationException::WithType2(code, {}));
    });
}

ErrorCode PreflightCheck::RunCheck(const std::atomic<bool>& cancel, std::string& message)
{
    const auto& record = m_device->GetStorageDevice();
    if (record.SecurityLocked) {
        Note(2, StatusCodes::PasswordLocked);
    }
    if (record.SecurityFrozenCurrently) {
        Note(2, StatusCodes::RestartRequired);
    }
    if (record.TcgHasUserPassword || record.TcgLocked) {
        Note(2, StatusCodes::TcgPasswordLocked);
    }
    if (m_checkLevel != 1) {
        return ErrorCode::Success;
    }
    if (record.MediaType == HybridMediaType) {
        Note(1, StatusCodes::HybridDrive);
    }

    const bool failOnProtection = m_options.GetBool(Common::OptionNames::FailOnProtectionRemovalFail);
    if (record.HpaCurrently) {
        Note(2, StatusCodes::HpaNotRemoved);
        if (failOnProtection) {
            qCInfo(lcDeviceActions).noquote()
                << LogTag() << "HPA has not been removed - Operation cancelled by Preflight Check";
            message = Translated(HpaText);
            return ErrorCode::CanceledByOption;
        }
    } else if (record.HpaOnCreate) {
        Note(1, StatusCodes::HpaRemoved);
    }
    if (record.DcoCurrently) {
        Note(2, StatusCodes::DcoNotRemoved);
        if (failOnProtection) {
            qCInfo(lcDeviceActions).noquote()
                << LogTag() << "DCO has not been removed - Operation cancelled by Preflight Check";
            message = Translated(DcoText);
            return ErrorCode::CanceledByOption;
        }
    } else if (record.DcoOnCreate) {
        Note(1, StatusCodes::DcoRemoved);
    }
    if (record.AmaxCurrently && failOnProtection) {
        qCInfo(lcDeviceActions).noquote()
            << LogTag() << "AMAX has not been removed - Operation cancelled by Preflight Check";
        message = Translated(AmaxText);
        return ErrorCode::CanceledByOption;
    }

    std::uint64_t target = std::min<std::uint64_t>(record.Size, BenchmarkBytes);
    if (record.PhysicalSectorSize != 0) {
        target -= target % record.PhysicalSectorSize;
    }
    if (target == 0) {
        qCInfo(lcDeviceActions).noquote()
            << LogTag() << "Device size is too small for the write speed benchmarking test";
        return ErrorCode::Success;
    }
    return Benchmark(cancel, target, message);
}

ErrorCode PreflightCheck::Benchmark(const std::atomic<bool>& cancel, std::uint64_t target, std::string& message)
{
    const auto& record = m_device->GetStorageDevice();
    const std::uint32_t logical
        = record.LogicalSectorSize != 0 ? record.LogicalSectorSize : m_device->GetLogicalSectorSize();
    const std::uint32_t physical = record.PhysicalSectorSize != 0 ? record.PhysicalSectorSize : logical;
    Buffers::VerifiableRandom random;
    SectorMap map(record.Sectors, physical / logical, 0, 0);
    bool reopenAllowed = true;

    auto openFailed = [&](ErrorCode code) {
        qCWarning(lcDeviceActions).noquote()
            << LogTag() << "Failed to open device for benchmark. Result" << Common::DataStructs::ToInt(code);
        message = Translated(AccessText);
        return code;
    };
    ErrorCode opened = m_device->Open();
    if (opened != ErrorCode::Success) {
        return openFailed(opened);
    }

    std::uint64_t written = 0;
    std::int64_t start = 0;
    for (bool restart = true; restart;) {
        restart = false;
        map.SelectAll();
        const std::uint32_t maxTransfer = m_device->GetMaxTransferSectors();
        const std::uint64_t chunk = (maxTransfer == 0 || maxTransfer > 1023) ? BenchmarkChunkSectors : maxTransfer;
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Starting write speed benchmark - target size:" << target << "bytes";
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Benchmark parameters - Sectors to write:" << chunk << "Max transfer sectors:" << maxTransfer
            << "Buffer size:" << std::uint64_t { logical } * BenchmarkChunkSectors;
        map.Reset();
        start = m_clock->Now();
        written = 0;

        AlignedBuffer io;
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        while (!cancel && map.NextChunk(chunk, first, count)) {
            const std::uint64_t bytes = count * logical;
            if (bytes > UINT32_MAX || !io.Resize(static_cast<std::uint32_t>(bytes))
                || !random.Fill(io.Data(), io.Size())) {
                qCWarning(lcDeviceActions).noquote()
                    << LogTag() << "Failed to allocate enough memory for the write buffer";
                break;
            }
            io.SetFirstSector(first);
            io.SetSectorCount(static_cast<std::uint32_t>(count));
            int retries = BenchmarkRetries;
            ErrorCode result = m_device->Write(io);
            while (result != ErrorCode::Success) {
                if (written == 0 && reopenAllowed) {
                    m_clock->Sleep(ReopenWait);
                    qCDebug(lcDeviceActions).noquote() << LogTag() << "Attempting to reopen device";
                    reopenAllowed = false;
                    io = AlignedBuffer();
                    opened = m_device->Open();
                    if (opened != ErrorCode::Success) {
                        return openFailed(opened);
                    }
                    restart = true;
                    break;
                }
                qCWarning(lcDeviceActions).noquote()
                    << LogTag() << "Benchmark speed test write failure. Result" << Common::DataStructs::ToInt(result)
                    << "StartSector" << first << "Sectors" << count;
                if (retries == 0) {
                    message = Translated(ActionTexts::WriteFailure);
                    return result;
                }
                --retries;
                m_clock->Sleep(RetryWait);
                result = m_device->Write(io);
            }
            if (restart) {
                break;
            }
            written += bytes;
            if (written >= target) {
                break;
            }
        }
    }

    const std::int64_t elapsed = (m_clock->Now() - start) / TicksPerMicrosecond;
    const std::uint64_t rate = elapsed < 1 ? 0 : written * 1'000'000 / static_cast<std::uint64_t>(elapsed);
    const auto speed = static_cast<std::uint64_t>(static_cast<double>(rate) * BenchmarkShare);
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Setting write speed benchmark as " << speed
                                      << " bytes per second";
    m_device->SetWriteSpeedBenchmark(speed);
    return ErrorCode::Success;
}
