#include "Device/Actions/Firmware.h"

#include "Device/Actions/ActionCodes.h"
#include "Device/Buffers/AlignedBuffer.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/Ticks.h"

#include <algorithm>
#include <array>
#include <cmath>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::ErrorCodeToString;
using Common::DataStructs::OperationException;

namespace {

constexpr const char* AllFailedText = QT_TRANSLATE_NOOP(
    "DeviceAction", "Unable to successfully issue any of the requested firmware-based erasure commands");

QString ErrorText(ErrorCode code)
{
    return QString::fromStdString(ErrorCodeToString(code));
}

} // namespace

Firmware::Firmware(device_ptr_t device, const FirmwareMethodSelection& methods, bool attemptCryptoFirst)
    : DeviceAction(std::move(device))
    , m_methods(methods)
    , m_attemptCryptoFirst(attemptCryptoFirst)
    , m_targetSectors(m_device ? m_device->GetSectorCount() : 0)
{
    UpdateDetails([&](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::FirmwareErase);
        details.DeviceSectors = m_targetSectors;
        details.TargetSectorsToProcess = m_targetSectors;
    });
}

ActionState Firmware::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Firmware-based Overwrite";
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    m_supported = m_device->GetSupportedFirmwareEraseTypes();
    if (m_supported.empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::NoFirmwareMethod));
    }

    using T = FirmwareEraseType;
    constexpr std::array crypto { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto };
    constexpr std::array sanitize { T::SanitizeBlock, T::SanitizeOverwrite };
    constexpr std::array rest { T::TcgUnmap,       T::TcgResetWritePointers, T::TcgBlock, T::TcgOverwrite,
                                T::ScsiFormatUnit, T::NvmeFormatUserData,    T::Enhanced, T::SecureErase };
    std::vector<T> order(crypto.size() + sanitize.size() + rest.size());
    auto next = order.begin();
    if (m_attemptCryptoFirst)
        next = std::copy(crypto.begin(), crypto.end(), next);
    next = std::copy(sanitize.begin(), sanitize.end(), next);
    if (!m_attemptCryptoFirst)
        next = std::copy(crypto.begin(), crypto.end(), next);
    std::copy(rest.begin(), rest.end(), next);

    bool canceled = false;
    if (TryMethods(order, cancel, true, canceled)) {
        return Finish(ActionState::Success, {});
    }
    if (canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    UpdateDetails([](ActionDetails& details) {
        details.State = ProgressStates::Failed;
    });
    return Finish(ActionState::Failure, Translated(AllFailedText));
}

bool Firmware::IsUsable(FirmwareEraseType type) const
{
    return m_methods.Allows(type) && m_supported.count(type) != 0;
}

bool Firmware::TryMethods(const std::vector<FirmwareEraseType>& order, const std::atomic<bool>& cancel, bool withState,
                          bool& canceled)
{
    canceled = false;
    for (const FirmwareEraseType type : order) {
        if (!IsUsable(type)) {
            continue;
        }
        // Between commands, never inside one: a firmware erase cannot be interrupted safely.
        if (cancel) {
            canceled = true;
            return false;
        }
        const FirmwareMethodSelection::Method& method = FirmwareMethodSelection::Describe(type);
        if (withState) {
            UpdateDetails([&](ActionDetails& details) {
                details.State = method.state;
            });
        }
        const ErrorCode result = Erase(type);
        UpdateDetails([&](ActionDetails& details) {
            details.Error = result;
        });
        if (result == ErrorCode::Success) {
            m_erasedWith = type;
            return true;
        }
        if (method.failureCode != 0) {
            UpdateDetails([&](ActionDetails& details) {
                details.Exceptions.push_back(OperationException::WithType2(method.failureCode, {}));
            });
        }
    }
    return false;
}

std::int64_t Firmware::ElapsedSeconds() const
{
    return (m_clock->Now() - m_startTime.load()) / Common::DataStructs::TicksPerSecond;
}

