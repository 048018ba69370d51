#include "Workflow/MainWorkflow.h"

#include "Workflow/Collect.h"
#include "Workflow/Erase.h"
#include "Workflow/GeneratedWorkflow.h"
#include "Workflow/SelfTest.h"
#include "Workflow/SendReport.h"
#include "Workflow/SubWorkflow.h"
#include "Workflow/Utils/ExpressionParts.h"
#include "Workflow/Utils/ReportPathWalker.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/Unsupported.h"
#include "Workflow/WorkflowHost.h"
#include "Workflow/WorkflowItemFactory.h"
#include "Device/Utils/SmartAttributes.h"
#include "Integrations/CorvaneManagementConsole.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

Q_LOGGING_CATEGORY(lcWorkflow, "workflow")

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;
using Common::Utils::String::QEqualsIgnoreCase;

// The master of per-drive copies looks in on them at this interval.
constexpr auto perDevicePollInterval = std::chrono::seconds(5);

// A workflow's record lists its steps wherever a report shows it, also in the computer's
// section; only a drive's copy of a computer-level sub-workflow clears that.
std::shared_ptr<Common::DataStructs::Workflow> NewRecord()
{
    auto record = std::make_shared<Common::DataStructs::Workflow>();
    record->ReportBlobsAtSystemLevel = true;
    return record;
}

std::string NowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

} // namespace

MainWorkflow::MainWorkflow(WorkflowHost* host)
    : WorkflowItem(nullptr)
    , m_host(host)
    , m_customFields(std::make_shared<CustomFieldStore>())
    , m_record(NewRecord())
{
    connect(this, &MainWorkflow::BuildStatic, this, &MainWorkflow::OnBuildStaticWorkflow, Qt::BlockingQueuedConnection);
    connect(this, &MainWorkflow::BuildById, this, &MainWorkflow::OnBuildWorkflowById, Qt::BlockingQueuedConnection);
    connect(this, &MainWorkflow::Build, this, &MainWorkflow::OnBuildWorkflow, Qt::BlockingQueuedConnection);
    connect(this, &MainWorkflow::RunWorkflow, this, &MainWorkflow::OnRunWorkflow, Qt::DirectConnection);
}

MainWorkflow::MainWorkflow(const rapidjson::Value& item, MainWorkflow* owner)
    : WorkflowItem(item, owner)
    , m_host(owner ? owner->GetHost() : nullptr)
    , m_customFields(owner ? owner->GetCustomFieldStore() : std::make_shared<CustomFieldStore>())
    , m_record(NewRecord())
{
}

MainWorkflow::MainWorkflow(MainWorkflow* owner, WorkflowHost* host)
    : WorkflowItem(owner)
    , m_host(owner ? owner->GetHost() : host)
    , m_customFields(owner ? owner->GetCustomFieldStore() : std::make_shared<CustomFieldStore>())
    , m_record(NewRecord())
{
}

MainWorkflow::~MainWorkflow()
{
    std::vector<std::shared_ptr<CopyRun>> runs;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        runs = m_copyRuns;
    }
    for (const auto& run : runs)
        if (run->thread && run->thread.get() != QThread::currentThread())
            run->thread->wait();
}

// --- Building --------------------------------------------------------------------------

void MainWorkflow::ResetForBuild()
{
    m_items.clear();
    m_startItemId = -1;
    m_startItemText.clear();
    m_name.clear();
    m_version.clear();
    m_reportToXml = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record = NewRecord();
    }
    m_parsed = false;
    m_error = false;
    m_notFound = false;
    m_errorMessage.clear();
    m_errorItem.clear();
}

void MainWorkflow::BuildFromText(const std::string& text, const QString& name)
{
    if (m_running) {
        qCWarning(lcWorkflow) << "A workflow cannot be built while it runs:" << name;
        return;
    }
    ResetForBuild();
    rapidjson::Document document;
    std::string reason;
    if (!Json::Parse(text, document, &reason)) {
        m_errorMessage = tr("Workflow '%1' couldn't be parsed!").arg(name);
        m_error = true;
        qCWarning(lcWorkflow) << "Parsing Workflow Failed" << name << ":" << QString::fromStdString(reason);
        return;
    }
    ParseJson(document);
}

