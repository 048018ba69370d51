#include "Workflow/MainWorkflow.h"

#include "Workflow/Collect.h"
#include "Workflow/Diagnose.h"
#include "Workflow/Erase.h"
#include "Workflow/Reimage.h"
#include "Workflow/SelfTest.h"
#include "Workflow/SendReport.h"
#include "Workflow/SubWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "common/Utils/String.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

using Common::Utils::String::QEqualsIgnoreCase;

} // namespace

// --- Per-drive copies ------------------------------------------------------------------

std::shared_ptr<WorkflowItem> MainWorkflow::Clone(MainWorkflow*)
{
    auto copy = std::make_shared<MainWorkflow>(nullptr, m_host);
    CloneInto(*copy);
    return copy;
}

void MainWorkflow::CloneInto(MainWorkflow& copy) const
{
    copy.m_workflowId = m_workflowId;
    copy.m_name = m_name;
    copy.m_version = m_version;
    copy.m_reportToXml = m_reportToXml;
    copy.m_startItemId = m_startItemId;
    copy.m_startItemText = m_startItemText;
    copy.m_itemType = m_itemType;
    copy.m_perDevice = true;
    copy.m_customFields = m_customFields;
    copy.m_record->Id = static_cast<std::int32_t>(m_workflowId);
    copy.m_record->Name = m_name.toStdString();
    copy.m_record->Version = m_version.toStdString();
    copy.m_record->Result = "running";
    for (const auto& [id, item] : m_items) {
        std::shared_ptr<WorkflowItem> clone = item->Clone(&copy);
        copy.ConnectItem(clone);
        copy.m_items.emplace(id, clone);
    }
    copy.WireCollects();
}

void MainWorkflow::WireCollects()
{
    for (const auto& [subId, subItem] : m_items) {
        auto* sub = qobject_cast<SubWorkflow*>(subItem.get());
        if (!sub || !sub->IsDontWait())
            continue;
        for (const auto& [collectId, collectItem] : m_items) {
            auto* collect = qobject_cast<Collect*>(collectItem.get());
            if (!collect || collect->GetWorkflowName() != sub->GetName())
                continue;
            sub->AddCollect(collect);
            connect(sub, &SubWorkflow::Finished, collect, &Collect::OnSubWorkflowFinished, Qt::DirectConnection);
        }
    }
}

std::vector<device_ptr_t> MainWorkflow::DevicesForCopies() const
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    std::vector<device_ptr_t> devices;
    for (const auto& [key, device] : m_devices)
        devices.push_back(device);
    return devices;
}

void MainWorkflow::StartPerDeviceWorkflows()
{
    m_perDeviceMaster = true;
    const std::vector<device_ptr_t> devices = DevicesForCopies();
    std::vector<std::shared_ptr<CopyRun>> earlier;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        // A second run starts afresh: the copies of the run before have all ended.
        earlier.swap(m_copyRuns);
        m_perDeviceWorkflows.clear();
        m_pendingCopies.clear();
    }
    for (const auto& run : earlier)
        if (run->thread)
            run->thread->wait();
    for (const device_ptr_t& device : devices)
        StartPerDeviceWorkflow(device);
}

std::shared_ptr<MainWorkflow> MainWorkflow::StartPerDeviceWorkflow(device_ptr_t device)
{
    if (!device)
        return nullptr;
    const device_key_t key = device->GetStorageDevice().UUID;
    auto copy = std::static_pointer_cast<MainWorkflow>(Clone(ParentForCopies()));
    copy->SetPerDevice(key, device);
    ConnectChild(copy.get());
    MainWorkflow* raw = copy.get();
    connect(
        raw, &MainWorkflow::PerDeviceWorkflowFinished, this,
        [this, raw](device_key_t) {
            OnCopyFinished(raw);
        },
        Qt::DirectConnection);
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_perDeviceWorkflows.emplace(key, copy);
    m_pendingCopies.push_back(copy);
    return copy;
}

void MainWorkflow::StartPerDeviceThread(const std::shared_ptr<MainWorkflow>& copy)
{
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        const auto pending = std::find(m_pendingCopies.begin(), m_pendingCopies.end(), copy);
        if (pending == m_pendingCopies.end())
            return;
        m_pendingCopies.erase(pending);
        auto run = std::make_shared<CopyRun>();
        run->copy = copy;
        run->thread.reset(QThread::create([copy] {
            copy->RunCopy();
        }));
        thread = run->thread.get();
        m_copyRuns.push_back(run);
    }
    thread->start(QThread::InheritPriority);
}

