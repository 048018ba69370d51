/*
 * Passes the result of a background sub-workflow to the workflow that reaches this item.
 * SetPending marks the start, OnSubWorkflowFinished stores the result and wakes the waiter, and
 * Run blocks while a run is pending. All three change or test the flags under m_waitLock.
 */
#include "Workflow/Collect.h"

#include "Workflow/MaxWorkflowNameLength.h"
#include "common/Utils/JsonReader.h"

#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

// SetPending(false) does not notify, so a waiting Run notices it only when this interval ends.
constexpr auto collectPollInterval = std::chrono::seconds(1);

} // namespace

Collect::Collect(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    const std::string name = Common::Utils::JsonReader::GetString(item, "workflowName");
    m_workflowName = QString::fromStdString(name);
    AddParameter("workflowName", name);
    if (m_workflowName.isEmpty())
        SetError(tr("'workflowName' cannot be empty!"));
    else if (m_workflowName.size() > maxWorkflowNameLength)
        SetError(tr("'workflowName' is too long and exceeds the limit (255 characters)!"));
}

Collect::Collect(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

void Collect::SetPending(bool pending)
{
    std::lock_guard<std::mutex> guard(m_waitLock);
    m_pending = pending;
    // Forgets the earlier result, so a Run reached after the new run is called off finds nothing
    // to collect.
    if (pending)
        m_hasResult = false;
}

void Collect::OnSubWorkflowFinished(MainWorkflow*, bool result)
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_result = result;
        m_hasResult = true;
        SetStatus(result ? "success" : "fail");
        // Cleared last, because IsPending reads it without the lock and false should mean that
        // result and status are set.
        m_pending = false;
    }
    m_finished.notify_all();
}

bool Collect::Run()
{
    std::unique_lock<std::mutex> guard(m_waitLock);
    if (!m_pending && !m_hasResult) {
        qCDebug(lcWorkflow).noquote() << "Collect: subworkflow" << m_workflowName
                                      << "ran synchronously, nothing to collect";
        return true;
    }
    // A run that ended before this item was reached has left its result; a run still
    // going is waited for. Reaching the item again without a new run gives the same.
    while (m_pending)
        m_finished.wait_for(guard, collectPollInterval);
    return m_result;
}

} // namespace Workflows