void MainWorkflow::FailParse(const QString& message, const QString& errorItem)
{
    m_errorMessage = message;
    m_errorItem = errorItem;
    m_error = true;
    m_items.clear();
    m_startItemId = -1;
}

void MainWorkflow::ParseJson(const rapidjson::Value& root)
{
    if (!m_owner) {
        m_error = false;
        m_notFound = false;
    }
    const bool remote = QEqualsIgnoreCase(
        QString::fromStdString(Options::Global().GetString(Common::OptionNames::CorvaneSessionType)),
        QStringLiteral("remote"));

    m_name = QString::fromStdString(Json::GetString(root, "name"));
    if (m_owner) {
        for (MainWorkflow* ancestor = m_owner; ancestor; ancestor = ancestor->GetOwner()) {
            if (QEqualsIgnoreCase(ancestor->GetName(), m_name)) {
                m_errorMessage = tr("Workflow illegally references another workflow causing unwanted recursion!");
                m_error = true;
                m_items.clear();
                return;
            }
        }
    }
    m_version = QString::fromStdString(Json::GetString(root, "version"));
    m_reportToXml = Json::GetBool(root, "reportToXml");
    m_startItemText = QString::fromStdString(Json::GetString(root, "startItem"));

    if (const rapidjson::Value* objects = Json::GetArray(root, "objects")) {
        for (const rapidjson::Value& object : objects->GetArray()) {
            // An element that is no object has none of the keys: an untyped item.
            static const rapidjson::Value noKeys(rapidjson::kObjectType);
            const rapidjson::Value& element = object.IsObject() ? object : noKeys;
            const QString type = QString::fromStdString(Json::GetString(element, "itemType"));
            WorkflowItemFactory::Row row;
            const bool known = WorkflowItemFactory::Instance().Find(type, row);
            if (known && row.interactive && remote) {
                FailParse(tr("Interactive workflow items cannot be used with remote control"), type);
                return;
            }
            std::shared_ptr<WorkflowItem> item;
            if (!known) {
                qCWarning(lcWorkflow) << "Unknown Workflow Item created of type" << type;
                item = std::make_shared<Unsupported>(element, this);
            } else if (!row.make) {
                FailParse(tr("Workflow item '%1' is not available in this build").arg(type), type);
                qCWarning(lcWorkflow) << "Parse Error in workflow item" << type << ":" << m_errorMessage;
                return;
            } else {
                item = row.make(element, this);
            }
            if (item->HasError()) {
                FailParse(item->GetErrorMessage(), type);
                qCWarning(lcWorkflow) << "Parse Error in workflow item" << type << ":" << m_errorMessage;
                return;
            }
            ConnectItem(item);
            if (m_startItemId < 0 && type == m_startItemText)
                m_startItemId = item->GetItemId();
            if (!m_items.emplace(item->GetItemId(), item).second)
                qCWarning(lcWorkflow) << "Workflow item id" << item->GetItemId()
                                      << "is used more than once; the first item keeps it";
        }
    }

    if (m_owner && QEqualsIgnoreCase(m_owner->GetStartItemText(), QStringLiteral("Connected"))
        && QEqualsIgnoreCase(m_startItemText, QStringLiteral("Booted"))) {
        FailParse(tr("A 'device-level' workflow cannot contain a 'computer-level' subworkflow item"), m_itemType);
        return;
    }

    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->Id = static_cast<std::int32_t>(m_workflowId);
        m_record->Name = m_name.toStdString();
        m_record->Version = m_version.toStdString();
        m_record->Result = "running";
    }
    WireCollects();
    m_parsed = true;
    qCInfo(lcWorkflow) << "Workflow created" << m_name;
}

void MainWorkflow::OnBuildStaticWorkflow(std::vector<std::string> steps)
{
    m_building = true;
    BuildFromText(GeneratedWorkflow::Write(steps, Options::Global()), QStringLiteral("Generated Workflow"));
    m_building = false;
}