ErrorCode Firmware::Erase(FirmwareEraseType type)
{
    m_progressPercent = 0.0;
    m_polledSectors = 0;
    m_lastProgressChange = m_clock->SteadyNanoseconds();
    m_eraseMeter.SetClock(m_clock);

    const bool reports = m_device->SupportsFirmwareProgress(type);
    m_reportsProgress = reports;
    const std::uint64_t totalBytes = std::uint64_t { m_device->GetLogicalSectorSize() } * m_device->GetSectorCount();
    if (!reports) {
        std::uint64_t seconds = 0;
        m_device->EstimateFirmwareEraseTime(type, seconds);
        m_estimatedSeconds = static_cast<std::int64_t>(seconds);
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Estimated firmware erase time in seconds" << m_estimatedSeconds.load();
    }

    m_inProgress = true;
    {
        std::lock_guard lock(m_meterMutex);
        m_eraseMeter.Reset();
    }
    const ErrorCode result = m_device->FirmwareErase(type);
    qCDebug(lcDeviceActions).noquote() << LogTag() << "FirmwareErase Result" << ErrorText(result);
    if (result != ErrorCode::Success) {
        m_reportsProgress = false;
        m_inProgress = false;
        return result;
    }

    if (reports) {
        // A drive that says its erase failed has nothing to wait for.
        if (const ErrorCode polled = PollProgress(type, totalBytes); polled != ErrorCode::Success) {
            m_inProgress = false;
            return polled;
        }
    }

    if (!WaitForDrive()) {
        qCWarning(lcDeviceActions).noquote() << LogTag() << "Drive did not answer a read after the firmware erase";
        m_inProgress = false;
        return ErrorCode::Timeout;
    }
    m_clock->Sleep(SettleWait);
    m_inProgress = false;
    m_sectorsProcessed = m_targetSectors;
    return ErrorCode::Success;
}

