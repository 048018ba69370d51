#include "Workflow/MainWorkflow.h"

#include "Workflow/WorkflowHost.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

using Common::Utils::String::QEqualsIgnoreCase;

} // namespace

// --- The workflow's report -------------------------------------------------------------

namespace {

Common::DataStructs::StorageDevice* FindDeviceEntry(Common::DataStructs::Report& report, const device_key_t& key)
{
    for (auto& device : report.Hardware.StorageDevices)
        if (device.UUID == key)
            return &device;
    return nullptr;
}

std::shared_ptr<Common::DataStructs::Job> FirstJobOfReport(const Common::DataStructs::Report& report)
{
    return report.Jobs.empty() ? nullptr : report.Jobs.front();
}

} // namespace

Reporting::ReportingOperation MainWorkflow::UpdateReport(const Reporting::ReportingOperation& report)
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    if (m_reportingOperation.uuid.empty()) {
        m_reportingOperation = report;
        if (m_perDevice) {
            auto& devices = m_reportingOperation.report.Hardware.StorageDevices;
            devices.erase(std::remove_if(devices.begin(), devices.end(),
                                         [this](const auto& device) {
                                             return device.UUID != m_deviceKey;
                                         }),
                          devices.end());
        }
    } else if (const auto own = FirstJobOfReport(m_reportingOperation.report)) {
        if (const auto given = FirstJobOfReport(report.report))
            own->Operations.insert(own->Operations.end(), given->Operations.begin(), given->Operations.end());
    }
    return CompleteOwnReport(false);
}

Reporting::ReportingOperation MainWorkflow::CompleteOwnReport(bool publish)
{
    Reporting::ReportingOperation copy;
    bool hadJob = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        const auto job = m_reportingOperation.uuid.empty() ? nullptr : FirstJobOfReport(m_reportingOperation.report);
        if (job) {
            hadJob = true;
            job->UserFields = m_customFields->GetAllFields(m_perDevice ? m_deviceKey : device_key_t());
            if (m_perDevice) {
                if (auto* entry = FindDeviceEntry(m_reportingOperation.report, m_deviceKey)) {
                    entry->EntityInformation = GetEntityInfoRecords();
                    if (m_reportToXml && !entry->Workflow)
                        entry->Workflow = m_record;
                }
            } else {
                job->EntityInformation = GetEntityInfoRecords();
                if (m_reportToXml && !job->Workflow)
                    job->Workflow = m_record;
            }
        }
        copy = m_reportingOperation;
    }
    if (publish && hadJob && m_host)
        m_host->UpdateZkpReportingOperation(copy);
    return copy;
}

void MainWorkflow::PublishReports(bool publish)
{
    CompleteOwnReport(publish);
    for (const auto& [id, item] : m_items)
        if (QEqualsIgnoreCase(item->GetItemType(), QStringLiteral("Subworkflow")))
            if (auto* sub = qobject_cast<MainWorkflow*>(item.get()))
                sub->PublishReports(publish);
}

void MainWorkflow::RefreshRootReports()
{
    Root()->PublishReports(false);
}

void MainWorkflow::CompleteReport(Reporting::ReportingOperation& report)
{
    const auto myJob = FirstJobOfReport(report.report);
    if (!myJob)
        return;
    if (!m_owner) {
        report = CompleteOwnReport(false);
        return;
    }
    MainWorkflow* parent = m_owner;
    Reporting::ReportingOperation parentReport = parent->GetReportingOperation(false);
    const auto parentJob = FirstJobOfReport(parentReport.report);
    if (!parentJob) {
        qCDebug(lcWorkflow) << "Somehow an incomplete report given from our parent workflow";
    } else if (!parentReport.uuid.empty()) {
        for (const auto& operation : parentJob->Operations) {
            const bool present
                = std::any_of(myJob->Operations.begin(), myJob->Operations.end(), [&operation](const auto& own) {
                      return own->UUID == operation->UUID;
                  });
            if (!present)
                myJob->Operations.push_back(operation);
        }
        myJob->UserFields.insert(myJob->UserFields.end(), parentJob->UserFields.begin(), parentJob->UserFields.end());
    }
    if (!parent->IsPerDevice() && m_perDevice)
        myJob->UserFields = m_customFields->GetAllFields(m_deviceKey);
    std::stable_sort(myJob->UserFields.begin(), myJob->UserFields.end());
    myJob->UserFields.erase(std::unique(myJob->UserFields.begin(), myJob->UserFields.end()), myJob->UserFields.end());

    if (m_perDevice) {
        auto* entry = FindDeviceEntry(report.report, m_deviceKey);
        if (!entry)
            return;
        if (parent->IsPerDevice()) {
            if (auto* parentEntry = FindDeviceEntry(parentReport.report, m_deviceKey)) {
                entry->EntityInformation = parentEntry->EntityInformation;
                if (m_reportToXml && parentEntry->Workflow)
                    entry->Workflow = parentEntry->Workflow;
            }
        } else {
            entry->EntityInformation = GetEntityInfoRecords();
            if (m_reportToXml)
                entry->Workflow = GetWorkflowRecord();
            if (parentJob) {
                myJob->EntityInformation = parentJob->EntityInformation;
                if (m_reportToXml && parentJob->Workflow)
                    myJob->Workflow = parentJob->Workflow;
            } else {
                qCDebug(lcWorkflow) << "Cannot add parent system-level Entity and Workflow information to our "
                                       "device-level sub-workflow report";
            }
        }
        return;
    }
    if (parent->IsPerDevice()) {
        qCDebug(lcWorkflow) << "Encountered an illegal workflow scenario where a device-level workflow was followed "
                               "by a system-level sub-workflow";
        return;
    }
    if (parentJob) {
        myJob->EntityInformation = parentJob->EntityInformation;
        if (m_reportToXml && parentJob->Workflow)
            myJob->Workflow = parentJob->Workflow;
    } else {
        qCDebug(lcWorkflow)
            << "Cannot add parent system-level Entity and Workflow information to our system-level sub-workflow report";
    }
}

