#include "Workflow/Message.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/MessageText.h"
#include "Workflow/WorkflowHost.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

namespace Workflows {

namespace {

constexpr std::int32_t maxDismissSeconds = 2000000;

} // namespace

Message::Message(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    m_icon = Json::GetString(item, "messageIcon");
    AddParameter("messageIcon", m_icon);
    m_text = Json::GetString(item, "messageString");
    AddParameter("messageString", m_text);
    if (m_text.empty())
        SetError(tr("'messageString' cannot be empty!"));
    m_dismissSeconds = Json::GetInt(item, "dismissAfter");
    AddParameter("dismissAfter", std::to_string(m_dismissSeconds));
    if (m_dismissSeconds < 0 || m_dismissSeconds > maxDismissSeconds)
        SetError(tr("'dismissAfter' value is not within the valid range (0 - 2,000,000)."));
    if (Json::Find(item, "backgroundColor")) {
        const std::string colour = Json::GetString(item, "backgroundColor");
        AddParameter("backgroundColor", colour);
        // The colour goes into HTML: only a colour's own text is taken.
        if (!Utils::IsColourText(colour))
            SetError(tr("'backgroundColor' is not a colour"));
        else
            m_text = Utils::ApplyBackgroundColor(m_text, colour);
    }
}

Message::Message(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

QString Message::DriveHeader(MainWorkflow* owner)
{
    if (!owner || !owner->IsPerDevice())
        return {};
    const Common::DataStructs::StorageDevice record = owner->GetStorageDevice();
    return QStringLiteral("%1 %2, %3 (%4)")
        .arg(QString::fromStdString(record.Manufacturer), QString::fromStdString(record.Model),
             QString::fromStdString(record.Serial),
             QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size)));
}

QString Message::PreparedText(MainWorkflow* owner, const std::string& text)
{
    std::string prepared = Utils::RemoveSecureReferences(text);
    if (owner)
        prepared = owner->ReplaceVariables(prepared, false, MainWorkflow::ReferenceMode::Display);
    return Utils::MarkupToHtml(prepared);
}

bool Message::Run()
{
    const QString text = PreparedText(m_owner, m_text);
    if (m_owner && m_owner->GetHost())
        m_owner->GetHost()->LockedMessageUser(QString::fromStdString(m_icon), DriveHeader(m_owner), text,
                                              m_dismissSeconds);
    SetStatus("success");
    return true;
}

} // namespace Workflows
