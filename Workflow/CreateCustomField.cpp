#include "Workflow/CreateCustomField.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Message.h"
#include "Workflow/WorkflowHost.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <QStringList>

#include <set>

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;

std::string Flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

CreateCustomField::CreateCustomField(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    m_field.Name = Json::GetString(item, "title");
    AddParameter("title", m_field.Name);
    if (m_field.Name.empty())
        SetError(tr("'title' cannot be empty!"));
    const std::string defaultValue = Json::GetString(item, "defaultValue");
    AddParameter("defaultValue", defaultValue);
    m_field.DefaultValue = defaultValue;
    m_field.UseDefaultValue = Json::GetBool(item, "useDefault");
    AddParameter("useDefault", Flag(m_field.UseDefaultValue));
    m_field.Required = Json::GetBool(item, "isMandatory");
    AddParameter("isMandatory", Flag(m_field.Required));
    m_field.ValidationPattern = Json::GetString(item, "regularExpression");
    AddParameter("regularExpression", m_field.ValidationPattern);
    m_field.PatternHint = Json::GetString(item, "hint");
    AddParameter("hint", m_field.PatternHint);
    if (Json::Find(item, "showInEditor")) {
        m_field.ShowInEditor = Json::GetBool(item, "showInEditor");
        AddParameter("showInEditor", Flag(m_field.ShowInEditor));
    }
    const std::string type = Json::GetString(item, "type");
    AddParameter("type", type);
    if (Common::Utils::String::ContainsIgnoreCase(type, "dropdown")) {
        m_field.IsTextField = false;
        m_field.IsMultiSelect = Common::Utils::String::ContainsIgnoreCase(type, "multi");
        m_field.DefaultValue.clear();
        const QStringList options = QString::fromStdString(defaultValue).split(QLatin1Char(','));
        for (const QString& text : options) {
            std::string option = Common::Utils::String::Trim(text.toStdString(), " ");
            const bool preselected = !option.empty() && option.back() == '~';
            while (!option.empty() && option.back() == '~')
                option.pop_back();
            m_field.PromptOptions.push_back(option);
            if (!preselected)
                continue;
            if (m_field.IsMultiSelect)
                m_field.DefaultValue += (m_field.DefaultValue.empty() ? "" : ";") + option;
            else
                m_field.DefaultValue = option;
        }
    }
    if (m_field.IsTextField || m_field.UseDefaultValue)
        m_field.Value = m_field.DefaultValue;
    const bool remote = Common::Utils::String::QEqualsIgnoreCase(
        QString::fromStdString(Options::Global().GetString(Common::OptionNames::CorvaneSessionType)),
        QStringLiteral("remote"));
    if (remote && !m_field.UseDefaultValue)
        SetError(tr("Interactive workflow items cannot be used with remote control"));
}

CreateCustomField::CreateCustomField(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool CreateCustomField::Run()
{
    Common::DataStructs::UserField field = m_field;
    const bool perDevice = m_owner && m_owner->IsPerDevice();
    field.EntityId = perDevice ? m_owner->GetStorageDevice().EntityId
                               : Common::Hardware::HardwareInfo::Instance().GetComputer().EntityId;
    if (!field.UseDefaultValue && m_owner && m_owner->GetHost()) {
        auto input = std::make_shared<Common::DataStructs::CondensedInput>();
        input->EntityId = -1;
        input->Title
            = perDevice ? Message::DriveHeader(m_owner).toStdString() : tr("Workflow Custom Field").toStdString();
        input->UserFields.push_back(field);
        m_owner->GetHost()->LockedPromptForUserFields(input);
        if (!input->UserFields.empty())
            field = input->UserFields.front();
    }
    if (m_owner) {
        const QList<int> used = m_owner->GetUsedCustomFieldIndices();
        const std::set<int> taken(used.begin(), used.end());
        for (int index = 1; index <= 999; ++index)
            if (!taken.count(index)) {
                field.Index = index;
                break;
            }
        m_owner->AddCustomField(field);
    }
    SetStatus("success");
    return true;
}

} // namespace Workflows
