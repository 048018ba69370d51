#include "Device/Actions/SelfTest.h"

#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"
#include "datastructs/Ticks.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::CommandSet;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;
using Common::DataStructs::SelfTestType;

namespace {

constexpr const char* StartFailedText = QT_TRANSLATE_NOOP("DeviceAction", "Failed to execute self test");
constexpr const char* TestFailedText = QT_TRANSLATE_NOOP("DeviceAction", "Self-test failed");
constexpr const char* UnreadableText
    = QT_TRANSLATE_NOOP("DeviceAction", "Self-test result could not be read from the drive");

struct TypeInfo {
    std::uint32_t state;
    double share;
};

TypeInfo Describe(SelfTestType type)
{
    switch (type) {
    case SelfTestType::Short:
        return { ProgressStates::SmartTestShort, 0.2 };
    case SelfTestType::Extended:
        return { ProgressStates::SmartTestExtended, 0.6 };
    case SelfTestType::Conveyance:
        return { ProgressStates::SmartTestConveyance, 0.3 };
    case SelfTestType::Selective:
        return { ProgressStates::SmartTestSelective, 0.0 };
    default:
        return { ProgressStates::SmartTest, 0.0 };
    }
}

} // namespace

SelfTest::SelfTest(device_ptr_t device, SelfTestType type, bool captive)
    : DeviceAction(std::move(device))
    , m_type(type)
    , m_captive(captive)
{
    const std::uint64_t sectors = m_device ? m_device->GetSectorCount() : 0;
    const TypeInfo info = Describe(type);
    UpdateDetails([&](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::SelfTest);
        details.State = info.state;
        details.DeviceSectors = sectors;
        details.TargetSectorsToProcess = static_cast<std::uint64_t>(static_cast<double>(sectors) * info.share);
    });
}

std::int64_t SelfTest::ElapsedSeconds() const
{
    return (m_clock->Now() - m_startTime.load()) / Common::DataStructs::TicksPerSecond;
}

ActionState SelfTest::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing SelfTest - Type" << Common::DataStructs::ToInt(m_type);
    Start();
    const std::uint32_t state = Describe(m_type).state;
    UpdateDetails([&](ActionDetails& details) {
        details.State = state;
    });
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    if (!m_device->SupportsSelfTest(m_type)) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Skipped, {});
    }
    if (m_captive && m_device->GetCommandSet() == CommandSet::Nvme) {
        m_captive = false;
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Ignoring captive mode for self-test. NVMe does not support captive mode!";
    }
    const std::int64_t seconds = std::int64_t { m_device->GetSelfTestDuration(m_type) } * 60;
    if (seconds == 0) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Skipped, {});
    }
    m_expectedSeconds = seconds + StartupSeconds;

    const ErrorCode started = m_device->StartSelfTest(m_type, m_captive);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = started;
    });
    if (started != ErrorCode::Success) {
        return Finish(ActionState::Failure, Translated(StartFailedText));
    }

    if (!m_captive) {
        for (std::int64_t waited = 0; waited < m_expectedSeconds; ++waited) {
            m_clock->Sleep(std::chrono::seconds(1));
            if (cancel) {
                return Abort();
            }
        }
        for (int unreadable = 0;;) {
            if (unreadable >= StatusTries) {
                // Without an answer the test cannot count as passed.
                qCWarning(lcDeviceActions).noquote()
                    << LogTag() << "Reached maximum number of tries and was unable to get helpful status";
                return Finish(ActionState::Skipped, Translated(UnreadableText));
            }
            const ErrorCode status = m_device->CheckSelfTestStatus();
            if (cancel) {
                return Abort();
            }
            if (status == Running) {
                m_expectedSeconds += RunningWait.count();
                m_clock->Sleep(RunningWait);
            } else if (status == Finished) {
                break;
            } else if (status == TestFailed) {
                UpdateDetails([&](ActionDetails& details) {
                    details.Error = status;
                });
                return Finish(ActionState::Failure, Translated(TestFailedText));
            } else {
                UpdateDetails([&](ActionDetails& details) {
                    details.Error = status;
                });
                ++unreadable;
                m_expectedSeconds += UnreadableWait.count();
                m_clock->Sleep(UnreadableWait);
            }
        }
    }
    UpdateDetails([](ActionDetails& details) {
        details.Error = ErrorCode::Success;
        details.Exceptions.push_back(OperationException::WithType1(StatusCodes::SelfTestCompleted, {}));
    });
    return Finish(ActionState::Success, {});
}

ActionState SelfTest::Abort()
{
    const ErrorCode aborted = m_device->StartSelfTest(SelfTestType::Abort, false);
    if (aborted != ErrorCode::Success) {
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "Unable to abort self-test." << Common::DataStructs::ToInt(aborted);
    }
    UpdateDetails([](ActionDetails& details) {
        details.Exceptions.push_back(OperationException::WithType2(StatusCodes::SelfTestCanceled, {}));
        details.Error = ErrorCode::Canceled;
    });
    return Finish(ActionState::Canceled, {});
}

bool SelfTest::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    if (GetState() != ActionState::InProgress) {
        return false;
    }
    const std::int64_t elapsed = ElapsedSeconds();
    if (m_captive && elapsed > m_expectedSeconds && m_device->CheckSelfTestStatus() == Running) {
        m_expectedSeconds += RunningWait.count();
    }
    const std::int64_t expected = m_expectedSeconds.load();
    percent = expected > 0 ? static_cast<double>(elapsed) / static_cast<double>(expected) * 100.0 : 0.0;
    secondsRemaining = static_cast<std::int32_t>(expected - elapsed);
    return true;
}
