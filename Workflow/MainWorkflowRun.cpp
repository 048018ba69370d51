/*
 * Carries one run of a workflow from the start request to its final state. OnRunWorkflow claims
 * the start, then Run takes one of two paths: a master hands its per-drive copies to threads and
 * waits for them, while other workflows walk their items, each item naming the next one for
 * success and for failure. Signals to and from the host are connected before the walk and dropped
 * after it. The run record is written under m_reportLock, the list of copies is read under
 * m_deviceLock, and neither lock is held while an item runs.
 */
#include "Workflow/MainWorkflow.h"

#include "Workflow/SubWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

using Common::Utils::String::QEqualsIgnoreCase;

// The master of per-drive copies looks in on them at this interval.
constexpr auto perDevicePollInterval = std::chrono::seconds(5);

std::string NowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

} // namespace

// --- Running ---------------------------------------------------------------------------

void MainWorkflow::OnRunWorkflow()
{
    {
        // The lock covers just the claim of the start. Held through Run, it would block any other
        // user of m_buildLock for the whole run.
        std::lock_guard<std::recursive_mutex> claim(m_buildLock);
        // A state other than PendingStart, a finished one included, makes the request return
        // without emitting a signal.
        std::int32_t expected = PendingStart;
        // Two run requests in a row start one run.
        if (!m_state.compare_exchange_strong(expected, Running))
            return;
    }
    m_startTime = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->StartTime = m_startTime.toString(Qt::ISODate).toStdString();
    }
    emit WorkflowStarted();
    const bool succeeded = Run();
    {
        // Run stamps an end time itself only for a top-level walk, before it publishes. This later
        // stamp replaces that one and also covers a master, for which Run writes none.
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->EndTime = NowIso();
    }
    // Only now may a build replace the items and the record the run filled.
    m_state = succeeded ? Succeeded : Failed;
    // The state is stored first, so a directly connected slot that reads it finds the final value.
    emit WorkflowFinished(StateText(m_state));
}

// Direct connections run the receiving code in the thread that emits. A queued one would wait for
// the receiver's event loop, which cannot turn while Run occupies its thread. The handlers may
// therefore run at the same time as the item walk, and what they share with it needs its lock.
void MainWorkflow::ConnectRunSignals()
{
    if (!m_host)
        return;
    m_runConnections.push_back(connect(m_host, &WorkflowHost::DeviceOperationFinished, this,
                                       &MainWorkflow::DeviceOperationFinished, Qt::DirectConnection));
    m_runConnections.push_back(
        connect(m_host, &WorkflowHost::UpdateProgress, this, &MainWorkflow::UpdateProgress, Qt::DirectConnection));
    m_runConnections.push_back(connect(m_host, &WorkflowHost::TestingSessionFinished, this,
                                       &MainWorkflow::HardwareTestingFinished, Qt::DirectConnection));
    m_runConnections.push_back(connect(m_host, &WorkflowHost::ReportingOperationGenerated, this,
                                       &MainWorkflow::OnReportingOperationGenerated, Qt::DirectConnection));
    m_runConnections.push_back(connect(m_host, &WorkflowHost::ReportingOperationFinished, this,
                                       &MainWorkflow::OnReportingOperationFinished, Qt::DirectConnection));
    if (m_perDevice) {
        m_runConnections.push_back(connect(this, &MainWorkflow::UpdateEntityInfoForDevice, m_host,
                                           &WorkflowHost::UpdateEntityInfoForDevice, Qt::DirectConnection));
        // Left out of m_runConnections on purpose: Run emits the drive's final state after
        // DisconnectRunSignals and then removes this connection itself. Stored with the others, it
        // would be gone before that last emit.
        connect(this, &MainWorkflow::UpdateWorkflowInfoForDevice, m_host, &WorkflowHost::UpdateWorkflowInfoForDevice,
                Qt::DirectConnection);
        emit UpdateWorkflowInfoForDevice(m_deviceKey, m_name, tr("Running"), m_errorItem, m_errorMessage);
    } else {
        // With the default connection type the slot runs at once if the host lives in the emitting
        // thread, and is queued to the host's thread otherwise.
        m_runConnections.push_back(
            connect(this, &MainWorkflow::UpdateEntityInfo, m_host, &WorkflowHost::UpdateEntityInfo));
    }
}

// Works on the stored handles, so connections made elsewhere stay. For a sub-workflow that
// connected nothing the list is empty and this does nothing.
void MainWorkflow::DisconnectRunSignals()
{
    for (const QMetaObject::Connection& connection : m_runConnections)
        disconnect(connection);
    m_runConnections.clear();
}

