/*
 * Builds a workflow from JSON text and keeps its items, record, devices and custom fields. The
 * build slots take the text from generated steps, a file or the portal; then, under m_buildLock,
 * the old graph is reset and ParseJson makes the new one. A nested workflow is itself an item: it
 * borrows its owner's host and field store, while the build counters and the source folder are
 * kept on the root. Failures are left in m_error, m_notFound and m_errorMessage for the caller to
 * read. Report data is guarded by m_reportLock, devices and copy runs by m_deviceLock.
 */
#include "Workflow/MainWorkflow.h"

#include "Workflow/GeneratedWorkflow.h"
#include "Workflow/Unsupported.h"
#include "Workflow/WorkflowHost.h"
#include "Workflow/WorkflowItemFactory.h"
#include "Integrations/CorvaneManagementConsole.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Trust/OwnFile.h"
#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"
#include "winapi/machine/PathMap.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcWorkflow, "workflow")

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;
using Common::Utils::String::QEqualsIgnoreCase;

// A workflow's record lists its steps wherever a report shows it, also in the computer's
// section; only a drive's copy of a computer-level sub-workflow clears that.
std::shared_ptr<Common::DataStructs::Workflow> NewRecord()
{
    auto record = std::make_shared<Common::DataStructs::Workflow>();
    record->ReportBlobsAtSystemLevel = true;
    return record;
}

} // namespace

MainWorkflow::MainWorkflow(WorkflowHost* host)
    : WorkflowItem(nullptr)
    , m_host(host)
    , m_customFields(std::make_shared<CustomFieldStore>())
    , m_record(NewRecord())
{
    // A blocking queued connection runs the slot in this object's thread and holds the emitter
    // until it returns, so the result can be read right after the emit. Emitting from this
    // object's own thread would deadlock.
    connect(this, &MainWorkflow::BuildStatic, this, &MainWorkflow::OnBuildStaticWorkflow, Qt::BlockingQueuedConnection);
    connect(this, &MainWorkflow::BuildById, this, &MainWorkflow::OnBuildWorkflowById, Qt::BlockingQueuedConnection);
    connect(this, &MainWorkflow::Build, this, &MainWorkflow::OnBuildWorkflow, Qt::BlockingQueuedConnection);
    // Direct, so the run takes place in the thread that emits the signal, not in the one that
    // builds.
    connect(this, &MainWorkflow::RunWorkflow, this, &MainWorkflow::OnRunWorkflow, Qt::DirectConnection);
}

// A nested workflow shares its owner's host and custom field store, so a field set at one level is
// seen at the others, but it has a record of its own. The build and run signals are connected only
// in the root's constructor above.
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
    // The list is copied under the lock and waited on without it, so a copy that needs
    // m_deviceLock in order to finish can still get it. The current thread is skipped because a
    // thread cannot wait for its own end.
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
    // m_workflowId is left alone here: FindAndParseWorkflow stores the portal's id before the
    // build starts, and ParseJson later copies it into the record.
    m_items.clear();
    m_startItemId = -1;
    m_startItemText.clear();
    m_name.clear();
    m_version.clear();
    m_reportToXml = false;
    {
        // A new record is put in place instead of emptying the old one, so whoever still holds the
        // earlier pointer keeps that workflow's data.
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        m_record = NewRecord();
    }
    m_parsed = false;
    m_error = false;
    m_notFound = false;
    m_errorMessage.clear();
    m_errorItem.clear();
    // Only the root restarts the counters. A nested workflow is reset in the middle of the root's
    // build, and zeroing them there would let nesting get round the limits.
    if (!m_owner) {
        m_subWorkflowsBuilt = 0;
        m_itemsBuilt = 0;
        m_textBytesBuilt = 0;
    }
}

// Callers hold m_buildLock, but that mutex is recursive and lets the same thread in again;
// m_inBuild is what stops a build from starting inside itself. A refusal leaves items and error
// state as they were.
bool MainWorkflow::RefuseBuild(const QString& name) const
{
    if (m_running || m_state == Running) {
        qCWarning(lcWorkflow) << "A workflow cannot be built while it runs:" << name;
        return true;
    }
    if (m_inBuild) {
        qCWarning(lcWorkflow) << "A workflow cannot be built while it is being built:" << name;
        return true;
    }
    return false;
}

