#include "Device/Actions/DepopulationRestore.h"

#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"
#include "datastructs/Ticks.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;

namespace {

constexpr const char* CommandText = QT_TRANSLATE_NOOP("DeviceAction", "Failed to execute depopulation restore command");
constexpr const char* DriveErrorText
    = QT_TRANSLATE_NOOP("DeviceAction", "Depopulation restore operation encountered an error");
constexpr const char* TimeoutText = QT_TRANSLATE_NOOP("DeviceAction", "Depopulation restore operation timed out");

} // namespace

DepopulationRestore::DepopulationRestore(device_ptr_t device)
    : DeviceAction(std::move(device))
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::DepopulationRestore);
        details.State = ProgressStates::DepopulationRestore;
    });
}

std::int64_t DepopulationRestore::ElapsedSeconds() const
{
    return (m_clock->Now() - m_startTime.load()) / Common::DataStructs::TicksPerSecond;
}

bool DepopulationRestore::PastDeadline(std::int64_t elapsed) const
{
    return elapsed > m_timeoutSeconds.load() + GraceSeconds;
}

ActionState DepopulationRestore::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Depopulation Restore";
    Start();
    auto canceled = [this] {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    };
    if (cancel) {
        return canceled();
    }
    if (!m_device->SupportsDepopulation()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Skipped, {});
    }
    if (m_device->GetStorageDevice().DepopulatedElementCount == 0) {
        qCInfo(lcDeviceActions).noquote()
            << LogTag() << "Device doesn't have any depopulated elements that need to be restored";
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Success;
        });
        return Finish(ActionState::Skipped, {});
    }
    const std::uint32_t timeout = m_device->GetDepopulationTimeout();
    m_timeoutSeconds = timeout != 0 ? std::int64_t { timeout } : DefaultTimeoutSeconds;

    const ErrorCode started = m_device->RestoreElementsAndRebuild();
    UpdateDetails([&](ActionDetails& details) {
        details.Error = started;
    });
    if (started != ErrorCode::Success) {
        return Finish(ActionState::Failure, Translated(CommandText));
    }

    m_waiting = true;
    while (m_waiting && !m_timedOut) {
        if (cancel) {
            return canceled();
        }
        m_clock->Sleep(CheckWait);
        const ErrorCode status = m_device->CheckDepopulationComplete();
        if (status != ErrorCode::Pending) {
            m_waiting = false;
            if (status != ErrorCode::Success) {
                UpdateDetails([&](ActionDetails& details) {
                    details.Error = status;
                });
                return Finish(ActionState::Failure, Translated(DriveErrorText));
            }
        }
        if (cancel) {
            return canceled();
        }
        m_clock->Sleep(CheckWait);
        // The progress poll declares the time-out too, but nothing guarantees that
        // anyone polls.
        if (m_waiting && PastDeadline(ElapsedSeconds())) {
            m_timedOut = true;
        }
    }
    m_waiting = false;

    auto& record = m_device->GetStorageDevice();
    if (record.DepopulatedElementCount != 0) {
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::DepopulatedAreasLeft, {}));
        });
    } else {
        record.RemoveNotification(DepopulationNotification);
    }
    if (m_timedOut) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Timeout;
        });
        return Finish(ActionState::Failure, Translated(TimeoutText));
    }
    return Finish(ActionState::Success, {});
}

bool DepopulationRestore::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    if (GetState() != ActionState::InProgress) {
        return false;
    }
    const std::int64_t elapsed = ElapsedSeconds();
    const std::int64_t timeout = m_timeoutSeconds.load();
    percent = timeout > 0 ? std::min(static_cast<double>(elapsed) / static_cast<double>(timeout) * 100.0, 100.0) : 0.0;
    secondsRemaining = static_cast<std::int32_t>(timeout - elapsed);
    if (m_waiting && PastDeadline(elapsed)) {
        m_waiting = false;
        m_timedOut = true;
    }
    return true;
}