void MainWorkflow::OnBuildWorkflow()
{
    m_building = true;
    const Options& options = Options::Global();
    const bool useDefault = options.IsSet(Common::OptionNames::ZkpWorkflowUseDefault)
        && options.GetBool(Common::OptionNames::ZkpWorkflowUseDefault);
    if (useDefault)
        FindAndParseWorkflow(QString());
    if (!useDefault || m_error || m_notFound)
        FindAndParseWorkflow(QString::fromStdString(options.IsSet(Common::OptionNames::ZkpWorkflow)
                                                        ? options.GetString(Common::OptionNames::ZkpWorkflow)
                                                        : options.GetString(Common::OptionNames::ZkpWorkflowPath)));
    m_building = false;
}

namespace {

const QString workflowExtension = QStringLiteral(".m3tson");
// A workflow file larger than this is not read.
constexpr qint64 maxWorkflowFileBytes = 8 * 1024 * 1024;

// A name from a workflow file or the portal reaches the disk only as one plain file
// name: nothing that names another folder.
bool IsBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

// The canonical path of the file inside folder, or empty text when it is missing or
// lies outside the folder (through a link, say).
QString PathInsideFolder(const QString& folder, const QString& fileName)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString path = QFileInfo(QDir(folder).filePath(fileName)).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return {};
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) ? path : QString();
}

} // namespace

void MainWorkflow::FindAndParseWorkflow(const QString& name)
{
    QString path;
    if (m_owner) {
        // A sub-workflow's file lies in the folder of the workflow path, or the current one.
        if (IsBareFileName(name)) {
            const QString fileName = name.endsWith(workflowExtension) ? name : name + workflowExtension;
            const std::string option = Options::Global().GetString(Common::OptionNames::ZkpWorkflowPath);
            const QString folder
                = option.empty() ? QDir::currentPath() : QFileInfo(QString::fromStdString(option)).absolutePath();
            path = PathInsideFolder(folder, fileName);
        }
    } else if (name.endsWith(workflowExtension)) {
        // The root workflow's path is the operator's own and may lie anywhere.
        const std::string given = name.toStdString();
        const std::string found = Common::Utils::FileSystem::Exists(given)
            ? given
            : Common::Utils::FileSystem::FindFileInSearchPaths(given);
        if (!found.empty() && Common::Utils::FileSystem::Exists(found))
            path = QString::fromStdString(found);
    }
    std::string text;
    if (!path.isEmpty()) {
        if (QFileInfo(path).size() > maxWorkflowFileBytes) {
            m_errorMessage = tr("Workflow '%1' couldn't be parsed!").arg(name);
            m_error = true;
            qCWarning(lcWorkflow) << "Parsing Workflow Failed" << name << ":"
                                  << "the file is larger than 8 MiB";
            return;
        }
        text = Common::Utils::File::TryReadFile(path.toStdString());
    }
    if (text.empty() && Options::Global().IsManagementConsoleConfigured()) {
        // Portal names may hold any character: they never reach the disk.
        const QString portalName = name.endsWith(workflowExtension) ? name.chopped(workflowExtension.size()) : name;
        int id = 0;
        std::string fetched;
        if (PortalClient().FetchWorkflow(portalName, fetched, id) && !fetched.empty()) {
            m_workflowId = static_cast<std::uint32_t>(id);
            text = std::move(fetched);
        }
    }
    if (text.empty()) {
        m_errorMessage = tr("Workflow '%1' couldn't be found!").arg(name);
        m_notFound = true;
        qCWarning(lcWorkflow) << "Workflow file couldn't be found" << name;
        return;
    }
    BuildFromText(text, name);
}

CorvaneManagementConsole MainWorkflow::PortalClient()
{
    const Options& options = Options::Global();
    CorvaneManagementConsole console;
    console.SetUrl(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUrl)));
    console.SetCredentials(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUsername)),
                           QString::fromStdString(options.GetString(Common::OptionNames::CorvanePassword)));
    console.SetValidateRemoteCertificate(!options.IsSet(Common::OptionNames::CorvaneValidateRemoteCertificate)
                                         || options.GetBool(Common::OptionNames::CorvaneValidateRemoteCertificate));
    return console;
}

