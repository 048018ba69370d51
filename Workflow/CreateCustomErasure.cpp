#include "Workflow/CreateCustomErasure.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/TextReferences.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace Json = Common::Utils::JsonReader;
using Common::Utils::String::EqualsIgnoreCase;

CreateCustomErasure::CreateCustomErasure(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    const std::string nameText = Json::GetString(item, "customErasureName");
    AddParameter("customErasureName", nameText);
    const QString name = QString::fromStdString(nameText);
    if (name.isEmpty() || name.compare(QLatin1String("Custom:"), Qt::CaseInsensitive) == 0)
        SetError(tr("Invalid value in 'customErasureName' field: %1").arg(name));
    m_name = name.startsWith(QLatin1String("Custom:")) ? name : QStringLiteral("Custom: ") + name;

    const std::string reference = Json::GetString(item, "setCustomErasureNameToVariable");
    m_variableReference = QString::fromStdString(reference);
    QString referenceError;
    if (reference.empty())
        referenceError = tr("A variable is required to be set in order to be able to save the created pattern.");
    else if (const auto whole = Utils::WholeKindNameReference(reference); whole && whole->kind == "SECUREVARIABLE")
        referenceError = tr("Illegal use of SECUREVARIABLE in 'setCustomErasureNameToVariable' field!");

    // A failed construction registers nothing, so the passes are filed only when the
    // other keys are good; the reference's text, checked last, wins over the others.
    if (!m_error && referenceError.isEmpty()) {
        static const rapidjson::Value noPasses(rapidjson::kArrayType);
        const rapidjson::Value* passes = Json::GetArray(item, "customErasure");
        QString parseError;
        const Common::ErasureStandard standard
            = Common::ErasureStandard::ParseCustomPasses(m_name, passes ? *passes : noPasses, parseError);
        if (standard.IsValid())
            m_standard = standard;
        else
            SetError(parseError.isEmpty() ? tr("At least one erasure pass is required!") : parseError);
    }
    if (!referenceError.isEmpty())
        SetError(referenceError);
    AddParameter("setCustomErasureNameToVariable", reference);
}

CreateCustomErasure::CreateCustomErasure(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool CreateCustomErasure::Run()
{
    const auto reference = Utils::WholeKindNameReference(m_variableReference.toStdString());
    if (reference && !reference->kind.empty()) {
        const QString name = QString::fromStdString(reference->name);
        const QString value = m_standard.GetName();
        if (EqualsIgnoreCase(reference->kind, "SECUREVARIABLE"))
            qCDebug(lcWorkflow) << "Illegal use of SECUREVARIABLE";
        else if (EqualsIgnoreCase(reference->kind, "ENTITYINFO"))
            m_owner->SetEntityInfo(name, value);
        else if (EqualsIgnoreCase(reference->kind, "DEVICECUSTOMFIELD"))
            m_owner->SetDeviceCustomField(name, value.toStdString());
        else if (EqualsIgnoreCase(reference->kind, "VARIABLE"))
            m_owner->SetVariable(name, value);
    }
    SetStatus("success");
    return true;
}

} // namespace Workflows