ErrorCode Firmware::PollProgress(FirmwareEraseType type, std::uint64_t totalBytes)
{
    const auto reportedFailure = [&](ErrorCode code) {
        if (code != ErrorCode::DeviceError) {
            return false;
        }
        qCWarning(lcDeviceActions).noquote() << LogTag() << "The drive reports the firmware erase failed";
        m_reportsProgress = false;
        return true;
    };
    ErrorCode result = ErrorCode::Success;
    bool failed = false;
    double value = 0.0;
    for (std::uint64_t iteration = 0;; ++iteration) {
        value = 0.0;
        result = m_device->GetFirmwareProgress(type, value);
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "GetFirmwareProgress Progress" << value << "Result" << ErrorText(result);
        if (reportedFailure(result)) {
            return result;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(FirstRetryWait);
        while (result != ErrorCode::Success) {
            m_clock->Sleep(wait);
            value = 0.0;
            result = m_device->GetFirmwareProgress(type, value);
            qCDebug(lcDeviceActions).noquote()
                << LogTag() << "GetFirmwareProgress (Retry) Progress" << value << "Result" << ErrorText(result);
            if (reportedFailure(result)) {
                return result;
            }
            if (result == ErrorCode::Success) {
                break;
            }
            if (wait >= LastRetryWaitFloor) {
                failed = true;
                break;
            }
            wait *= 3;
        }

        if (!failed) {
            const double last = m_progressPercent.load();
            const std::int64_t now = m_clock->SteadyNanoseconds();
            if (value != last || std::isnan(value) || std::isnan(last)) {
                m_progressPercent = value;
                m_lastProgressChange = now;
            } else if (std::chrono::nanoseconds(now - m_lastProgressChange) >= StallLimit) {
                qCDebug(lcDeviceActions).noquote()
                    << LogTag() << "GetFirmwareProgress waited too long with no change in progress, leaving loop.";
                m_estimatedSeconds = ElapsedSeconds();
                break;
            }
        }

        if (iteration % SpeedIterations == 0) {
            UpdateSpeed(static_cast<std::uint64_t>(static_cast<double>(totalBytes) * m_progressPercent.load() / 100.0));
            m_clock->Yield();
        }
        m_clock->Sleep(PollInterval);
        if (failed) {
            break;
        }
        if (value >= 100.0) {
            m_estimatedSeconds = ElapsedSeconds();
            break;
        }
    }

    if (failed) {
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Firmware progress failed, falling back to a time estimate based on benchmarked write speed";
        std::uint64_t seconds = 0;
        m_device->EstimateFirmwareEraseTime(type, seconds);
        m_estimatedSeconds = static_cast<std::int64_t>(seconds);
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Estimated firmware erase time in seconds" << m_estimatedSeconds.load();
    }
    m_reportsProgress = false;
    qCDebug(lcDeviceActions).noquote() << LogTag() << "Leaving progress loop. Progress" << value << "Result"
                                       << ErrorText(result);
    return ErrorCode::Success;
}

bool Firmware::WaitForDrive()
{
    const std::int64_t estimate = std::max<std::int64_t>(m_estimatedSeconds.load(), 0);
    const std::int64_t tenth = estimate / 10;
    const std::int64_t limit = estimate + tenth + (tenth == 0 ? 1 : 0);

    std::uint32_t sectorSize = m_device->GetStorageDevice().LogicalSectorSize;
    if (sectorSize == 0) {
        sectorSize = m_device->GetLogicalSectorSize();
    }
    AlignedBuffer sector;
    if (!sector.Resize(sectorSize)) {
        return false;
    }
    sector.SetFirstSector(0);
    sector.SetSectorCount(1);
    // At least one read, however long the command took: only a drive that answers
    // again has finished its erase.
    for (;;) {
        if (m_device->Read(sector) == ErrorCode::Success) {
            return true;
        }
        if (ElapsedSeconds() > limit) {
            return false;
        }
        m_clock->Sleep(ReadRetryWait);
    }
}

void Firmware::UpdateSpeed(std::uint64_t bytes) const
{
    std::lock_guard lock(m_meterMutex);
    if (m_eraseMeter.ElapsedSeconds() > SpeedCheckSeconds) {
        double speed = 0.0;
        m_eraseMeter.Update(bytes, speed);
        m_speed = speed;
    }
}

ActionDetails Firmware::GetDetails() const
{
    ActionDetails details = DeviceAction::GetDetails();
    details.SectorsProcessed = std::max(details.SectorsProcessed, m_polledSectors.load());
    const double speed = m_speed.load();
    if (speed > 0.0) {
        details.Speed = speed;
    }
    return details;
}

bool Firmware::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    if (!m_inProgress) {
        return false;
    }
    const std::int64_t elapsed = ElapsedSeconds();
    const double target = static_cast<double>(m_targetSectors);
    if (m_reportsProgress) {
        percent = m_progressPercent.load();
        const auto sectors = static_cast<std::uint64_t>(percent / 100.0 * target);
        m_polledSectors = std::min(sectors, m_targetSectors);
        // Nothing done yet gives no rate to extrapolate from.
        secondsRemaining = sectors == 0
            ? 0
            : static_cast<std::int32_t>(static_cast<double>(elapsed) / static_cast<double>(sectors)
                                        * (target - static_cast<double>(std::min(sectors, m_targetSectors))));
        return true;
    }
    const std::int64_t estimate = m_estimatedSeconds.load();
    double value = estimate > 0 ? (static_cast<double>(elapsed) * 10000.0 / static_cast<double>(estimate) + 0.5) / 100.0
                                : OverdueProgress;
    if (value > 100.0) {
        value = OverdueProgress;
    }
    m_progressPercent = value;
    percent = value;
    secondsRemaining = static_cast<std::int32_t>(estimate - elapsed);
    const auto sectors = std::min(static_cast<std::uint64_t>(value / 100.0 * target), m_targetSectors);
    m_polledSectors = sectors;
    UpdateSpeed(
        static_cast<std::uint64_t>(value / 100.0 * target * static_cast<double>(m_device->GetLogicalSectorSize())));
    return true;
}