void MainWorkflow::BuildFromText(const std::string& text, const QString& name)
{
    std::lock_guard<std::recursive_mutex> claim(m_buildLock);
    if (RefuseBuild(name))
        return;
    m_inBuild = true;
    // Has to come before AdmitText: for a root it sets the byte count to zero, and the text is
    // then added to it.
    ResetForBuild();
    rapidjson::Document document;
    std::string reason;
    if (!AdmitText(text.size())) {
        m_errorMessage = tr("Workflow '%1' couldn't be parsed!").arg(name);
        m_error = true;
        qCWarning(lcWorkflow).noquote() << "Parsing Workflow Failed" << name << ": more than" << MaxTextBytesPerBuild
                                        << "bytes of workflow text in the build of" << Root()->GetName();
    } else if (Json::Parse(text, document, &reason)) {
        ParseJson(document);
    } else {
        m_errorMessage = tr("Workflow '%1' couldn't be parsed!").arg(name);
        m_error = true;
        qCWarning(lcWorkflow) << "Parsing Workflow Failed" << name << ":" << QString::fromStdString(reason);
    }
    m_inBuild = false;
}

// Drops the items already made, so a workflow that failed halfway is not valid and leaves no
// partial graph behind.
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
    // m_textBytesBuilt is not reset along with the others, since BuildFromText has already added
    // the root's own text to it.
    if (!m_owner) {
        m_error = false;
        m_notFound = false;
        m_subWorkflowsBuilt = 0;
        m_itemsBuilt = 0;
    }
    const bool remote = QEqualsIgnoreCase(
        QString::fromStdString(Options::Global().GetString(Common::OptionNames::CorvaneSessionType)),
        QStringLiteral("remote"));

    m_name = QString::fromStdString(Json::GetString(root, "name"));
    if (m_owner) {
        // Compares the name inside the JSON, not the file name, with every ancestor. If A holds B
        // and B holds A, the inner A passes its owner B and then matches the outer A. This works
        // because each workflow sets m_name before it makes its items; without the check the
        // nesting would go on until a build limit stopped it.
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
            // Counted before the item is made, so the item past the limit is never constructed.
            if (!AdmitItem()) {
                FailParse(tr("Workflow '%1' couldn't be parsed!").arg(m_name), type);
                qCWarning(lcWorkflow).noquote() << "Parsing Workflow Failed" << m_name << ": more than"
                                                << MaxItemsPerBuild << "items in the build of" << Root()->GetName();
                return;
            }
            WorkflowItemFactory::Row row;
            const bool known = WorkflowItemFactory::Instance().Find(type, row);
            // Remote sessions refuse the whole workflow at the first interactive item, at build
            // time, instead of getting stuck on it in the middle of a run.
            if (known && row.interactive && remote) {
                FailParse(tr("Interactive workflow items cannot be used with remote control"), type);
                return;
            }
            std::shared_ptr<WorkflowItem> item;
            // An unknown type becomes an Unsupported item and parsing goes on, whereas a known
            // type with no maker in this build fails the whole workflow.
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
            // The start is the first item whose type equals startItem, letter case included. In a
            // generated workflow "Booted" matches item 0, which is why "not found yet" is tested
            // as below zero and not as zero.
            if (m_startItemId < 0 && type == m_startItemText)
                m_startItemId = item->GetItemId();
            // emplace does not overwrite, so links to a repeated id lead to the earlier item.
            if (!m_items.emplace(item->GetItemId(), item).second)
                qCWarning(lcWorkflow) << "Workflow item id" << item->GetItemId()
                                      << "is used more than once; the first item keeps it";
        }
    }

    // Can be checked once this workflow's start text is known; the owner's was set before the
    // owner began making its items. The reverse nesting, a "Connected" workflow inside a "Booted"
    // one, is allowed.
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
    // Comes after the loop, when all items are in the map. m_parsed is set last, so every early
    // return above leaves it false.
    WireCollects();
    m_parsed = true;
    qCInfo(lcWorkflow) << "Workflow created" << m_name;
}