Reporting::ReportingOperation MainWorkflow::BuildUnkeptReport() const
{
    Reporting::ReportingOperation report;
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->UserFields = m_customFields->GetAllFields(m_perDevice ? m_deviceKey : device_key_t());
    report.report.Jobs.push_back(job);
    if (m_perDevice) {
        if (const device_ptr_t device = GetDevice()) {
            Common::DataStructs::StorageDevice entry = device->GetStorageDevice();
            entry.EntityInformation = GetEntityInfoRecords();
            if (m_reportToXml)
                entry.Workflow = GetWorkflowRecord();
            report.report.Hardware.StorageDevices.push_back(entry);
        }
    } else {
        job->EntityInformation = GetEntityInfoRecords();
        if (m_reportToXml && !job->Workflow)
            job->Workflow = GetWorkflowRecord();
    }
    return report;
}

Reporting::ReportingOperation MainWorkflow::GetReportingOperation(bool createIfMissing)
{
    bool own = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        own = !m_reportingOperation.uuid.empty();
        if (own)
            return m_reportingOperation;
    }
    if (m_owner && m_owner->IsPerDevice() == m_perDevice)
        return m_owner->GetReportingOperation(createIfMissing);
    if (!createIfMissing)
        return BuildUnkeptReport();
    Reporting::ReportingOperation created(Options::Global(), true, 4, true);
    Reporting::ReportingOperation kept = UpdateReport(created);
    if (const auto job = FirstJobOfReport(kept.report))
        job->Number = -1;
    if (m_host)
        m_host->AddReportingOperation(kept);
    return kept;
}

std::shared_ptr<Common::DataStructs::Job> MainWorkflow::GetJobFromReport()
{
    if (!QEqualsIgnoreCase(m_currentItemType, QStringLiteral("Custom Field Editor")))
        qCDebug(lcWorkflow) << "GetJobFromReport was called from a workflow item other than 'Custom Field Editor'";
    const auto fields = m_customFields->GetAllFields(m_perDevice ? m_deviceKey : device_key_t());
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    if (const auto job = m_reportingOperation.uuid.empty() ? nullptr : FirstJobOfReport(m_reportingOperation.report)) {
        job->UserFields = fields;
        return job;
    }
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = -1;
    job->UserFields = fields;
    return job;
}

void MainWorkflow::SetMdmEnrollmentStatus(int status, const std::string& timestamp)
{
    Common::Hardware::HardwareInfo::Instance().SetMdmStatus(status, timestamp);
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    m_reportingOperation.report.Hardware.Computer.MDM = status;
    m_reportingOperation.report.Hardware.Computer.MDMTimestamp = timestamp;
}

WorkflowSnapshot MainWorkflow::GetSnapshot() const
{
    WorkflowSnapshot snapshot;
    snapshot.Valid = IsValid();
    snapshot.Name = GetName();
    snapshot.Id = GetId();
    snapshot.State = GetState();
    snapshot.StartTime = GetStartTime();
    snapshot.Error = HasError();
    snapshot.ErrorMessage = GetErrorMessage();
    snapshot.ErrorItem = GetErrorItem();
    snapshot.NotFound = IsNotFound();
    for (const auto& [entity, blobs] : GetItemsByEntity())
        for (const auto& blob : blobs)
            snapshot.ItemsByEntity[entity].push_back({ blob->ItemId, blob->Type });
    return snapshot;
}

std::map<int, std::vector<std::shared_ptr<Common::DataStructs::WorkflowBlob>>> MainWorkflow::GetItemsByEntity() const
{
    std::map<int, std::vector<std::shared_ptr<Common::DataStructs::WorkflowBlob>>> items;
    if (m_perDeviceMaster) {
        std::vector<std::shared_ptr<MainWorkflow>> copies;
        {
            std::lock_guard<std::mutex> guard(m_deviceLock);
            for (const auto& run : m_copyRuns)
                copies.push_back(run->copy);
        }
        std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
            return a->GetDeviceKey() < b->GetDeviceKey();
        });
        for (const auto& copy : copies)
            for (auto& [entity, blobs] : copy->GetItemsByEntity())
                items.emplace(entity, std::move(blobs));
        return items;
    }
    int entity = -1;
    if (!m_deviceKey.empty()) {
        const device_ptr_t device = GetDevice();
        if (!device)
            return items;
        entity = device->GetStorageDevice().EntityId;
    } else {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        entity = m_hardware.Computer.EntityId;
    }
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    items.emplace(entity, m_record->Blobs);
    return items;
}

} // namespace Workflows