void MainWorkflow::OnBuildWorkflowById(std::uint32_t id)
{
    m_building = true;
    std::string text;
    if (Options::Global().IsManagementConsoleConfigured() && PortalClient().FetchWorkflowById(id, text)
        && !text.empty()) {
        if (m_running) {
            qCWarning(lcWorkflow) << "A workflow cannot be built while it runs: id" << id;
        } else {
            ResetForBuild();
            rapidjson::Document document;
            std::string reason;
            if (Json::Parse(text, document, &reason)) {
                m_workflowId = id;
                ParseJson(document);
            } else {
                m_errorMessage = tr("Workflow ID '%1' couldn't be parsed!").arg(id);
                m_error = true;
                qCWarning(lcWorkflow) << "Parsing Workflow Failed" << id << ":" << QString::fromStdString(reason);
            }
        }
    } else {
        m_errorMessage = tr("Workflow ID '%1' couldn't be fetched!").arg(id);
        m_notFound = true;
    }
    m_building = false;
}

// --- State -----------------------------------------------------------------------------

bool MainWorkflow::IsValid() const
{
    return !m_error && !m_items.empty() && m_startItemId >= 0;
}

QString MainWorkflow::GetErrorItem() const
{
    return m_errorItem;
}

void MainWorkflow::ClearErrors()
{
    m_errorItem.clear();
    m_errorMessage.clear();
    m_notFound = false;
    m_error = false;
}

std::shared_ptr<Common::DataStructs::Workflow> MainWorkflow::GetWorkflowRecord() const
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    return m_record;
}

std::size_t MainWorkflow::GetItemCount() const
{
    return m_items.size();
}

std::shared_ptr<WorkflowItem> MainWorkflow::GetItem(std::int32_t id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

Common::DataStructs::Hardware MainWorkflow::GetHardwareData() const
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    return m_hardware;
}

void MainWorkflow::SetReportingOperation(const Reporting::ReportingOperation& operation)
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    m_reportingOperation = operation;
}

void MainWorkflow::SetPerDevice(const device_key_t& key, device_ptr_t device)
{
    m_perDevice = true;
    m_deviceKey = key;
    if (device) {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        m_devices.emplace(key, device);
    }
    // A sub-workflow item of a copy works on the copy's drive: without its key it would
    // find no drive at all.
    for (const auto& [id, item] : m_items)
        if (auto* sub = qobject_cast<MainWorkflow*>(item.get()))
            sub->SetPerDevice(key, device);
}

device_ptr_t MainWorkflow::GetDevice() const
{
    if (!m_perDevice)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_deviceLock);
    const auto found = m_devices.find(m_deviceKey);
    return found == m_devices.end() ? nullptr : found->second;
}

QString MainWorkflow::StateText(std::int32_t state)
{
    switch (state) {
    case PendingStart:
        return tr("Pending start");
    case Running:
        return tr("Running");
    case Succeeded:
        return tr("Succeeded");
    case Failed:
        return tr("Failed");
    default:
        return tr("Idle");
    }
}

// --- Variables and entity infos -------------------------------------------------------

namespace {

// Set when a request resolves a secret value, so the step that asked keeps it out of
// its log lines.
thread_local bool resolvedSecret = false;

} // namespace

bool MainWorkflow::TakeResolvedSecret()
{
    const bool taken = resolvedSecret;
    resolvedSecret = false;
    return taken;
}

bool MainWorkflow::DefersToParent() const
{
    return m_owner && (m_owner->IsPerDevice() || !m_perDevice);
}

MainWorkflow* MainWorkflow::Root()
{
    MainWorkflow* root = this;
    while (root->GetParent())
        root = root->GetParent();
    return root;
}

