#include "Workflow/Question.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Message.h"
#include "Workflow/Utils/MessageText.h"
#include "Workflow/WorkflowHost.h"
#include "common/Utils/JsonReader.h"

namespace Workflows {

Question::Question(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    m_text = Json::GetString(item, "questionString");
    AddParameter("questionString", m_text);
    if (m_text.empty())
        SetError(tr("'questionString' cannot be empty!"));
    if (Json::Find(item, "backgroundColor")) {
        const std::string colour = Json::GetString(item, "backgroundColor");
        AddParameter("backgroundColor", colour);
        if (!Utils::IsColourText(colour))
            SetError(tr("'backgroundColor' is not a colour"));
        else
            m_text = Utils::ApplyBackgroundColor(m_text, colour);
    }
}

Question::Question(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool Question::Run()
{
    const QString drive = Message::DriveHeader(m_owner);
    const QString header = drive.isEmpty() ? tr("Question:") : tr("Question: %1").arg(drive);
    const QString text = Message::PreparedText(m_owner, m_text);
    bool answer = false;
    if (m_owner && m_owner->GetHost())
        m_owner->GetHost()->LockedQuestionUser(header, text, answer);
    SetStatus(answer ? "success" : "fail");
    return answer;
}

} // namespace Workflows