void MainWorkflow::OnBuildStaticWorkflow(std::vector<std::string> steps)
{
    m_building = true;
    // Generated steps come from no folder; a path kept from an earlier build would send
    // sub-workflow lookups there.
    m_sourceFolder.clear();
    BuildFromText(GeneratedWorkflow::Write(steps, Options::Global()), QStringLiteral("Generated Workflow"));
    m_building = false;
}

void MainWorkflow::OnBuildWorkflow()
{
    m_building = true;
    const Options& options = Options::Global();
    const bool useDefault = options.IsSet(Common::OptionNames::ZkpWorkflowUseDefault)
        && options.GetBool(Common::OptionNames::ZkpWorkflowUseDefault);
    // The default is asked for with an empty name. That lacks the workflow extension, so the disk
    // is passed over and only the portal can answer.
    if (useDefault)
        FindAndParseWorkflow(QString());
    // Falls back to the named workflow when the default was missing or broken; ZkpWorkflow wins
    // over ZkpWorkflowPath when both are set. A build that succeeds here clears the error of the
    // first try, because ResetForBuild runs at its start.
    if (!useDefault || m_error || m_notFound)
        FindAndParseWorkflow(QString::fromStdString(options.IsSet(Common::OptionNames::ZkpWorkflow)
                                                        ? options.GetString(Common::OptionNames::ZkpWorkflow)
                                                        : options.GetString(Common::OptionNames::ZkpWorkflowPath)));
    m_building = false;
}