MainWorkflow* MainWorkflow::VariableHome(const QString& name)
{
    MainWorkflow* home = this;
    for (;;) {
        MainWorkflow* parent = home->GetParent();
        if (!parent)
            return home;
        if (home->DefersToParent() || name.startsWith(QStringLiteral("G_"), Qt::CaseInsensitive))
            home = parent;
        else
            return home;
    }
}

MainWorkflow* MainWorkflow::EntityInfoHome()
{
    MainWorkflow* home = this;
    while (home->GetParent() && home->DefersToParent())
        home = home->GetParent();
    return home;
}

void MainWorkflow::SetVariable(const QString& name, const QString& value, bool secret)
{
    MainWorkflow* home = VariableHome(name);
    std::lock_guard<std::recursive_mutex> guard(home->m_variableLock);
    home->m_variables[name] = value;
    // Once secret, a name stays secret: a later plain value may still be derived from it.
    if (secret)
        home->m_secretVariables.insert(name);
}

QString MainWorkflow::GetVariable(const QString& name) const
{
    if (DefersToParent())
        return m_owner->GetVariable(name);
    {
        std::lock_guard<std::recursive_mutex> guard(m_variableLock);
        const auto found = m_variables.find(name);
        if (found != m_variables.end())
            return found->second;
    }
    if (m_owner && name.startsWith(QStringLiteral("G_"), Qt::CaseInsensitive))
        return m_owner->GetVariable(name);
    return {};
}

bool MainWorkflow::IsSecretVariable(const QString& name) const
{
    if (DefersToParent())
        return m_owner->IsSecretVariable(name);
    {
        std::lock_guard<std::recursive_mutex> guard(m_variableLock);
        if (m_variables.count(name))
            return m_secretVariables.count(name) > 0;
    }
    if (m_owner && name.startsWith(QStringLiteral("G_"), Qt::CaseInsensitive))
        return m_owner->IsSecretVariable(name);
    return false;
}

QString MainWorkflow::LogForm(const QString& name, const QString& value) const
{
    return IsSecretVariable(name) ? QStringLiteral("<REDACTED>") : value;
}

QString MainWorkflow::GetEntityInfo(const QString& name) const
{
    if (DefersToParent())
        return m_owner->GetEntityInfo(name);
    std::lock_guard<std::recursive_mutex> guard(m_variableLock);
    for (const auto& [key, value] : m_entityInfos)
        if (key == name)
            return value;
    return {};
}

void MainWorkflow::SetEntityInfo(const QString& name, const QString& value)
{
    MainWorkflow* home = EntityInfoHome();
    {
        std::lock_guard<std::recursive_mutex> guard(home->m_variableLock);
        auto& infos = home->m_entityInfos;
        infos.erase(std::remove_if(infos.begin(), infos.end(),
                                   [&name](const auto& info) {
                                       return info.first == name;
                                   }),
                    infos.end());
        infos.emplace_back(name, value);
    }
    if (home->IsPerDevice())
        emit home->UpdateEntityInfoForDevice(home->GetDeviceKey(), name, value);
    else
        emit home->UpdateEntityInfo(name, value);
    home->Root()->PublishReports(false);
}

std::vector<Common::DataStructs::KeyValueEntry> MainWorkflow::GetEntityInfoRecords() const
{
    std::lock_guard<std::recursive_mutex> guard(m_variableLock);
    std::vector<Common::DataStructs::KeyValueEntry> records;
    for (auto info = m_entityInfos.rbegin(); info != m_entityInfos.rend(); ++info)
        records.emplace_back(info->first.toStdString(), info->second.toStdString(), "string");
    return records;
}

std::string MainWorkflow::DriveAttribute(const std::string& name) const
{
    const device_ptr_t device = GetDevice();
    if (!device)
        return {};
    const Common::DataStructs::StorageDevice& record = device->GetStorageDevice();
    const std::string attribute = Common::Utils::String::ToLower(name);
    if (attribute == "is_nvme")
        return record.MediaType == 3 ? "true" : "false";
    if (attribute == "is_ssd")
        return record.MediaType == 1 ? "true" : "false";
    if (attribute == "remapped_sector_count")
        return FindSmartAttributeValue(record.PreWipeSmartData.SmartAttributes, "5");
    if (attribute == "uncorrectable_sector_count")
        return FindSmartAttributeValue(record.PreWipeSmartData.SmartAttributes, "198");
    return {};
}

