#include "Workflow/SetValue.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/ExpressionParser.h"
#include "Workflow/Utils/TextReferences.h"
#include "common/Crypto/Crypto.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <BuildSecrets.h>

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

namespace Str = Common::Utils::String;

constexpr int aesCbc = 0;
// The smallest index of "=" after a target such as "<a b>".
constexpr std::size_t minimumAssignmentIndex = 5;

// The plain text of a value sealed for the workflow key; false when it does not open.
bool Unseal(const std::string& sealed, std::string& plain)
{
    const auto& key = BuildSecrets::WorkflowKey;
    Common::Crypto::KeyPtr privateKey(
        Common::Crypto::LoadEmbeddedKey(key.blob.data(), key.blob.size(), key.keyMask, key.ivMask, true));
    if (!privateKey)
        return false;
    try {
        plain = Common::Crypto::DecryptWithPrivateKeyText(aesCbc, privateKey.get(), sealed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const char* const progressVariables[]
    = { "erasure_progress",           "erasure_time_left", "verification_progress", "verification_time_left",
        "last_operation_start_error", "reimage_progress",  "reimage_time_left",     "reimage_operation_error" };

} // namespace

SetValue::SetValue(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    const std::string raw = Common::Utils::JsonReader::GetString(item, "setValueExp");
    AddParameter("setValueExp", raw);
    if (raw.empty()) {
        SetError(tr("'setValueExp' expression cannot be empty!"));
        return;
    }
    m_expressionText = raw;
    std::replace(m_expressionText.begin(), m_expressionText.end(), '\n', ' ');
    const std::size_t assign = m_expressionText.find('=');
    if (assign == std::string::npos || assign < minimumAssignmentIndex) {
        SetError(tr("Expression seems to be malformed and could not be parsed successfully."));
        return;
    }
    std::size_t targetEnd = assign;
    std::string compound;
    if (m_expressionText[assign - 1] == '+' || m_expressionText[assign - 1] == '-') {
        compound = m_expressionText.substr(assign - 1, 1);
        targetEnd = assign - 1;
    }
    m_target = Str::Trim(m_expressionText.substr(0, targetEnd), Str::WhiteSpace);
    std::string right = Str::Trim(m_expressionText.substr(assign + 1), Str::WhiteSpace);
    m_secure = Common::Utils::String::ContainsIgnoreCase(m_target, "SECUREVARIABLE");
    if (m_secure) {
        std::string plain;
        if (!Unseal(right, plain)) {
            m_expressionText.clear();
            SetError(tr("A secure value could not be decrypted"));
            return;
        }
        right = std::move(plain);
    }
    // In any letter case, or "<securevariable pin>" would copy a secret into a plain variable.
    if (Utils::ContainsSecureReference(right)) {
        SetError(tr("Illegal use of SECUREVARIABLE in 'setValueExp' expression!"));
        return;
    }
    if (!compound.empty())
        right = m_target + " " + compound + " (" + right + ")";
    m_expressionText = right;
    bool error = false;
    QString message;
    {
        std::unique_ptr<Utils::RedactedValues> redacted;
        if (m_secure)
            redacted = std::make_unique<Utils::RedactedValues>();
        m_expression = Utils::ExpressionParser::ParseExpression(right, error, message);
    }
    if (error)
        SetError(message);
}

SetValue::SetValue(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool SetValue::Fail()
{
    SetErrorMessage(tr("Expression seems to be malformed and could not be executed successfully."));
    SetStatus("fail");
    return false;
}

bool SetValue::Run()
{
    SetErrorMessage(QString());
    if (!m_expression || m_expression->IsEmpty()) {
        qCWarning(lcWorkflow) << "Parsed expression is empty and cannot be evaluated, defaulting result to false";
        return Fail();
    }
    const auto copy = std::static_pointer_cast<Utils::Expression>(m_expression->Clone());
    MainWorkflow::TakeResolvedSecret();
    if (m_owner)
        m_owner->ReplaceVariablesInExpression(copy->GetParts());
    const bool secret = m_secure || MainWorkflow::TakeResolvedSecret();
    std::string value;
    {
        std::unique_ptr<Utils::RedactedValues> redacted;
        if (secret)
            redacted = std::make_unique<Utils::RedactedValues>();
        qCDebug(lcWorkflow).noquote() << "Evaluating the following expression"
                                      << Utils::RedactedValues::Shown(m_expressionText);
        value = copy->Evaluate()->GetText();
    }
    const QString text = QString::fromStdString(value);
    if (const auto reference = Utils::WholeKindNameReference(m_target)) {
        const std::string kind = Common::Utils::String::ToLower(reference->kind);
        const QString name = QString::fromStdString(reference->name);
        if (m_owner) {
            if (kind == "entityinfo")
                m_owner->SetEntityInfo(name, text);
            else if (kind == "devicecustomfield")
                m_owner->SetDeviceCustomField(name, value);
            else if (kind.find("variable") != std::string::npos)
                m_owner->SetVariable(name, text, secret || kind.find("securevariable") != std::string::npos);
        }
        SetStatus("success");
        return true;
    }
    if (const auto reference = Utils::WholeBareReference(m_target)) {
        const std::string word = Common::Utils::String::ToLower(reference->kind);
        const bool progress
            = std::any_of(std::begin(progressVariables), std::end(progressVariables), [&word](const char* name) {
                  return word == name;
              });
        if (progress && m_owner)
            m_owner->SetVariable(QString::fromStdString(reference->kind), text);
        SetStatus("success");
        return true;
    }
    qCWarning(lcWorkflow).noquote() << "Value could not be set due to invalid L-value"
                                    << QString::fromStdString(m_target);
    return Fail();
}

} // namespace Workflows