namespace {

const QString workflowExtension = QStringLiteral(".m3tson");
// A workflow file larger than this is not read: the JSON reader takes no larger document.
constexpr qint64 maxWorkflowFileBytes = static_cast<qint64>(Common::Utils::JsonReader::MaxDocumentBytes);

// A name from a workflow file or the portal reaches the disk only as one plain file
// name: nothing that names another folder.
bool IsBareFileName(const QString& name)
{
    // "wipe.m3tson" passes, while "..", "sub/wipe" and "C:wipe" do not. The colon is refused
    // because on Windows it can name a drive or a stream, and a zero character because it would
    // cut the name short in system calls.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

// A name with a folder in it, in either form: the operator's own path to a file.
bool NamesAFolder(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'));
}

// The file's text, at most one byte past the bound, read from fd (closed here).
std::string ReadWorkflowText(int fd)
{
    // The one byte past the bound is how the caller tells a file that is too large from one that
    // fills the bound exactly.
    QByteArray content;
    if (!Common::Trust::OwnFile::ReadBounded(fd, maxWorkflowFileBytes, content))
        qCWarning(lcWorkflow) << "A workflow file could not be read to its end";
    return content.toStdString();
}

} // namespace

// A nested workflow is looked up by bare name in one folder, a root by its path or in the search
// paths. If that yields no text, an empty file included, the portal is asked when configured. Only
// with text in hand does the build begin, so a lookup that fails leaves the earlier items in
// place.
void MainWorkflow::FindAndParseWorkflow(const QString& name)
{
    // A workflow decides what is erased: its file, and those of its sub-workflows, come from
    // the operator's path or from folders of this user's own, never from wherever the
    // program happened to start. A file passed over is named with why.
    std::string text;
    bool read = false;
    // Why the operator's own path to the root workflow was not read, for the message.
    QString refusal;
    if (m_owner) {
        // Beside the root's file, else in the folder of the workflow path; with neither (a
        // root from the portal) only the portal is asked.
        QString folder = Root()->m_sourceFolder;
        const std::string option = Options::Global().GetString(Common::OptionNames::ZkpWorkflowPath);
        if (folder.isEmpty() && !option.empty())
            folder = QFileInfo(winapi::PathMap::NativePath(QString::fromStdString(option))).absolutePath();
        if (IsBareFileName(name) && !folder.isEmpty()) {
            // The extension is added only when missing, so "wipe" and "wipe.m3tson" lead to the
            // same file.
            const QString fileName = name.endsWith(workflowExtension) ? name : name + workflowExtension;
            const QString path = QDir(folder).filePath(fileName);
            // exists() follows links and is false for a dangling one. Asking for the link itself
            // sends that case to the open call too, so the log says why it was passed over.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
                QString why;
                const int fd = Common::Trust::OwnFile::OpenForReadInOwnFolder(path, &why);
                if (fd >= 0) {
                    text = ReadWorkflowText(fd);
                    read = true;
                } else {
                    qCWarning(lcWorkflow).noquote() << "Workflow file passed over:" << path << "-" << why;
                }
            }
        }
    } else {
        m_sourceFolder.clear();
        // A root name without the extension, such as "Wipe", is never looked for on disk and goes
        // straight to the portal.
        if (name.endsWith(workflowExtension)) {
            std::string found;
            int fd = -1;
            if (NamesAFolder(name)) {
                // The root workflow's path is the operator's own and may lie anywhere.
                const QString native = winapi::PathMap::NativePath(name);
                // A path that does not exist leaves refusal empty, so the final message says
                // "couldn't be found"; a file that exists but may not be opened is reported as
                // refused, with the reason.
                if (QFileInfo::exists(native)) {
                    fd = Common::Trust::OwnFile::OpenNamedForRead(native, &refusal);
                    if (fd < 0)
                        qCWarning(lcWorkflow).noquote() << "Workflow file passed over:" << native << "-" << refusal;
                    else
                        found = native.toStdString();
                }
            } else {
                std::vector<std::string> skipped;
                fd = Common::Utils::FileSystem::OpenOwnFileInSearchPaths(name.toStdString(), found, skipped);
                for (const std::string& candidate : skipped)
                    qCWarning(lcWorkflow).noquote()
                        << "Workflow file passed over:" << QString::fromStdString(candidate);
                if (fd >= 0)
                    found = winapi::PathMap::NativePath(QString::fromStdString(found)).toStdString();
            }
            if (fd >= 0) {
                text = ReadWorkflowText(fd);
                read = true;
                // Set before the build, because nested workflows read the root's folder while the
                // items are being made.
                m_sourceFolder = QFileInfo(QString::fromStdString(found)).absolutePath();
            }
        }
    }
    // Ends here with m_error, not m_notFound: an oversized file does not fall through to the
    // portal.
    if (read && static_cast<qint64>(text.size()) > maxWorkflowFileBytes) {
        m_errorMessage = tr("Workflow '%1' couldn't be parsed!").arg(name);
        m_error = true;
        qCWarning(lcWorkflow).noquote() << "Parsing Workflow Failed" << name << ": the file is larger than"
                                        << maxWorkflowFileBytes << "bytes";
        return;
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
        m_errorMessage = refusal.isEmpty() ? tr("Workflow '%1' couldn't be found!").arg(name)
                                           : tr("Workflow '%1' is refused: %2.").arg(name, refusal);
        m_notFound = true;
        qCWarning(lcWorkflow) << "Workflow file couldn't be found" << name;
        return;
    }
    BuildFromText(text, name);
}

// The count is kept on the root, so the limit covers the whole tree and not one level. It is
// raised before the comparison: the sub-workflow that reaches the limit exactly is admitted, the
// next one is not.
bool MainWorkflow::AdmitSubWorkflow()
{
    return ++Root()->m_subWorkflowsBuilt <= MaxSubWorkflowsPerBuild;
}

bool MainWorkflow::AdmitItem()
{
    return ++Root()->m_itemsBuilt <= MaxItemsPerBuild;
}

// Adds up all texts of one build. Were the limit 1000, texts of 600 and 400 would pass and one
// more byte would fail. A refused text stays counted.
bool MainWorkflow::AdmitText(std::size_t bytes)
{
    return (Root()->m_textBytesBuilt += bytes) <= MaxTextBytesPerBuild;
}

// Made afresh for each request, so a changed address, login or certificate option takes effect at
// the next fetch.
CorvaneManagementConsole MainWorkflow::PortalClient()
{
    const Options& options = Options::Global();
    CorvaneManagementConsole console;
    console.SetUrl(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUrl)));
    console.SetCredentials(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUsername)),
                           QString::fromStdString(options.GetString(Common::OptionNames::CorvanePassword)));
    console.SetValidateRemoteCertificate(CorvaneManagementConsole::ValidatesRemoteCertificate(options));
    return console;
}