std::string MainWorkflow::ResolveVariable(const std::string& kind, const std::string& name, ReferenceMode mode)
{
    static const char* const builtIns[]
        = { "erasure_time_left",          "erasure_progress",        "verification_time_left", "verification_progress",
            "last_operation_start_error", "reimage_operation_error", "reimage_time_left",      "reimage_progress" };
    const std::string word = Common::Utils::String::ToLower(kind);
    const QString qName = QString::fromStdString(name);
    if (word == "entityinfo")
        return GetEntityInfo(qName).toStdString();
    if (word == "devicecustomfield")
        return GetDeviceCustomField(qName).toStdString();
    if (word.find("variable") != std::string::npos) {
        const bool secret = word.find("securevariable") != std::string::npos || IsSecretVariable(qName);
        if (secret && mode == ReferenceMode::Display)
            return {};
        if (secret)
            resolvedSecret = true;
        return GetVariable(qName).toStdString();
    }
    if (word == "driveattributes" && m_perDevice)
        return DriveAttribute(name);
    if (word == "reportpath")
        return EvaluateReportPath(name);
    for (const char* builtIn : builtIns) {
        if (word == builtIn) {
            const QString variable = QString::fromStdString(kind);
            if (mode == ReferenceMode::Display && IsSecretVariable(variable))
                return {};
            return GetVariable(variable.toUpper()).toStdString();
        }
    }
    if (word == "manufacturer" || word == "model") {
        if (!m_perDevice) {
            const Common::DataStructs::Computer computer = Common::Hardware::HardwareInfo::Instance().GetComputer();
            return word == "model" ? computer.Model : computer.Manufacturer;
        }
        const device_ptr_t device = GetDevice();
        if (!device)
            return {};
        return word == "model" ? device->GetStorageDevice().Model : device->GetManufacturer();
    }
    return {};
}

std::string MainWorkflow::ReplaceVariables(const std::string& text, bool percentEncode, ReferenceMode mode)
{
    return Utils::ReplaceReferences(text, percentEncode,
                                    [this, mode](const std::string& kind, const std::string& name) {
                                        return ResolveVariable(kind, name, mode);
                                    });
}

void MainWorkflow::ReplaceVariablesInExpression(const std::vector<std::shared_ptr<Utils::ExpressionPart>>& parts)
{
    for (const auto& part : parts) {
        if (!part || part->GetKind() == Utils::PartKind::Operator)
            continue;
        Utils::ResolveReferences(std::static_pointer_cast<Utils::Operand>(part), [this](const std::string& reference) {
            return ReplaceVariables(reference, false);
        });
    }
}

std::string MainWorkflow::EvaluateReportPath(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    Common::DataStructs::Report report = m_reportingOperation.uuid.empty()
        ? Reporting::ReportingOperation(Options::Global(), false, 0, false).report
        : m_reportingOperation.report;
    if (report.Hardware.StorageDevices.empty())
        report.Hardware = m_hardware;
    const bool clockVerified = m_host ? m_host->IsClockVerified() : false;
    const QTimeZone zone = m_host ? m_host->GetReportTimeZone() : QTimeZone::utc();
    const Reporting::Generators::XmlGenerator generator(clockVerified, zone);
    return Utils::EvaluateReportPath(generator.ToXml(report), path);
}

// --- The workflow's report -------------------------------------------------------------

