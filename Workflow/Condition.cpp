#include "Workflow/Condition.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/ExpressionParser.h"
#include "Workflow/Utils/ExpressionParts.h"
#include "Workflow/Utils/TextReferences.h"
#include "common/Utils/JsonReader.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

bool IsTrimmedBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmedBlank(text[begin]))
        ++begin;
    while (end > begin && IsTrimmedBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

Condition::Condition(const rapidjson::Value& item, MainWorkflow* owner)
    : WorkflowItem(item, owner)
{
    const std::string raw = Common::Utils::JsonReader::GetString(item, "trueif");
    AddParameter("trueif", raw);
    if (raw.empty()) {
        SetError(tr("'trueif' expression cannot be empty!"));
        return;
    }
    std::string text = raw;
    std::replace(text.begin(), text.end(), '\n', ' ');
    m_expressionText = Trimmed(text);
    // In any letter case: a secure value must never reach a branch that could show it.
    if (Utils::ContainsSecureReference(m_expressionText)) {
        SetError(tr("Illegal use of SECUREVARIABLE in 'trueif' expression!"));
        return;
    }
    bool error = false;
    QString message;
    m_expression = Utils::ExpressionParser::ParseExpression(m_expressionText, error, message);
    if (error)
        SetError(message);
}

Condition::Condition(MainWorkflow* owner)
    : WorkflowItem(owner)
{
}

std::shared_ptr<WorkflowItem> Condition::Clone(MainWorkflow* owner)
{
    auto copy = std::make_shared<Condition>(owner);
    copy->CopyFrom(*this);
    copy->m_expressionText = m_expressionText;
    if (m_expression)
        copy->m_expression = std::static_pointer_cast<Utils::Expression>(m_expression->Clone());
    return copy;
}

bool Condition::Run()
{
    bool result = false;
    if (!m_expression || m_expression->IsEmpty()) {
        qCWarning(lcWorkflow) << "Parsed expression is empty and cannot be evaluated, defaulting result to false";
    } else {
        const auto copy = std::static_pointer_cast<Utils::Expression>(m_expression->Clone());
        MainWorkflow::TakeResolvedSecret();
        if (m_owner)
            m_owner->ReplaceVariablesInExpression(copy->GetParts());
        std::unique_ptr<Utils::RedactedValues> redacted;
        if (MainWorkflow::TakeResolvedSecret())
            redacted = std::make_unique<Utils::RedactedValues>();
        qCDebug(lcWorkflow).noquote() << "Evaluating the following condition expression"
                                      << Utils::RedactedValues::Shown(m_expressionText);
        const std::string shown = copy->ToString(false);
        const auto value = copy->Evaluate();
        qCDebug(lcWorkflow).noquote() << QStringLiteral("The expression '%1' evaluates to '%2'")
                                             .arg(Utils::RedactedValues::Shown(shown),
                                                  Utils::RedactedValues::Shown(value->ToString(true)));
        result = value->ToBoolean();
    }
    SetStatus(result ? "success" : "fail");
    return result;
}

} // namespace Workflows