bool MainWorkflow::AnyCopyRunning() const
{
    return std::any_of(m_copyRuns.begin(), m_copyRuns.end(), [](const auto& run) {
        return !run->ended;
    });
}

void MainWorkflow::OnCopyFinished(MainWorkflow* copy)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    const auto run = std::find_if(m_copyRuns.begin(), m_copyRuns.end(), [copy](const auto& entry) {
        return entry->copy.get() == copy && !entry->ended;
    });
    if (run == m_copyRuns.end())
        return;
    (*run)->ended = true;
    if (!m_failed && copy->GetBlob()->Result != "success") {
        m_failed = true;
        if (!copy->GetErrorItem().isEmpty())
            m_errorItem = copy->GetErrorItem();
        if (!copy->GetErrorMessage().isEmpty())
            m_errorMessage = copy->GetErrorMessage();
    }
    m_copyEnded.notify_all();
}

bool MainWorkflow::HasDevice(const device_key_t& key) const
{
    if (m_owner && !m_perDevice)
        return m_owner->HasDevice(key);
    if (m_perDevice && (m_deviceRemoved || key != m_deviceKey))
        return false;
    std::lock_guard<std::mutex> guard(m_deviceLock);
    return m_devices.count(key) != 0;
}

void MainWorkflow::ConnectItem(const std::shared_ptr<WorkflowItem>& item)
{
    if (auto* erase = qobject_cast<Erase*>(item.get())) {
        connect(this, &MainWorkflow::DeviceOperationFinished, erase, &Erase::OnDeviceOperationFinished,
                Qt::DirectConnection);
        connect(this, &MainWorkflow::UpdateProgress, erase, &Erase::OnUpdateProgress, Qt::DirectConnection);
    } else if (auto* test = qobject_cast<SelfTest*>(item.get())) {
        connect(this, &MainWorkflow::DeviceOperationFinished, test, &SelfTest::OnDeviceOperationFinished,
                Qt::DirectConnection);
    } else if (auto* reimage = qobject_cast<Reimage*>(item.get())) {
        connect(this, &MainWorkflow::DeviceOperationFinished, reimage, &Reimage::OnDeviceOperationFinished,
                Qt::DirectConnection);
        connect(this, &MainWorkflow::UpdateProgress, reimage, &Reimage::OnUpdateProgress, Qt::DirectConnection);
    } else if (auto* diagnose = qobject_cast<Diagnose*>(item.get())) {
        connect(this, &MainWorkflow::HardwareTestingFinished, diagnose, &Diagnose::OnHardwareTestingFinished,
                Qt::DirectConnection);
    } else if (auto* report = qobject_cast<SendReport*>(item.get())) {
        connect(this, &MainWorkflow::ReportingOperationFinished, report, &SendReport::OnReportingOperationFinished,
                Qt::DirectConnection);
    }
}

std::vector<device_ptr_t> MainWorkflow::GetDevices() const
{
    if (m_owner && !m_perDevice)
        return m_owner->GetDevices();
    if (m_owner) {
        const device_ptr_t device = GetDevice();
        return device ? std::vector<device_ptr_t> { device } : std::vector<device_ptr_t> {};
    }
    std::lock_guard<std::mutex> guard(m_deviceLock);
    std::vector<device_ptr_t> devices;
    for (const auto& [key, device] : m_devices)
        if (!std::binary_search(m_disabledDevices.begin(), m_disabledDevices.end(), key))
            devices.push_back(device);
    return devices;
}

Common::DataStructs::StorageDevice MainWorkflow::GetStorageDevice() const
{
    const device_ptr_t device = GetDevice();
    return device ? device->GetStorageDevice() : Common::DataStructs::StorageDevice();
}

void MainWorkflow::RequestSetDeviceStatus(const std::vector<device_key_t>& uuids, bool enabled)
{
    MainWorkflow* root = Root();
    if (!root->IsPerDevice())
        emit root->SetDeviceStatus(uuids, enabled);
}

bool MainWorkflow::HasDeviceLevelPsidItem() const
{
    const bool deviceLevel = m_perDevice || QEqualsIgnoreCase(m_startItemText, QStringLiteral("Connected"));
    for (const auto& [id, item] : m_items) {
        if (QEqualsIgnoreCase(item->GetItemType(), QStringLiteral("Enter PSID"))) {
            if (deviceLevel)
                return true;
        } else if (const auto* sub = qobject_cast<const MainWorkflow*>(item.get())) {
            if (sub->HasDeviceLevelPsidItem())
                return true;
        }
    }
    return false;
}