namespace {

Common::DataStructs::StorageDevice* FindDeviceEntry(Common::DataStructs::Report& report, const device_key_t& key)
{
    for (auto& device : report.Hardware.StorageDevices)
        if (device.UUID == key)
            return &device;
    return nullptr;
}

std::shared_ptr<Common::DataStructs::Job> FirstJob(const Common::DataStructs::Report& report)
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
    } else if (const auto own = FirstJob(m_reportingOperation.report)) {
        if (const auto given = FirstJob(report.report))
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
        const auto job = m_reportingOperation.uuid.empty() ? nullptr : FirstJob(m_reportingOperation.report);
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
    const auto myJob = FirstJob(report.report);
    if (!myJob)
        return;
    if (!m_owner) {
        report = CompleteOwnReport(false);
        return;
    }
    MainWorkflow* parent = m_owner;
    Reporting::ReportingOperation parentReport = parent->GetReportingOperation(false);
    const auto parentJob = FirstJob(parentReport.report);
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
    if (const auto job = FirstJob(kept.report))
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
    if (const auto job = m_reportingOperation.uuid.empty() ? nullptr : FirstJob(m_reportingOperation.report)) {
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

// --- Custom fields ---------------------------------------------------------------------

void MainWorkflow::AddCustomField(const Common::DataStructs::UserField& field)
{
    if (!m_customFields->AddField(field, field.PerDevice ? m_deviceKey : device_key_t()))
        qCWarning(lcWorkflow).noquote() << "Custom field" << QString::fromStdString(field.Name)
                                        << "already exists and has different properties!";
}

QString MainWorkflow::GetDeviceCustomField(const QString& name) const
{
    return QString::fromStdString(
        m_customFields->GetValue(name.toStdString(), m_perDevice ? m_deviceKey : device_key_t()));
}

void MainWorkflow::SetDeviceCustomField(const QString& name, const std::string& value)
{
    if (!m_customFields->SetValue(name.toStdString(), value, m_perDevice ? m_deviceKey : device_key_t())) {
        qCWarning(lcWorkflow).noquote() << "Custom field" << name << "already exists and has different properties!";
        return;
    }
    if (m_owner)
        m_owner->RefreshRootReports();
    else
        PublishReports(false);
}

void MainWorkflow::UpdateCustomFields(const Options& options)
{
    if (m_owner || m_state == Running)
        return;
    if (options.HasUserFields())
        m_customFields->LoadConfiguredFields(options.GetGlobalUserFields(), options.GetPerDeviceUserFields());
    else
        m_customFields->LoadConfiguredFields({}, {});
}

QList<int> MainWorkflow::GetUsedCustomFieldIndices() const
{
    return m_customFields->GetUsedIndices();
}

void MainWorkflow::ApplyEditedCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    const auto configured
        = m_customFields->ApplyEditedFieldsAndList(fields, m_perDevice ? m_deviceKey : device_key_t());
    if (m_host)
        m_host->PublishCustomFields(configured);
}

void MainWorkflow::PromptForCustomFields(bool deviceLevel)
{
    const device_key_t key = m_perDevice ? m_deviceKey : device_key_t();
    auto input = std::make_shared<Common::DataStructs::CondensedInput>();
    std::vector<Common::DataStructs::UserField> kept;
    for (const auto& field : m_customFields->GetConfiguredFields(device_key_t()))
        if (field.PerDevice == deviceLevel)
            kept.push_back(field);
    std::int32_t entity = -1;
    if (deviceLevel) {
        const device_ptr_t device = GetDevice();
        if (!device)
            return;
        const Common::DataStructs::StorageDevice& record = device->GetStorageDevice();
        input->Title = QStringLiteral("%1 %2, %3 (%4)")
                           .arg(QString::fromStdString(device->GetManufacturer()), QString::fromStdString(record.Model),
                                QString::fromStdString(record.Serial),
                                QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size)))
                           .toStdString();
        entity = record.EntityId;
    } else {
        input->Title = tr("Configured Custom Field(s)").toStdString();
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        entity = m_hardware.Computer.EntityId;
    }
    for (auto& field : kept)
        field.EntityId = entity;
    m_customFields->ApplyEditedFields(kept, key);
    for (const auto& field : kept)
        if (!field.Locked && !field.UseDefaultValue)
            input->UserFields.push_back(field);
    if (input->UserFields.empty() || !m_host)
        return;
    input->EntityId = entity;
    m_host->LockedPromptForUserFields(input);
    m_customFields->ApplyEditedFields(input->UserFields, key);
    m_host->PublishCustomFields(m_customFields->GetAllFields(key));
}

