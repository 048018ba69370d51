#include "Device/Actions/SmartGather.h"

#include "Device/Utils/DeviceLifeEstimator.h"

#include "common/Utils/String.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <QCoreApplication>

#include <cstdlib>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;
using Common::DataStructs::Smart;
namespace String = Common::Utils::String;

namespace {

constexpr const char* HealthText = QT_TRANSLATE_NOOP("DeviceAction", "Smart health failure");
constexpr const char* RemapText = QT_TRANSLATE_NOOP("DeviceAction", "Smart remapped sector count too high");
constexpr const char* ErrorLogText = QT_TRANSLATE_NOOP("DeviceAction", "Smart error log count too high");
constexpr const char* AttributeText
    = QT_TRANSLATE_NOOP("DeviceAction", "Smart value %1 was %2. Highest allowed set at %3");

bool HealthFailed(const Smart& smart)
{
    return String::EqualsIgnoreCase(smart.OverallHealth.substr(0, 4), "fail");
}

} // namespace

SmartGather::SmartGather(device_ptr_t device, bool pre, bool failOnHealth, std::int32_t maxRemapped,
                         std::int32_t maxErrorLog, std::string attributeLimits)
    : DeviceAction(std::move(device))
    , m_pre(pre)
    , m_failOnHealth(failOnHealth)
    , m_maxRemapped(maxRemapped)
    , m_maxErrorLog(maxErrorLog)
    , m_attributeLimits(std::move(attributeLimits))
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::SmartGather);
        details.State = ProgressStates::SmartGather;
    });
}

ActionState SmartGather::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Smart Gather - Pre" << (m_pre ? "true" : "false");
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    auto& record = m_device->GetStorageDevice();
    Smart gathered;
    const ErrorCode result = m_device->GatherSmartData(gathered);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    if (result != ErrorCode::Success) {
        return Finish(ActionState::Skipped, {});
    }
    (m_pre ? record.PreWipeSmartData : record.PostWipeSmartData) = std::move(gathered);
    DeviceLifeEstimator::UpdateEstimate(record, m_pre);

    const std::string failure = CheckLimits();
    if (!failure.empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::CanceledByOption;
        });
        return Finish(ActionState::Failure, failure);
    }
    return Finish(ActionState::Success, {});
}

std::string SmartGather::CheckLimits()
{
    const auto& record = m_device->GetStorageDevice();
    const Smart& pre = record.PreWipeSmartData;
    const Smart& post = record.PostWipeSmartData;
    if (m_failOnHealth && (HealthFailed(pre) || HealthFailed(post))) {
        return Translated(HealthText);
    }
    if (m_maxRemapped >= 0
        && (pre.GetReallocatedSectorCount(-1) > m_maxRemapped || post.GetReallocatedSectorCount(-1) > m_maxRemapped)) {
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemapThresholdReached, {}));
        });
        return Translated(RemapText);
    }
    if (m_maxErrorLog >= 0) {
        std::uint64_t count = 0;
        if (m_device->GetErrorLogCount(count) == ErrorCode::Success
            && count > static_cast<std::uint64_t>(m_maxErrorLog)) {
            return Translated(ErrorLogText);
        }
    }
    return CheckAttributeLimits(pre, post);
}

std::string SmartGather::CheckAttributeLimits(const Smart& pre, const Smart& post) const
{
    if (m_attributeLimits.empty()) {
        return {};
    }
    for (const std::string& item : String::Split(m_attributeLimits, ';')) {
        const auto comma = item.find(',');
        if (item.empty() || comma == std::string::npos) {
            continue;
        }
        std::string name = item.substr(0, comma);
        std::string limitText = item.substr(comma + 1);
        String::Strip(name, " \t,\"");
        String::Strip(limitText, " \t,\"");
        const std::int32_t limit = String::ToInt(limitText, 0);
        for (const Smart* smart : { &pre, &post }) {
            const std::string value = smart->GetAttributeValue(name);
            if (value.empty()) {
                continue;
            }
            // Read wide: a raw counter beyond 32 bits must not pass for 0.
            const long long number = std::strtoll(value.c_str(), nullptr, 10);
            if (number > limit) {
                return QCoreApplication::translate("DeviceAction", AttributeText)
                    .arg(QString::fromStdString(name))
                    .arg(number)
                    .arg(limit)
                    .toStdString();
            }
        }
    }
    return {};
}
