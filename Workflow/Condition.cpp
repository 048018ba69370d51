/*
 * Parses the "trueif" text once at construction and evaluates it anew at each run. Run clones the
 * parsed expression, lets the owner fill variable values into the clone, and turns the outcome
 * into the item's status. The parsed original keeps its references, so a later run sees the values
 * of that time.
 */
#include "Workflow/Condition.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/ExpressionParser.h"
#include "Workflow/Utils/ExpressionParts.h"
#include "Workflow/Utils/TextReferences.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

namespace Str = Common::Utils::String;

} // namespace

Condition::Condition(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    const std::string raw = Common::Utils::JsonReader::GetString(item, "trueif");
    AddParameter("trueif", raw);
    if (raw.empty()) {
        SetError(tr("'trueif' expression cannot be empty!"));
        return;
    }
    std::string text = raw;
    // An expression may be spread over several lines; the parameter keeps the raw text with its
    // line breaks.
    std::replace(text.begin(), text.end(), '\n', ' ');
    m_expressionText = Str::Trim(text, Str::WhiteSpace);
    // In any letter case: a secure value must never reach a branch that could show it.
    if (Utils::ContainsSecureReference(m_expressionText)) {
        SetError(tr("Illegal use of SECUREVARIABLE in 'trueif' expression!"));
        // Leaves m_expression null, which Run treats as false.
        return;
    }
    bool error = false;
    QString message;
    m_expression = Utils::ExpressionParser::ParseExpression(m_expressionText, error, message);
    if (error)
        SetError(message);
}

Condition::Condition(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool Condition::Run()
{
    bool result = false;
    if (!m_expression || m_expression->IsEmpty()) {
        qCWarning(lcWorkflow) << "Parsed expression is empty and cannot be evaluated, defaulting result to false";
    } else {
        const auto copy = std::static_pointer_cast<Utils::Expression>(m_expression->Clone());
        // Discards a mark left by earlier substitutions, so that the second call reports only a
        // secret resolved for this expression. Moving either call away from the replacement would
        // break that link.
        MainWorkflow::TakeResolvedSecret();
        if (m_owner)
            m_owner->ReplaceVariablesInExpression(copy->GetParts());
        // Declared outside the if so that it lives to the end of this branch and covers the log
        // lines below, which pass their text through Shown.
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
