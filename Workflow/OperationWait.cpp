#include "Workflow/OperationWait.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowHost.h"

#include <QLoggingCategory>

#include <algorithm>

namespace Workflows {

namespace {

constexpr std::int32_t ResultSuccess = static_cast<std::int32_t>(Common::DataStructs::OperationResult::Success);
constexpr std::int32_t ResultFailed = static_cast<std::int32_t>(Common::DataStructs::OperationResult::Failed);

} // namespace

OperationWait::OperationWait(Common::DataStructs::OperationType type)
    : m_type(static_cast<std::int32_t>(type))
{
}

OperationWait::OperationWait(const OperationWait& other)
    : m_type(other.m_type)
{
}

void OperationWait::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices.clear();
    m_resultByDevice.clear();
    m_results.clear();
}

void OperationWait::SetDevices(const std::vector<device_key_t>& ids)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices = ids;
}

std::vector<device_key_t> OperationWait::GetDevices() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_devices;
}

bool OperationWait::IsWaitedFor(const device_key_t& id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_devices.begin(), m_devices.end(), id) != m_devices.end();
}

void OperationWait::OnOperationFinished(const Common::DataStructs::Operation& operation)
{
    if (operation.Type != m_type)
        return;
    const device_key_t id = operation.GetDeviceIdentifier();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (std::find(m_devices.begin(), m_devices.end(), id) == m_devices.end())
            return;
        if (!m_resultByDevice.emplace(id, operation.Result).second)
            return;
        m_results.push_back(operation.Result);
    }
    m_changed.notify_all();
}

void OperationWait::MarkFailed(const device_key_t& id)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (std::find(m_devices.begin(), m_devices.end(), id) == m_devices.end())
            return;
        if (!m_resultByDevice.emplace(id, ResultFailed).second)
            return;
        m_results.push_back(ResultFailed);
    }
    m_changed.notify_all();
}

void OperationWait::Wait(const std::function<bool(const device_key_t&)>& present,
                         const std::function<bool()>& shuttingDown, std::chrono::milliseconds cap)
{
    while (true) {
        std::vector<device_key_t> open;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (AllFinishedLocked())
                return;
            m_changed.wait_for(guard, cap, [this] {
                return AllFinishedLocked();
            });
            if (AllFinishedLocked())
                return;
            for (const device_key_t& id : m_devices)
                if (!m_resultByDevice.count(id))
                    open.push_back(id);
        }
        // Asked without the lock held: both may take locks of their own.
        const bool ending = shuttingDown && shuttingDown();
        for (const device_key_t& id : open)
            if (ending || (present && !present(id)))
                MarkFailed(id);
    }
}

bool OperationWait::StartAndWait(MainWorkflow& owner, const std::vector<device_key_t>& ids, const Start& start)
{
    SetDevices(ids);
    WorkflowHost* host = owner.GetHost();
    owner.RequestSetDeviceStatus(ids, false);
    Reporting::ReportingOperation reporting;
    if (host) {
        host->SelectDevicesForOperation(Common::DataStructs::OperationType::Wipe, ids);
        reporting = start(*host);
    }
    if (reporting.uuid.empty()) {
        owner.RequestSetDeviceStatus(ids, true);
        return false;
    }
    // A drive the back end did not start will never report.
    for (const device_key_t& id : ids) {
        bool started = false;
        for (const auto& job : reporting.report.Jobs)
            if (job)
                for (const auto& operation : job->Operations)
                    started = started || (operation && operation->GetDeviceIdentifier() == id);
        if (!started)
            MarkFailed(id);
    }

    reporting = owner.UpdateReport(reporting);
    host->SetActiveWorkflow(QStringLiteral("erasure"));
    Wait(
        [&owner](const device_key_t& id) {
            return owner.HasDevice(id);
        },
        [host] {
            return host->IsShuttingDown();
        });

    owner.RequestSetDeviceStatus(ids, true);
    owner.CompleteReport(reporting);
    host->NotifyJobsComplete(reporting.report);
    host->AddReportingOperation(reporting);
    return true;
}

bool OperationWait::AllFinishedLocked() const
{
    return !m_results.empty() && m_results.size() >= m_devices.size();
}

bool OperationWait::AllFinished() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return AllFinishedLocked();
}

std::vector<std::int32_t> OperationWait::GetResults() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_results;
}

bool OperationWait::AllSucceeded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_results.empty() && std::all_of(m_results.begin(), m_results.end(), [](std::int32_t result) {
        return result == ResultSuccess;
    });
}

} // namespace Workflows