void MainWorkflow::OnBuildWorkflowById(std::uint32_t id)
{
    m_building = true;
    m_sourceFolder.clear();
    std::string text;
    // The text is fetched before the build lock is taken, so a slow portal does not keep other
    // builders waiting.
    if (Options::Global().IsManagementConsoleConfigured() && PortalClient().FetchWorkflowById(id, text)
        && !text.empty()) {
        std::lock_guard<std::recursive_mutex> claim(m_buildLock);
        if (!RefuseBuild(QStringLiteral("id %1").arg(id))) {
            m_inBuild = true;
            ResetForBuild();
            rapidjson::Document document;
            std::string reason;
            if (Json::Parse(text, document, &reason)) {
                // Has to precede ParseJson, which copies the id into the record.
                m_workflowId = id;
                ParseJson(document);
            } else {
                m_errorMessage = tr("Workflow ID '%1' couldn't be parsed!").arg(id);
                m_error = true;
                qCWarning(lcWorkflow) << "Parsing Workflow Failed" << id << ":" << QString::fromStdString(reason);
            }
            m_inBuild = false;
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
    // A workflow whose startItem matches no item has items but no way in, so it counts as invalid.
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
    // The lock covers the copying of the pointer, not later use of the record, which stays shared
    // with this workflow until the next build puts a new one in place.
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    return m_record;
}

std::size_t MainWorkflow::GetItemCount() const
{
    return m_items.size();
}

// Null for an id without an item, such as the -1 that ends a path.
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

// Binds this copy to one drive. An entry already stored under the key is kept, as emplace does not
// replace it, and a null device sets the key alone. The lock is released before the sub-workflows
// are visited; each of them takes its own.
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
    // A computer-level workflow has no drive, so null is a normal answer and callers have to test
    // for it.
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

// --- Custom fields ---------------------------------------------------------------------

void MainWorkflow::AddCustomField(const Common::DataStructs::UserField& field)
{
    // Per-device fields are filed under this copy's key and the rest under the empty key. A clash
    // with a field of other properties is only logged.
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
    // A nested workflow has the request passed up to the root, since reports are published from
    // there.
    if (m_owner)
        m_owner->RefreshRootReports();
    else
        PublishReports(false);
}

void MainWorkflow::UpdateCustomFields(const Options& options)
{
    // Sub-workflows share the root's store, so the root alone loads it, and not during a run, when
    // steps may be reading or setting the values.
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

// Asks the user for the configured fields of one level, computer or drive. Nothing happens for a
// drive prompt when this workflow has no drive.
void MainWorkflow::PromptForCustomFields(bool deviceLevel)
{
    const device_key_t key = m_perDevice ? m_deviceKey : device_key_t();
    auto input = std::make_shared<Common::DataStructs::CondensedInput>();
    std::vector<Common::DataStructs::UserField> kept;
    // Definitions are read under the empty key, also for a drive; the entity id filled in below
    // ties them to the drive or the computer.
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
        // The lock ends with this block, so it is not held while the user is being prompted.
        std::lock_guard<std::recursive_mutex> guard(m_reportLock);
        entity = m_hardware.Computer.EntityId;
    }
    for (auto& field : kept)
        field.EntityId = entity;
    // Stored before the prompt, so locked and default-valued fields are saved even though the user
    // is not shown them, and also when there is nothing to ask.
    m_customFields->ApplyEditedFields(kept, key);
    for (const auto& field : kept)
        if (!field.Locked && !field.UseDefaultValue)
            input->UserFields.push_back(field);
    if (input->UserFields.empty() || !m_host)
        return;
    input->EntityId = entity;
    // The answers come back in the shared input object, so this call has to last until the user is
    // done; the next line reads them from there.
    m_host->LockedPromptForUserFields(input);
    m_customFields->ApplyEditedFields(input->UserFields, key);
    m_host->PublishCustomFields(m_customFields->GetAllFields(key));
}

} // namespace Workflows
