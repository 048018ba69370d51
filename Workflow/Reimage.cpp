#include "Workflow/Reimage.h"

#include "Workflow/BoolText.h"
#include "Workflow/FinishWait.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "datastructs/Enumerations.h"

#include <QLoggingCategory>
#include <QStringList>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;
namespace Name = Common::OptionNames;
using Common::DataStructs::OperationResult;
using Common::DataStructs::ToInt;

// How often the wait looks whether the back end is shutting down.
constexpr std::chrono::seconds EndPollInterval(3);

const QString ProgressVariable = QStringLiteral("REIMAGE_PROGRESS");
const QString TimeLeftVariable = QStringLiteral("REIMAGE_TIME_LEFT");
const QString ErrorVariable = QStringLiteral("REIMAGE_OPERATION_ERROR");

// The letter the imaging library mounts the images share on; a listing of a share names
// its images there.
const QString ImagesShareRoot = QStringLiteral("I:\\");

// Only the JSON literal true turns a choice on.
bool LiteralTrue(const rapidjson::Value& item, const char* key)
{
    const rapidjson::Value* value = Json::Find(item, key);
    return value && value->IsTrue();
}

QString Backslashed(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A bare file name, or a path below the images folder or the images share's letter,
// without a step up. The console or an operator sets the values a reference reads, and
// the restore opens whatever file the name gives.
bool NamesImagesFolderFile(const QString& name, const QString& imagesPath)
{
    const QString path = Backslashed(name);
    if (path.split(QLatin1Char('\\')).contains(QStringLiteral("..")))
        return false;
    if (!path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char(':')))
        return !path.trimmed().isEmpty();
    QStringList roots { ImagesShareRoot };
    QString folder = Backslashed(imagesPath);
    if (!folder.isEmpty()) {
        if (!folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('\\');
        roots.append(folder);
    }
    for (const QString& root : roots)
        if (path.size() > root.size() && path.startsWith(root, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

Reimage::Reimage(const rapidjson::Value& item, MainWorkflow* owner)
    : WorkflowItem(item, owner)
{
    if (!Json::Find(item, "imageName")) {
        SetError(tr("'imageName' cannot be empty!"));
    } else {
        const std::string how = Json::GetString(item, "imageName");
        AddParameter("imageName", how);
        if (how == "prompt") {
            m_prompt = true;
        } else if (how == "variable") {
            m_fromVariable = true;
            const std::string reference = Json::GetString(item, "getImageNameFromVariable");
            if (!reference.empty())
                m_variableExpression = QString::fromStdString(reference);
            AddParameter("getImageNameFromVariable", m_variableExpression.toStdString());
        } else if (how == "manual entry") {
            const std::string manual = Json::GetString(item, "manualImageName");
            AddParameter("manualImageName", manual);
            m_imageName = QString::fromStdString(manual);
        } else {
            SetError(tr("'imageName' doesn't contain a valid value!"));
        }
    }
    m_installDpk = LiteralTrue(item, "installDigitalProductKey");
    AddParameter("installDigitalProductKey", BoolText(m_installDpk));
    m_useCitizenshipLicense = LiteralTrue(item, "useCitizenshipLicense");
    AddParameter("useCitizenshipLicense", BoolText(m_useCitizenshipLicense));
}

std::shared_ptr<WorkflowItem> Reimage::Clone(MainWorkflow* owner)
{
    qCDebug(lcWorkflow) << "The 'Reimage' workflow item is unsupported in a per-device setting and will be skipped";
    auto copy = std::make_shared<Unsupported>(owner);
    copy->CopyFrom(*this);
    return copy;
}

bool Reimage::Fail(const QString& message)
{
    m_errorMessage = message;
    m_owner->SetVariable(ErrorVariable, message);
    SetStatus("fail");
    return false;
}

bool Reimage::ResolveFromReference()
{
    const auto reference = Utils::WholeKindNameReference(m_variableExpression.toStdString());
    const std::string kind = reference ? reference->kind : std::string();
    const QString name = reference ? QString::fromStdString(reference->name) : QString();
    QString value;
    if (kind == "SECUREVARIABLE") {
        qCDebug(lcWorkflow) << "Illegal use of SECUREVARIABLE, image name therefore couldn't be fetched from variable";
        return true;
    }
    if (kind == "ENTITYINFO") {
        value = m_owner->GetEntityInfo(name);
    } else if (kind == "DEVICECUSTOMFIELD") {
        value = m_owner->GetDeviceCustomField(name);
    } else if (kind == "VARIABLE") {
        value = m_owner->GetVariable(name);
    } else {
        qCDebug(lcWorkflow).noquote()
            << "Image name couldn't be fetched from given variable because variable was invalid"
            << m_variableExpression;
        return true;
    }
    m_imageName = value;
    if (value.isEmpty())
        return true;
    const QString folder = QString::fromStdString(Options::Global().GetString(Name::TovImagesPath));
    if (!NamesImagesFolderFile(value, folder)) {
        qCWarning(lcWorkflow).noquote() << "The image name from" << m_variableExpression
                                        << "names no file of the images folder:" << value;
        m_imageName.clear();
        return false;
    }
    return true;
}

bool Reimage::Run()
{
    m_operationResult = ToInt(OperationResult::Undefined);
    m_errorMessage.clear();
    m_finished = false;
    m_waiting = false;
    WorkflowHost* host = m_owner->GetHost();

    if (m_fromVariable) {
        if (!ResolveFromReference())
            return Fail(tr("The image name must name a file in the images folder."));
    } else if (m_prompt) {
        std::string answer;
        if (host)
            host->LockedPromptForImageName(answer);
        m_imageName = QString::fromStdString(answer);
    }
    if (m_imageName.isEmpty())
        return Fail(tr("No source image was provided, aborting reimage."));

    m_owner->SetVariable(TimeLeftVariable, QStringLiteral("0"));
    m_owner->SetVariable(ProgressVariable, QStringLiteral("0.0"));
    Options options = Options::Global();
    options.SetString(Name::TovImageName, m_imageName.toStdString());
    options.SetBool(Name::TovInstallDpk, m_installDpk);
    options.SetBool(Name::TovUseCitizenshipLicense, m_useCitizenshipLicense);

    m_waiting = true;
    Reporting::ReportingOperation reporting;
    if (host)
        reporting = host->StartReimaging(options);
    if (reporting.uuid.empty()) {
        m_waiting = false;
        return Fail(WorkflowHost::ReimagingNeedsIdleDevicesText());
    }
    reporting = m_owner->UpdateReport(reporting);
    host->SetActiveWorkflow(QStringLiteral("reimage"));
    host->NotifyReimagingStarted(m_imageName.trimmed(), m_installDpk, m_useCitizenshipLicense);

    if (!WaitForEnd()) {
        qCWarning(lcWorkflow) << "The re-imaging did not end before the shut-down";
        m_operationResult = ToInt(OperationResult::Failed);
    }
    m_waiting = false;

    m_owner->CompleteReport(reporting);
    host->NotifyJobsComplete(reporting.report);
    host->AddReportingOperation(reporting);
    const bool success = m_operationResult == ToInt(OperationResult::Success);
    SetStatus(success ? "success" : "fail");
    return success;
}

bool Reimage::WaitForEnd()
{
    WorkflowHost* host = m_owner->GetHost();
    std::unique_lock<std::mutex> guard(m_endLock);
    return FinishWait::Until(
        guard, m_ended, m_finished,
        [host] {
            return host->IsShuttingDown();
        },
        EndPollInterval);
}

void Reimage::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    if (operation.Type != ToInt(Common::DataStructs::OperationType::Reimage) || !m_waiting || m_finished)
        return;
    m_operationResult = operation.Result;
    if (operation.Result == ToInt(OperationResult::Failed))
        m_owner->SetVariable(ErrorVariable, QString::fromStdString(operation.FailureReason));
    {
        std::lock_guard<std::mutex> guard(m_endLock);
        m_finished = true;
    }
    m_ended.notify_all();
}

void Reimage::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    if (!m_waiting)
        return;
    for (const Common::DataStructs::WipeProgress& packet : packets) {
        if (packet.Type != ToInt(Common::DataStructs::OperationType::Reimage))
            continue;
        m_owner->SetVariable(TimeLeftVariable, QString::number(packet.SecondsRemaining));
        m_owner->SetVariable(ProgressVariable, QString::number(packet.OverallPercent, 'f', 2));
        return;
    }
}

} // namespace Workflows
