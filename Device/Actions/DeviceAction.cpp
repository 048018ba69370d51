#include "Device/Actions/DeviceAction.h"

#include "Device/Actions/IActionVisitor.h"

#include <QCoreApplication>

#include <utility>

Q_LOGGING_CATEGORY(lcDeviceActions, "device.actions")

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

DeviceAction::DeviceAction(device_ptr_t device)
    : m_device(std::move(device))
    , m_clock(ActionClock::System())
    , m_meter(m_clock)
{
    m_details.ActionState = ActionState::Pending;
}

DeviceAction::~DeviceAction() = default;

ActionState DeviceAction::GetState() const
{
    return m_state.load();
}

ActionDetails DeviceAction::GetDetails() const
{
    ActionDetails details;
    {
        std::lock_guard lock(m_detailsMutex);
        details = m_details;
    }
    details.ActionState = m_state.load();
    details.SectorsProcessed = m_sectorsProcessed.load();
    details.StartTime = m_startTime.load();
    return details;
}

ActionState DeviceAction::Accept(IActionVisitor& visitor) const
{
    return visitor.Visit(*this);
}

bool DeviceAction::GetProgress(double& /*percent*/, std::int32_t& /*secondsRemaining*/) const
{
    return false;
}

void DeviceAction::SetClock(std::shared_ptr<ActionClock> clock)
{
    m_clock = std::move(clock);
    m_meter.SetClock(m_clock);
}

void DeviceAction::Start()
{
    m_startTime = m_clock->Now();
    SetState(ActionState::InProgress);
}

void DeviceAction::SetState(ActionState state)
{
    m_state = state;
}

ActionState DeviceAction::Finish(ActionState state, const std::string& reason)
{
    UpdateDetails([&](ActionDetails& details) {
        details.FailureReason = reason;
        details.EndTime = m_clock->Now();
    });
    SetState(state);
    return state;
}

QString DeviceAction::LogTag() const
{
    return QStringLiteral("[%1]").arg(QString::fromStdString(m_device ? m_device->GetName() : std::string()));
}

std::string DeviceAction::Translated(const char* text)
{
    return QCoreApplication::translate("DeviceAction", text).toStdString();
}