// --- Running ---------------------------------------------------------------------------

void MainWorkflow::OnRunWorkflow()
{
    std::int32_t expected = PendingStart;
    // Two run requests in a row start one run.
    if (!m_state.compare_exchange_strong(expected, Running))
        return;
    m_startTime = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->StartTime = m_startTime.toString(Qt::ISODate).toStdString();
    }
    emit WorkflowStarted();
    m_state = Run() ? Succeeded : Failed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record->EndTime = NowIso();
    }
    emit WorkflowFinished(StateText(m_state));
}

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
        connect(this, &MainWorkflow::UpdateWorkflowInfoForDevice, m_host, &WorkflowHost::UpdateWorkflowInfoForDevice,
                Qt::DirectConnection);
        emit UpdateWorkflowInfoForDevice(m_deviceKey, m_name, tr("Running"), m_errorItem, m_errorMessage);
    } else {
        m_runConnections.push_back(
            connect(this, &MainWorkflow::UpdateEntityInfo, m_host, &WorkflowHost::UpdateEntityInfo));
    }
}

void MainWorkflow::DisconnectRunSignals()
{
    for (const QMetaObject::Connection& connection : m_runConnections)
        disconnect(connection);
    m_runConnections.clear();
}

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

bool MainWorkflow::Run()
{
    if (m_parsed && QEqualsIgnoreCase(m_startItemText, QStringLiteral("Connected")))
        StartPerDeviceWorkflows();
    m_running = true;
    m_failed = false;
    const bool sub = IsSubWorkflow();
    if (sub) {
        m_lastItemType.clear();
        m_errorMessage.clear();
        m_deviceRemoved = false;
    }

    if (m_perDeviceMaster) {
        std::vector<std::shared_ptr<MainWorkflow>> copies;
        {
            std::lock_guard<std::mutex> guard(m_deviceLock);
            copies = m_pendingCopies;
        }
        if (!copies.empty()) {
            if (!m_owner)
                PromptForCustomFields(false);
            for (const auto& copy : copies)
                StartPerDeviceThread(copy);
            emit RunPerDeviceWorkflow();
            std::unique_lock<std::mutex> guard(m_deviceLock);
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
        while (id >= 0) {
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
                if (!item->GetErrorMessage().isEmpty()) {
                    m_errorMessage = item->GetErrorMessage();
                    m_errorItem = item->GetItemType();
                    qCDebug(lcWorkflow).noquote() << m_errorItem + QStringLiteral(":") + m_errorMessage;
                }
                id = item->GetItemAtFail();
                if (QEqualsIgnoreCase(m_lastItemType, QStringLiteral("Finalize")))
                    m_failed = true;
            }
        }
        if (!QEqualsIgnoreCase(m_lastItemType, QStringLiteral("Finalize")))
            m_failed = true;
        DisconnectRunSignals();
        if (!sub) {
            // The report handed on now is saved again: it carries the run's outcome.
            {
                std::lock_guard<std::recursive_mutex> guard(m_reportLock);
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
    if (!m_failed && !m_errorMessage.isEmpty() && !m_errorItem.isEmpty()) {
        m_errorMessage.clear();
        m_errorItem.clear();
    }
    if (m_perDevice && !m_perDeviceMaster) {
        // The drive's final state is reported before the master hears of the end, so a
        // master that has ended has every copy's report behind it.
        emit UpdateWorkflowInfoForDevice(m_deviceKey, m_name, m_failed ? tr("Failed") : tr("Succeeded"), m_errorItem,
                                         m_errorMessage);
        if (m_host)
            disconnect(this, &MainWorkflow::UpdateWorkflowInfoForDevice, m_host,
                       &WorkflowHost::UpdateWorkflowInfoForDevice);
        emit PerDeviceWorkflowFinished(m_deviceKey);
    }
    return !m_failed;
}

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