// Gives the built-in progress and error names a value before the first operation reports one.
// ResolveVariable looks them up in upper case, the form used here. Only a top-level walk calls
// this, so a sub-workflow started midway does not reset the progress.
void MainWorkflow::SetRunStartVariables()
{
    SetVariable(QStringLiteral("ERASURE_TIME_LEFT"), QStringLiteral("0"));
    SetVariable(QStringLiteral("ERASURE_PROGRESS"), QStringLiteral("0.0"));
    SetVariable(QStringLiteral("VERIFICATION_TIME_LEFT"), QStringLiteral("0"));
    SetVariable(QStringLiteral("VERIFICATION_PROGRESS"), QStringLiteral("0.0"));
    SetVariable(QStringLiteral("LAST_OPERATION_START_ERROR"), QString());
    SetVariable(QStringLiteral("REIMAGE_OPERATION_ERROR"), QString());
    SetVariable(QStringLiteral("REIMAGE_TIME_LEFT"), QStringLiteral("0"));
    SetVariable(QStringLiteral("REIMAGE_PROGRESS"), QStringLiteral("0.0"));
}

// For a walk, success means that the last item run was a Finalize and that no Finalize failed on
// the way. Another item's failure only selects the next item. Example: item 0 fails and names 3,
// item 3 is a Finalize that succeeds and names -1; the walk ends and the result is true. Had item
// 0 named -1 instead, the last type would not be Finalize and the result would be false.
bool MainWorkflow::Run()
{
    if (m_parsed && QEqualsIgnoreCase(m_startItemText, QStringLiteral("Connected")))
        StartPerDeviceWorkflows();
    m_running = true;
    m_failed = false;
    const bool sub = IsSubWorkflow();
    // The same sub-workflow object can be run again, so leftovers must go. With an old "Finalize"
    // in m_lastItemType, a run whose start id is negative would pass the check after the loop, and
    // an old m_deviceRemoved would abort the walk before its first item.
    if (sub) {
        m_lastItemType.clear();
        m_errorMessage.clear();
        m_deviceRemoved = false;
    }

    if (m_perDeviceMaster) {
        std::vector<std::shared_ptr<MainWorkflow>> copies;
        {
            // Copied under the lock and used without it, so threads are started while m_deviceLock
            // is free. The shared pointers keep the copies alive meanwhile.
            std::lock_guard<std::mutex> guard(m_deviceLock);
            copies = m_pendingCopies;
        }
        if (!copies.empty()) {
            if (!m_owner)
                PromptForCustomFields(false);
            for (const auto& copy : copies)
                StartPerDeviceThread(copy);
            // Emitted once every copy has gone through StartPerDeviceThread, so anything that call
            // connects to this signal is in place.
            emit RunPerDeviceWorkflow();
            std::unique_lock<std::mutex> guard(m_deviceLock);
            // AnyCopyRunning is called with the non-recursive m_deviceLock held, so it must not
            // take that lock itself. The wait releases the lock while it sleeps. The timeout makes
            // the loop look again even without a notification, so a missed one delays the end by
            // about five seconds at most.
            while (AnyCopyRunning())
                m_copyEnded.wait_for(guard, perDevicePollInterval);
        } else if (sub) {
            qCDebug(lcWorkflow) << "No devices were available for the subworkflow to target";
        } else {
            qCDebug(lcWorkflow) << "No devices were available for the workflow to target";
        }
    } else {
        // A sub-workflow's operation signals come from its enclosing workflow; only a
        // drive's copy of a computer-level one reports to the front ends itself.
        const bool subCopy = sub && m_perDevice && m_owner && !m_owner->IsPerDevice();
        if (subCopy) {
            std::lock_guard<std::recursive_mutex> guard(m_reportLock);
            m_record->ReportBlobsAtSystemLevel = false;
        }
        if (!sub) {
            {
                // EvaluateReportPath reads m_hardware under this same lock when a report has no
                // drives of its own.
                std::lock_guard<std::recursive_mutex> guard(m_reportLock);
                m_hardware = Common::Hardware::HardwareInfo::Instance().GetHardware();
            }
            ConnectRunSignals();
            SetRunStartVariables();
            PromptForCustomFields(m_perDevice);
        } else if (subCopy && m_host) {
            m_runConnections.push_back(connect(this, &MainWorkflow::UpdateEntityInfoForDevice, m_host,
                                               &WorkflowHost::UpdateEntityInfoForDevice, Qt::DirectConnection));
            connect(this, &MainWorkflow::UpdateWorkflowInfoForDevice, m_host,
                    &WorkflowHost::UpdateWorkflowInfoForDevice, Qt::DirectConnection);
            emit UpdateWorkflowInfoForDevice(m_deviceKey, m_name, tr("Running"), m_errorItem, m_errorMessage);
            PromptForCustomFields(true);
        }

        std::int32_t id = m_startItemId;
        // A negative id ends the walk. An id may come up again, so items can form loops.
        while (id >= 0) {
            // Looked at between items only: a removal noticed during an item takes effect when
            // that item returns.
            if (m_deviceRemoved) {
                m_errorMessage = tr("The device associated with this workflow was removed, no further execution on "
                                    "this workflow will be performed");
                if (sub)
                    qCWarning(lcWorkflow) << "Device has been removed from the system, execution of the workflow that "
                                             "is associated with it has been aborted."
                                          << QString::fromStdString(m_deviceKey);
                else
                    qCWarning(lcWorkflow) << "Device UUID has been removed from the system, execution of the workflow "
                                             "that is associated with it has been aborted. Uuid"
                                          << QString::fromStdString(m_deviceKey);
                // Needed although the loop is left here, because the check after it looks only at
                // the last item's type, which may already be Finalize.
                m_failed = true;
                break;
            }
            const std::shared_ptr<WorkflowItem> item = GetItem(id);
            if (!item) {
                if (sub) {
                    m_errorMessage = tr("Sub-workflow item referenced a non-existent item ID at runtime");
                    qCDebug(lcWorkflow) << "Subworkflow encountered an invalid item ID at runtime, aborting workflow"
                                        << id;
                } else {
                    m_errorMessage = tr("Workflow item referenced a non-existent item ID at runtime");
                    qCDebug(lcWorkflow) << "Workflow encountered an invalid item ID at runtime, aborting workflow. Id"
                                        << id;
                }
                m_failed = true;
                break;
            }
            m_currentItemType = item->GetItemType();
            {
                std::lock_guard<std::recursive_mutex> guard(m_reportLock);
                // Added before the item runs, so the record lists the item while it is still at
                // work. An item visited twice is added twice.
                m_record->Blobs.push_back(item->GetBlob());
            }
            const char* running = sub ? "Now running subworkflow item:" : "Now running workflow item:";
            if (m_perDevice)
                qCDebug(lcWorkflow).noquote()
                    << running << m_currentItemType << "( id:" << id
                    << QStringLiteral("- Device: %1 )").arg(QString::fromStdString(m_deviceKey));
            else
                qCDebug(lcWorkflow).noquote() << running << m_currentItemType << "( id:" << id << ")";
            const bool succeeded = item->Run();
            m_lastItemType = item->GetItemType();
            m_currentItemType.clear();
            if (succeeded) {
                id = item->GetItemAtOk();
            } else {
                // A failure without a message leaves the error of an earlier item in place, so the
                // message and the item name keep belonging together.
                if (!item->GetErrorMessage().isEmpty()) {
                    m_errorMessage = item->GetErrorMessage();
                    m_errorItem = item->GetItemType();
                    qCDebug(lcWorkflow).noquote() << m_errorItem + QStringLiteral(":") + m_errorMessage;
                }
                id = item->GetItemAtFail();
                // Marks the run for good: a second Finalize that succeeds later does not turn the
                // result back.
                if (QEqualsIgnoreCase(m_lastItemType, QStringLiteral("Finalize")))
                    m_failed = true;
            }
        }
        // Also reached from the two breaks above, and with an empty type when no item ran at all.
        if (!QEqualsIgnoreCase(m_lastItemType, QStringLiteral("Finalize")))
            m_failed = true;
        DisconnectRunSignals();
        if (!sub) {
            // The report handed on now is saved again: it carries the run's outcome.
            {
                std::lock_guard<std::recursive_mutex> guard(m_reportLock);
                // Written here as well as below, because PublishReports must find the outcome in
                // the record. The later write serves masters and sub-workflows, which skip this
                // block.
                m_record->Result = m_failed ? "fail" : "success";
                m_record->EndTime = NowIso();
            }
            PublishReports(true);
        }
    }

    m_running = false;
    const char* status = m_failed ? "fail" : "success";
    SetStatus(status);
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->Result = status;
    }
    // A run can succeed after an item failed, when the failure path led to a good Finalize. That
    // item's error is dropped here so the final report of a success does not carry it; a failed
    // run keeps it.
    if (!m_failed && !m_errorMessage.isEmpty() && !m_errorItem.isEmpty()) {
        m_errorMessage.clear();
        m_errorItem.clear();
    }
    if (m_perDevice && !m_perDeviceMaster) {
        // The drive's final state is reported before the master hears of the end, so a
        // master that has ended has every copy's report behind it.
        emit UpdateWorkflowInfoForDevice(m_deviceKey, m_name, m_failed ? tr("Failed") : tr("Succeeded"), m_errorItem,
                                         m_errorMessage);
        // Removes the connection made at the start of the walk. If it stayed, a second run of this
        // object would connect again and the host would get each state twice.
        if (m_host)
            disconnect(this, &MainWorkflow::UpdateWorkflowInfoForDevice, m_host,
                       &WorkflowHost::UpdateWorkflowInfoForDevice);
        emit PerDeviceWorkflowFinished(m_deviceKey);
    }
    return !m_failed;
}

} // namespace Workflows
