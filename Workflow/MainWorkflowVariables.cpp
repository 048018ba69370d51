/*
 * Stores the named values that workflow items share and turns references in texts and expressions
 * into those values. Reads and writes climb the chain of owners, so a sub-workflow normally shares
 * its parent's values, while a per-drive copy under a computer-level workflow keeps its own.
 * ReplaceVariables and ReplaceVariablesInExpression both end in ResolveVariable, which picks the
 * source by the kind of reference. Secret names are recorded beside the values, and a per-thread
 * flag tells the asking step that a secret was handed out.
 */
#include "Workflow/MainWorkflow.h"

#include "Workflow/Utils/ExpressionParts.h"
#include "Workflow/Utils/ReportPathWalker.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/WorkflowHost.h"
#include "Device/Utils/SmartAttributes.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Utils/String.h"

#include <algorithm>

namespace Workflows {

// --- Variables and entity infos -------------------------------------------------------

namespace {

// Set when a request resolves a secret value, so the step that asked keeps it out of
// its log lines.
thread_local bool resolvedSecret = false;

} // namespace

// Reads the flag and clears it. The flag gathers over all references resolved on this thread since
// the last call, so it must be taken on the thread that resolved the text, and one left untaken is
// reported to the next step that asks.
bool MainWorkflow::TakeResolvedSecret()
{
    const bool taken = resolvedSecret;
    resolvedSecret = false;
    return taken;
}

// True for a sub-workflow that works on the same target as its owner: anything under a per-drive
// workflow, or a computer-level one under a computer-level one. A per-drive copy under a
// computer-level owner gets false, as does a workflow without an owner.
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

// Finds the workflow that stores a name. In a per-drive copy under a computer-level workflow,
// "COUNT" stays in the copy, while "g_count" climbs to the root, since the prefix is matched in
// any case. A sub-workflow inside that copy stores "COUNT" in the copy.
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

// Climbs like VariableHome but without the G_ exception, so a per-drive copy's infos never leave
// that copy.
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
    // Value and secret mark change under one lock, so no reader that takes it finds a new secret
    // value before its mark.
    std::lock_guard<std::recursive_mutex> guard(home->m_variableLock);
    home->m_variables[name] = value;
    // Once secret, a name stays secret: a later plain value may still be derived from it.
    if (secret)
        home->m_secretVariables.insert(name);
}

// Returns an empty string for an unknown name, which a caller cannot tell from a variable set to
// empty.
QString MainWorkflow::GetVariable(const QString& name) const
{
    if (DefersToParent())
        return m_owner->GetVariable(name);
    {
        // Released before the owner is asked, so this method does not hold two workflows' locks at
        // once.
        std::lock_guard<std::recursive_mutex> guard(m_variableLock);
        const auto found = m_variables.find(name);
        if (found != m_variables.end())
            return found->second;
    }
    if (m_owner && name.startsWith(QStringLiteral("G_"), Qt::CaseInsensitive))
        return m_owner->GetVariable(name);
    return {};
}

// Follows the same search as GetVariable, so the answer belongs to the workflow that supplies the
// value. The two must be changed together, or a secret could be judged by the wrong workflow's
// marks.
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
        // Removing and appending moves a name that is set again to the end. After A, B, A the list
        // holds B, A, and GetEntityInfoRecords, which reads backwards, gives A, B.
        infos.erase(std::remove_if(infos.begin(), infos.end(),
                                   [&name](const auto& info) {
                                       return info.first == name;
                                   }),
                    infos.end());
        infos.emplace_back(name, value);
    }
    // Emitted after the lock is released, because a directly connected slot runs inside the emit
    // and may take its time.
    if (home->IsPerDevice())
        emit home->UpdateEntityInfoForDevice(home->GetDeviceKey(), name, value);
    else
        emit home->UpdateEntityInfo(name, value);
    home->Root()->PublishReports(false);
}

// Reads this workflow's own list without climbing: SetEntityInfo stores the infos of a deferring
// workflow at its home, so they are found there.
std::vector<Common::DataStructs::KeyValueEntry> MainWorkflow::GetEntityInfoRecords() const
{
    std::lock_guard<std::recursive_mutex> guard(m_variableLock);
    std::vector<Common::DataStructs::KeyValueEntry> records;
    for (auto info = m_entityInfos.rbegin(); info != m_entityInfos.rend(); ++info)
        records.emplace_back(info->first.toStdString(), info->second.toStdString(), "string");
    return records;
}

// Names are matched in any case; an unknown name or a missing device gives an empty string. Both
// type checks read the same MediaType, so an NVMe drive answers "true" to is_nvme and "false" to
// is_ssd.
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
    // Compared with the lower-cased kind, so an entry with a capital letter would never match.
    static const char* const builtIns[]
        = { "erasure_time_left",          "erasure_progress",        "verification_time_left", "verification_progress",
            "last_operation_start_error", "reimage_operation_error", "reimage_time_left",      "reimage_progress" };
    const std::string word = Common::Utils::String::ToLower(kind);
    const QString qName = QString::fromStdString(name);
    if (word == "entityinfo")
        return GetEntityInfo(qName).toStdString();
    if (word == "devicecustomfield")
        return GetDeviceCustomField(qName).toStdString();
    // A substring test, so "SecureVariable" comes here too and counts as secret even if the name
    // was never marked.
    if (word.find("variable") != std::string::npos) {
        const bool secret = word.find("securevariable") != std::string::npos || IsSecretVariable(qName);
        // Display mode returns before the flag is raised, so the flag stands only for secrets
        // whose value was really handed out.
        if (secret && mode == ReferenceMode::Display)
            return {};
        if (secret)
            resolvedSecret = true;
        return GetVariable(qName).toStdString();
    }
    // In a computer-level workflow this kind matches nothing further down and ends as an empty
    // string.
    if (word == "driveattributes" && m_perDevice)
        return DriveAttribute(name);
    if (word == "reportpath")
        return EvaluateReportPath(name);
    // For these references the kind is itself the variable's name, and the name argument is
    // ignored.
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
        // Whatever is not an operator is cast to Operand unchecked, so a new kind of part that is
        // no Operand has to be skipped here as well.
        if (!part || part->GetKind() == Utils::PartKind::Operator)
            continue;
        Utils::ResolveReferences(std::static_pointer_cast<Utils::Operand>(part), [this](const std::string& reference) {
            return ReplaceVariables(reference, false);
        });
    }
}

std::string MainWorkflow::EvaluateReportPath(const std::string& path)
{
    // Held until the path is evaluated, so the operation's report and m_hardware cannot change
    // under this lock in between.
    std::lock_guard<std::recursive_mutex> guard(m_reportLock);
    // A copy, so adding the hardware below leaves the stored report as it is. Before an operation
    // has a uuid, a fresh report stands in, and a path still has something to be evaluated
    // against.
    Common::DataStructs::Report report = m_reportingOperation.uuid.empty()
        ? Reporting::ReportingOperation(Options::Global(), false,
                                        Common::DataStructs::ToInt(Common::DataStructs::JobAction::None), false)
              .report
        : m_reportingOperation.report;
    if (report.Hardware.StorageDevices.empty())
        report.Hardware = m_hardware;
    // Without a host the clock counts as unverified and times are given in UTC.
    const bool clockVerified = m_host ? m_host->IsClockVerified() : false;
    const QTimeZone zone = m_host ? m_host->GetReportTimeZone() : QTimeZone::utc();
    const Reporting::Generators::XmlGenerator generator(clockVerified, zone);
    return Utils::EvaluateReportPath(generator.ToXml(report), path);
}

} // namespace Workflows