void MainWorkflow::ConnectChild(QObject* child)
{
    auto* copy = qobject_cast<MainWorkflow*>(child);
    if (!copy)
        return;
    connect(this, &MainWorkflow::DeviceOperationFinished, copy, &MainWorkflow::DeviceOperationFinished,
            Qt::DirectConnection);
    connect(this, &MainWorkflow::UpdateProgress, copy, &MainWorkflow::UpdateProgress, Qt::DirectConnection);
    connect(this, &MainWorkflow::HardwareTestingFinished, copy, &MainWorkflow::HardwareTestingFinished,
            Qt::DirectConnection);
    connect(this, &MainWorkflow::ReportingOperationGenerated, copy, &MainWorkflow::OnReportingOperationGenerated,
            Qt::DirectConnection);
    connect(this, &MainWorkflow::ReportingOperationFinished, copy, &MainWorkflow::OnReportingOperationFinished,
            Qt::DirectConnection);
    connect(this, &MainWorkflow::DeviceRemoved, copy, &MainWorkflow::OnDeviceRemoved, Qt::DirectConnection);
    connect(this, &MainWorkflow::SetDeviceStatus, copy, &MainWorkflow::OnSetDeviceStatus, Qt::DirectConnection);
}

void MainWorkflow::OnDeviceUpdated(device_ptr_t device)
{
    if (m_perDevice || !device)
        return;
    const device_key_t key = device->GetStorageDevice().UUID;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        if (!m_devices.emplace(key, device).second)
            return;
    }
    if (!m_perDeviceMaster)
        return;
    const auto copy = StartPerDeviceWorkflow(device);
    // Only the new copy starts: the running ones never get a second run request.
    if (m_running)
        StartPerDeviceThread(copy);
}

void MainWorkflow::OnDeviceRemoved(device_key_t device)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_devices.erase(device);
    if (m_perDevice && device == m_deviceKey)
        m_deviceRemoved = true;
    if (m_perDeviceMaster) {
        for (const auto& run : m_copyRuns)
            if (!run->ended && run->copy->GetDeviceKey() == device)
                run->copy->m_deviceRemoved = true;
        for (const auto& copy : m_pendingCopies)
            if (copy->GetDeviceKey() == device)
                copy->m_deviceRemoved = true;
    }
}

void MainWorkflow::OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo)
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    // An empty uuid names no report: a workflow without a report of its own never
    // takes over another one's files.
    if (!reportInfo.uuid.empty() && reportInfo.uuid == m_reportingOperation.uuid) {
        m_reportingOperation.files = reportInfo.files;
        m_reportingOperation.state = reportInfo.state;
    }
    emit ReportingOperationGenerated(reportInfo);
}

void MainWorkflow::OnReportingOperationFinished(Reporting::ReportingOperation reportInfo)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        if (!reportInfo.uuid.empty() && reportInfo.uuid == m_reportingOperation.uuid) {
            m_reportingOperation.files = reportInfo.files;
            // Each destination carries its save results.
            m_reportingOperation.destinations = reportInfo.destinations;
            m_reportingOperation.state = reportInfo.state;
        }
    }
    emit ReportingOperationFinished(reportInfo);
}

void MainWorkflow::OnSetDeviceStatus(std::vector<device_key_t> uuids, bool enabled)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    for (const device_key_t& key : uuids) {
        const auto at = std::lower_bound(m_disabledDevices.begin(), m_disabledDevices.end(), key);
        const bool present = at != m_disabledDevices.end() && *at == key;
        if (enabled && present)
            m_disabledDevices.erase(at);
        else if (!enabled && !present)
            m_disabledDevices.insert(at, key);
    }
}

void MainWorkflow::OnPerDeviceWorkflowFinished(device_key_t uuid)
{
    // By key: the copies of that drive whose run is over; an unknown key changes nothing.
    std::vector<MainWorkflow*> ended;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        for (const auto& run : m_copyRuns)
            if (!run->ended && run->copy->GetDeviceKey() == uuid && !run->copy->m_running)
                ended.push_back(run->copy.get());
    }
    for (MainWorkflow* copy : ended)
        OnCopyFinished(copy);
}

} // namespace Workflows
