/*
 * Holds the values, operators and calls of an expression and computes its result. A value is text
 * plus a type, and conversions and JSON access work from that text on demand. ResolveReferences
 * must first replace the references, which also detects their types and checks the calls again;
 * then Evaluate is called on the root. Expression orders its parts by precedence, lets functions
 * compute themselves and joins the values through Operator. Evaluation uses up the tree, so one
 * that is needed again must be cloned before. Failures travel as Invalid operands up to the
 * result.
 */
#include "Workflow/Utils/ExpressionParts.h"

#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QLoggingCategory>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

Q_LOGGING_CATEGORY(lcWorkflowExpression, "workflow.expression")

namespace Workflows::Utils {

namespace {

namespace StringUtils = Common::Utils::String;

// Held in 64 bits so that wider values can be compared with the limits without being narrowed
// first.
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// JSON values are text; every use parses them again through the bounded reader.
bool ParseJsonText(const std::string& text, rapidjson::Document& document)
{
    return Common::Utils::JsonReader::Parse(text, document);
}

bool IsJsonText(const std::string& text)
{
    rapidjson::Document document;
    return ParseJsonText(text, document);
}

std::string WriteCompact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::shared_ptr<Operand> Invalid()
{
    return MakeOperand(std::string(), OperandType::Invalid);
}

std::shared_ptr<Operand> Boolean(bool value)
{
    return MakeOperand(value ? "true" : "false", OperandType::Boolean);
}

std::shared_ptr<Operand> Integer(std::int64_t value)
{
    return MakeOperand(std::to_string(value), OperandType::Integer);
}

// strtoll over the whole text, in range; false for an empty text.
bool ReadsAsLongLong(const std::string& text)
{
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but never clears it, so an older error would be mistaken for
    // one of this call.
    errno = 0;
    char* end = nullptr;
    std::strtoll(text.c_str(), &end, 10);
    return errno != ERANGE && end == text.c_str() + text.size();
}

// The rules of std::stoi: white space, a sign, at least one digit, within 32 bits;
// anything may follow.
bool ReadsAsStoi(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12abc" passes as 12, "abc" fails because end stays at the start, and 2147483648 fails the
    // range.
    return end != text.c_str() && errno != ERANGE && value >= int32Min && value <= int32Max;
}

bool JsonInt32(const std::string& text, std::int32_t& value)
{
    rapidjson::Document document;
    // IsInt holds only for whole numbers within 32 bits, so 5.5 and a quoted "5" are refused.
    if (!ParseJsonText(text, document) || !document.IsInt())
        return false;
    value = document.GetInt();
    return true;
}

// A reference fits whatever type is asked for, as its real type is known only after
// ResolveReferences, which then has the call checked once more.
bool IsRefOr(const std::shared_ptr<Operand>& operand, OperandType type)
{
    return operand
        && (operand->GetType() == type || (operand->GetType() == OperandType::String && operand->IsReference()));
}

bool IsString(const std::shared_ptr<Operand>& operand)
{
    return operand && operand->GetType() == OperandType::String;
}

// The type a call promises before it runs, so that it can be checked as an argument of another
// call. min(length('ab'), 3) passes, because length promises Integer. jsonValue, fromPath and at
// promise String even though their result may have another type.
OperandType DeclaredType(const std::string& name)
{
    for (const char* boolean : { "lessThan", "moreThan", "startsWith", "endsWith", "contains", "isValid" })
        if (name == boolean)
            return OperandType::Boolean;
    for (const char* integer : { "min", "max", "length", "count" })
        if (name == integer)
            return OperandType::Integer;
    if (name == "where")
        return OperandType::Json;
    return OperandType::String;
}

// Negative positions and counts of mid, left and right read as zero.
std::int64_t NotNegative(const std::shared_ptr<Operand>& argument, const char* which, const char* function)
{
    const std::int64_t value = argument->ToInteger();
    if (value >= 0)
        return value;
    qCDebug(lcWorkflowExpression).noquote()
        << QStringLiteral("The %1 parameter of '%2' is required to be equal to or greater than zero. Resetting '%3' to "
                          "be zero...")
               .arg(which, function, RedactedValues::Shown(argument->Text()));
    // The argument itself is changed, so the log line written after the call shows the 0 that was
    // used.
    argument->SetText("0");
    return 0;
}

} // namespace

const char* TypeName(OperandType type)
{
    switch (type) {
    case OperandType::Boolean:
        return "Boolean";
    case OperandType::Integer:
        return "Integer";
    case OperandType::String:
        return "String";
    case OperandType::Json:
        return "Json";
    default:
        return "Invalid";
    }
}

// --- Operand ---------------------------------------------------------------------------

Operand::Operand(std::string text, OperandType type)
    : Operand(PartKind::Operand, std::move(text), type)
{
}

Operand::Operand(PartKind kind, std::string text, OperandType type)
    : ExpressionPart(kind, std::move(text))
    , m_type(type)
{
    // A function keeps its name in the text and an expression has none, so the rules below apply
    // to plain values only.
    if (kind != PartKind::Operand)
        return;
    // ToBoolean compares with lower case. A String running from "<" to ">" becomes a reference,
    // even when it was written in quotes. JSON is checked at once, and text that does not parse
    // makes the operand Invalid.
    if (m_type == OperandType::Boolean)
        m_text = StringUtils::ToLower(m_text);
    else if (m_type == OperandType::String && !m_text.empty() && m_text.front() == '<' && m_text.back() == '>')
        m_reference = true;
    else if (m_type == OperandType::Json && !IsJsonText(m_text))
        m_type = OperandType::Invalid;
}

std::shared_ptr<Operand> MakeOperand(std::string text, OperandType type)
{
    return std::make_shared<Operand>(std::move(text), type);
}

std::shared_ptr<ExpressionPart> Operand::Clone() const
{
    // Built as Invalid so that the constructor leaves the text alone. With the real type it would
    // parse JSON again, and could turn an already resolved text such as "<b>" back into a
    // reference.
    auto copy = std::make_shared<Operand>(m_text, OperandType::Invalid);
    copy->m_type = m_type;
    copy->m_reference = m_reference;
    return copy;
}

std::string Operand::ToString(bool typed) const
{
    if (!IsValid())
        return "Invalid";
    std::string value = m_text;
    if (m_type == OperandType::String)
        value = '"' + value + '"';
    // The type prefix lets a log reader tell Integer:5 from String:"5".
    return typed ? std::string(TypeName(m_type)) + ':' + value : value;
}

std::shared_ptr<Operand> Operand::Evaluate()
{
    // A plain value has nothing to compute. Callers look at the kind first and use the operand
    // itself, so they do not meet this null.
    return nullptr;
}

// Derives the type from the text alone, trying Boolean, whole number, decimal number and JSON
// before plain text. The order matters: "true" and "12" are valid JSON as well and would become
// Json if that were tried first.
void Operand::DetectType()
{
    if (StringUtils::EqualsIgnoreCase(m_text, "true") || StringUtils::EqualsIgnoreCase(m_text, "false")) {
        m_type = OperandType::Boolean;
        m_text = StringUtils::ToLower(m_text);
        return;
    }
    if (ReadsAsLongLong(m_text)) {
        m_type = OperandType::Integer;
        return;
    }
    if (!m_text.empty()) {
        // Decimals and exponents become whole numbers, cut toward zero: "3.7" is stored as "3" and
        // "1e3" as "1000". isfinite keeps out "nan" and "inf", and the range test is what makes
        // the cast to 64 bits defined.
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(m_text.c_str(), &end);
        // 2^63 is exact in a double; values at or beyond it have no 64-bit form.
        if (errno != ERANGE && end == m_text.c_str() + m_text.size() && std::isfinite(value) && value >= -0x1p63
            && value < 0x1p63) {
            m_type = OperandType::Integer;
            m_text = std::to_string(static_cast<std::int64_t>(value));
            return;
        }
    }
    // "9223372036854775808", one more than the 64-bit maximum, fails both number readings above
    // and ends up as String here.
    rapidjson::Document document;
    if (ParseJsonText(m_text, document)) {
        // A number the steps above did not take lies outside the 64-bit range: it stays
        // text rather than becoming a value no operation can read.
        m_type = document.IsNumber() ? OperandType::String : OperandType::Json;
        return;
    }
    // Bracketed text that the reader refused is still called Json, so that a Validate after this
    // turns it into Invalid instead of letting it pass as ordinary text.
    if (m_text.size() >= 2
        && ((m_text.front() == '[' && m_text.back() == ']') || (m_text.front() == '{' && m_text.back() == '}'))) {
        m_type = OperandType::Json;
        return;
    }
    m_type = OperandType::String;
}

bool Operand::IsValid() const
{
    return m_type != OperandType::Invalid;
}

void Operand::Validate()
{
    // A reference that resolved to empty text is invalid, while an empty literal remains a valid
    // String. The test needs the reference flag, so it has to run before that flag is cleared.
    if (m_type == OperandType::String && m_reference && m_text.empty())
        m_type = OperandType::Invalid;
    else if (m_type == OperandType::Json && !IsJsonText(m_text))
        m_type = OperandType::Invalid;
}

bool Operand::ToBoolean() const
{
    // This is what AND and OR see: 0 and negative numbers are false, a String is true unless
    // empty, so even a quoted 'false' is true, and JSON is true only as the bare value true.
    switch (m_type) {
    case OperandType::Boolean:
        return m_text == "true";
    case OperandType::Integer:
        return StringUtils::ToLongLong(m_text, 0) > 0;
    case OperandType::String:
        return !m_text.empty();
    case OperandType::Json: {
        rapidjson::Document document;
        return ParseJsonText(m_text, document) && document.IsBool() && document.GetBool();
    }
    default:
        return false;
    }
}

std::int64_t Operand::ToInteger() const
{
    switch (m_type) {
    case OperandType::Boolean:
        return m_text == "true" ? 1 : 0;
    case OperandType::Integer:
    case OperandType::String:
        return StringUtils::ToLongLong(m_text, 0);
    case OperandType::Json: {
        std::int32_t value = 0;
        // Zero stands for failure as well; CanConvertTo tells the two apart.
        return JsonInt32(m_text, value) ? value : 0;
    }
    default:
        return 0;
    }
}

std::string Operand::GetText() const
{
    // The stored text outlives a change to Invalid, so it is held back here.
    return m_type == OperandType::Invalid ? std::string() : m_text;
}

bool Operand::CanConvertTo(OperandType target) const
{
    if (m_type == target)
        return true;
    if (target == OperandType::Json && m_type != OperandType::String)
        return false;
    // An invalid operand converts to Boolean alone, where it reads as false.
    if (!IsValid())
        return target == OperandType::Boolean;
    if (m_type == OperandType::Boolean || m_type == OperandType::Integer)
        return true;
    if (m_type == OperandType::String) {
        // The value behind a reference is not known yet, so no target is ruled out.
        if (m_reference)
            return true;
        // The number need only come first: '12px' converts, 'px12' does not.
        if (target == OperandType::Integer)
            return ReadsAsStoi(m_text);
        return target == OperandType::Boolean;
    }
    // Json
    if (target == OperandType::Integer) {
        std::int32_t value = 0;
        return JsonInt32(m_text, value);
    }
    return true;
}

std::shared_ptr<Operand> OperandFromJsonValue(const rapidjson::Value& value)
{
    if (value.IsBool())
        return Boolean(value.GetBool());
    if (value.IsObject() || value.IsArray())
        return MakeOperand(WriteCompact(value), OperandType::Json);
    // The text does not go through DetectType, so the JSON string "5" stays a String and does not
    // become an Integer.
    if (value.IsString())
        return MakeOperand(std::string(value.GetString()), OperandType::String);
    if (value.IsNumber()) {
        // Whole numbers within 32 bits are exact in a double, and larger ones fail the range test
        // whatever their rounding. 3.9 gives 3, -3.9 gives -3, and 3000000000 gives Invalid, as
        // null does.
        const double number = value.IsInt64() ? static_cast<double>(value.GetInt64())
            : value.IsUint64()                ? static_cast<double>(value.GetUint64())
                                              : value.GetDouble();
        const double truncated = std::trunc(number);
        if (truncated >= static_cast<double>(int32Min) && truncated <= static_cast<double>(int32Max))
            return Integer(static_cast<std::int64_t>(truncated));
        qCDebug(lcWorkflowExpression) << "JSON number outside the 32-bit range read as invalid:"
                                      << RedactedValues::Shown(WriteCompact(value));
    }
    return Invalid();
}

// --- Expression ------------------------------------------------------------------------

Expression::Expression(std::vector<std::shared_ptr<ExpressionPart>> parts)
    : Operand(PartKind::Expression, std::string(), OperandType::Boolean)
    , m_parts(std::move(parts))
{
}

std::shared_ptr<ExpressionPart> Expression::Clone() const
{
    // The copy is deep because Evaluate empties the list and changes function arguments; with
    // shared parts, one evaluation would alter the other tree.
    std::vector<std::shared_ptr<ExpressionPart>> parts;
    parts.reserve(m_parts.size());
    for (const auto& part : m_parts)
        parts.push_back(part->Clone());
    return std::make_shared<Expression>(std::move(parts));
}

std::string Expression::ToString(bool typed) const
{
    std::string text;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += m_parts[i]->ToString(typed);
    }
    return text;
}

void Expression::DetectType()
{
    // An expression declares Boolean whatever it will yield. As an argument it therefore fits only
    // calls that take any type: concat(1 + 1, 'a') is accepted and gives "2a".
    m_type = OperandType::Boolean;
}

void Expression::Validate() {}

// Works in two passes: the parts are put into postfix order, then computed on a stack of values.
// "1 + 2 * 3" becomes 1 2 3 * + and gives 7. Operators see finished values, so both sides of AND
// and OR are computed even when the left one decides. The parts are dropped at the end, and a
// second call would return Invalid.
std::shared_ptr<Operand> Expression::Evaluate()
{
    // Grouping by rank into postfix order; parentheses are operators, so nesting never
    // recurses.
    std::vector<std::shared_ptr<ExpressionPart>> output;
    std::vector<std::shared_ptr<Operator>> operators;
    for (const auto& part : m_parts) {
        if (part->GetKind() != PartKind::Operator) {
            output.push_back(part);
            continue;
        }
        auto op = std::static_pointer_cast<Operator>(part);
        if (op->GetCode() == OperatorType::OpenParenthesis) {
            operators.push_back(op);
        } else if (op->GetCode() == OperatorType::CloseParenthesis) {
            // Moves operators to the output back to the nearest "(" and drops the pair. If there
            // is none, the stack is emptied and the ")" has no further effect.
            while (!operators.empty()) {
                auto top = operators.back();
                operators.pop_back();
                if (top->GetCode() == OperatorType::OpenParenthesis)
                    break;
                output.push_back(top);
            }
        } else {
            const int rank = Operator::GetPrecedence(op->GetCode());
            // Popping equal ranks too makes operators group from the left: "8 - 3 - 2" becomes 8 3
            // - 2 - and gives 3. An open parenthesis shields the operators before it until it is
            // closed.
            while (!operators.empty() && operators.back()->GetCode() != OperatorType::OpenParenthesis
                   && Operator::GetPrecedence(operators.back()->GetCode()) >= rank) {
                output.push_back(operators.back());
                operators.pop_back();
            }
            operators.push_back(op);
        }
    }
    // An unclosed "(" is moved out here as well: "(1 + 2" becomes 1 2 + (, where the "(" finds one
    // value instead of two and the result is Invalid.
    while (!operators.empty()) {
        output.push_back(operators.back());
        operators.pop_back();
    }

    std::vector<std::shared_ptr<Operand>> values;
    for (const auto& part : output) {
        switch (part->GetKind()) {
        case PartKind::Function:
            values.push_back(std::static_pointer_cast<Operand>(part)->Evaluate());
            break;
        case PartKind::Operand:
        case PartKind::Expression:
            values.push_back(std::static_pointer_cast<Operand>(part));
            break;
        case PartKind::Operator: {
            // "1 <= 2" ends here too: read as "<" and "=", it is ordered as 1 < 2 =, and "<" meets
            // a single value.
            if (values.size() < 2) {
                qCWarning(lcWorkflowExpression) << "Error encountered when evaluating expression... Stack Underflow... "
                                                   "returning invalid by default";
                m_parts.clear();
                return Invalid();
            }
            // The right side was pushed last and comes off first; swapping the two would reverse
            // subtraction, division and the order comparisons.
            auto right = values.back();
            values.pop_back();
            auto left = values.back();
            values.pop_back();
            values.push_back(std::static_pointer_cast<Operator>(part)->Evaluate(left, right));
            break;
        }
        default:
            qCWarning(lcWorkflowExpression)
                << "Error encountered when evaluating expression... Unknown expression part "
                   "found... returning invalid by default";
            m_parts.clear();
            return Invalid();
        }
    }
    m_parts.clear();
    // An expression without parts, as left by a blank or refused text, gives Invalid.
    return values.empty() ? Invalid() : values.back();
}

// --- Operator --------------------------------------------------------------------------

Operator::Operator(const std::string& text)
    : Operator(FromText(text))
{
}

Operator::Operator(OperatorType code)
    : ExpressionPart(PartKind::Operator, std::string())
    , m_code(code)
{
}

OperatorType Operator::FromText(const std::string& text)
{
    static const std::pair<const char*, OperatorType> symbols[] = {
        { "*", OperatorType::Multiply },
        { "/", OperatorType::Divide },
        { "+", OperatorType::Add },
        { "-", OperatorType::Subtract },
        { "==", OperatorType::Equal },
        { "!=", OperatorType::NotEqual },
        { "<", OperatorType::Less },
        { ">", OperatorType::Greater },
        { "(", OperatorType::OpenParenthesis },
        { ")", OperatorType::CloseParenthesis },
    };
    for (const auto& [symbol, code] : symbols)
        if (text == symbol)
            return code;
    if (StringUtils::EqualsIgnoreCase(text, "AND"))
        return OperatorType::And;
    if (StringUtils::EqualsIgnoreCase(text, "OR"))
        return OperatorType::Or;
    // An unknown symbol such as a single "=" is no error at this point; it shows at evaluation as
    // an Invalid result.
    return OperatorType::Invalid;
}

std::string Operator::Text(OperatorType code)
{
    switch (code) {
    case OperatorType::Multiply:
        return "*";
    case OperatorType::Divide:
        return "/";
    case OperatorType::Add:
        return "+";
    case OperatorType::Subtract:
        return "-";
    case OperatorType::Equal:
        return "==";
    case OperatorType::NotEqual:
        return "!=";
    case OperatorType::Less:
        return "<";
    case OperatorType::Greater:
        return ">";
    case OperatorType::And:
        return "AND";
    case OperatorType::Or:
        return "OR";
    case OperatorType::OpenParenthesis:
        return "(";
    case OperatorType::CloseParenthesis:
        return ")";
    default:
        return std::string();
    }
}

int Operator::GetPrecedence(OperatorType code)
{
    // A higher rank binds tighter, and only the order of the numbers counts: "1 + 2 == 3 AND true"
    // groups as ((1 + 2) == 3) AND true. Parentheses get 0, but Evaluate deals with them before it
    // compares ranks.
    switch (code) {
    case OperatorType::Multiply:
    case OperatorType::Divide:
        return 7;
    case OperatorType::Add:
    case OperatorType::Subtract:
        return 5;
    // The comparisons share one rank, so "1 < 2 AND 3 < 4" is two comparisons joined.
    case OperatorType::Equal:
    case OperatorType::NotEqual:
    case OperatorType::Less:
    case OperatorType::Greater:
        return 4;
    case OperatorType::And:
        return 2;
    case OperatorType::Or:
        return 1;
    default:
        return 0;
    }
}

std::shared_ptr<ExpressionPart> Operator::Clone() const
{
    // Copied by code, because an operator keeps no text of its own.
    return std::make_shared<Operator>(m_code);
}

std::string Operator::ToString(bool) const
{
    return Text(m_code);
}

std::shared_ptr<Operand> Operator::Evaluate(const std::shared_ptr<Operand>& left,
                                            const std::shared_ptr<Operand>& right) const
{
    const Operand& l = left ? *left : *Invalid();
    const Operand& r = right ? *right : *Invalid();
    // Compute sets this for an operator without an operation: it has no symbol to show, and a
    // warning has been logged already.
    bool silent = false;
    auto result = Compute(l, r, silent);
    if (!silent)
        qCDebug(lcWorkflowExpression).noquote()
            << QStringLiteral("The expression '%1 %2 %3' evaluates to '%4'")
                   .arg(RedactedValues::Shown(l.ToString(false)), QString::fromStdString(Text(m_code)),
                        RedactedValues::Shown(r.ToString(false)), RedactedValues::Shown(result->ToString(true)));
    return result;
}

std::shared_ptr<Operand> Operator::Compute(const Operand& left, const Operand& right, bool& silent) const
{
    switch (m_code) {
    // AND and OR are handled ahead of the validity test below, because an invalid side simply
    // counts as false: joined by OR with true, it still gives true.
    case OperatorType::And:
        return Boolean(left.ToBoolean() && right.ToBoolean());
    case OperatorType::Or:
        return Boolean(left.ToBoolean() || right.ToBoolean());
    case OperatorType::Multiply:
    case OperatorType::Divide:
    case OperatorType::Add:
    case OperatorType::Subtract: {
        // Nothing is converted for arithmetic: '5' + 1 is Invalid, although '5' < 6 compares as
        // numbers.
        if (left.GetType() != OperandType::Integer || right.GetType() != OperandType::Integer) {
            qCWarning(lcWorkflowExpression)
                << "The left and/or right operands weren't integers, defaulting result to invalid";
            return Invalid();
        }
        const std::int64_t a = left.ToInteger();
        const std::int64_t b = right.ToInteger();
        // Sums, differences and products wrap around modulo 2^64; unsigned arithmetic
        // defines that where signed overflow would not be.
        const auto ua = static_cast<std::uint64_t>(a);
        const auto ub = static_cast<std::uint64_t>(b);
        switch (m_code) {
        case OperatorType::Multiply:
            return Integer(static_cast<std::int64_t>(ua * ub));
        case OperatorType::Add:
            return Integer(static_cast<std::int64_t>(ua + ub));
        case OperatorType::Subtract:
            return Integer(static_cast<std::int64_t>(ua - ub));
        default:
            if (b == 0) {
                qCWarning(lcWorkflowExpression) << "Attempting to divide by zero, defaulting result to invalid";
                return Invalid();
            }
            // The quotient would be 2^63, one more than a signed 64-bit integer can hold, and the
            // division itself would be undefined.
            if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
                qCWarning(lcWorkflowExpression) << "Integer overflow, defaulting result to invalid";
                return Invalid();
            }
            // Cuts toward zero: -7 / 2 gives -3.
            return Integer(a / b);
        }
    }
    default:
        break;
    }
    if (!left.IsValid() || !right.IsValid()) {
        qCWarning(lcWorkflowExpression) << "The left and/or right operands were invalid, defaulting result to invalid";
        return Invalid();
    }
    switch (m_code) {
    case OperatorType::Equal:
    case OperatorType::NotEqual: {
        // Only two Integers or two Booleans compare by value. Other pairs compare as text without
        // regard to case, so 5 == '5' is true and 5 == '05' is false.
        bool equal = false;
        if (left.GetType() == OperandType::Integer && right.GetType() == OperandType::Integer)
            equal = left.ToInteger() == right.ToInteger();
        else if (left.GetType() == OperandType::Boolean && right.GetType() == OperandType::Boolean)
            equal = left.ToBoolean() == right.ToBoolean();
        else
            equal = StringUtils::ToUpper(left.GetText()) == StringUtils::ToUpper(right.GetText());
        return Boolean(m_code == OperatorType::Equal ? equal : !equal);
    }
    case OperatorType::Less:
    case OperatorType::Greater: {
        const bool less = m_code == OperatorType::Less;
        // Both sides must convert for a numeric comparison: '10' < '9' is then false. Otherwise
        // the bytes are compared, with case, so 'B' < 'a' is true.
        if (left.CanConvertTo(OperandType::Integer) && right.CanConvertTo(OperandType::Integer))
            return Boolean(less ? left.ToInteger() < right.ToInteger() : left.ToInteger() > right.ToInteger());
        const int order = left.GetText().compare(right.GetText());
        return Boolean(less ? order < 0 : order > 0);
    }
    default:
        silent = true;
        qCWarning(lcWorkflowExpression) << "Invalid operator, defaulting result to invalid";
        return Invalid();
    }
}

// --- Function --------------------------------------------------------------------------

Function::Function(std::string name, std::shared_ptr<Operand> first, std::shared_ptr<Operand> second,
                   std::shared_ptr<Operand> third)
    : Operand(PartKind::Function, std::move(name), OperandType::Invalid)
    , m_first(std::move(first))
    , m_second(std::move(second))
    , m_third(std::move(third))
{
    // The base class was given Invalid, since the type follows from the name, which has been moved
    // into m_text by now.
    m_type = DeclaredType(m_text);
}

std::shared_ptr<ExpressionPart> Function::Clone() const
{
    auto clone = [](const std::shared_ptr<Operand>& argument) {
        return argument ? std::static_pointer_cast<Operand>(argument->Clone()) : nullptr;
    };
    return std::make_shared<Function>(m_text, clone(m_first), clone(m_second), clone(m_third));
}

std::string Function::ToString(bool) const
{
    std::string arguments;
    for (const auto& argument : { m_first, m_second, m_third }) {
        if (!argument)
            continue;
        if (!arguments.empty())
            arguments += ", ";
        arguments += argument->ToString(true);
    }
    return m_text + '(' + arguments + ')';
}

void Function::DetectType()
{
    m_type = DeclaredType(m_text);
}

bool Function::IsValid() const
{
    // Looks at the arguments afresh and not at m_type. Evaluate goes by m_type, so a misfit found
    // here takes effect there only through Validate.
    return ArgumentsFit();
}

bool Function::ArgumentsFit() const
{
    // Judges by the declared types and computes nothing. That lets the same test serve while
    // parsing, when references still fit anywhere, and again once they are resolved.
    const std::string& name = m_text;
    const auto& a = m_first;
    const auto& b = m_second;
    const auto& c = m_third;
    if (c && name != "mid" && name != "where")
        return false;
    if (name == "lessThan" || name == "moreThan" || name == "concat")
        return a && b;
    if (name == "min" || name == "max")
        return IsRefOr(a, OperandType::Integer) && IsRefOr(b, OperandType::Integer);
    if (name == "length")
        return IsString(a) && !b;
    if (name == "isValid")
        return a && !b;
    if (name == "startsWith" || name == "endsWith" || name == "contains")
        return IsString(a) && IsString(b);
    if (name == "mid")
        return IsString(a) && IsRefOr(b, OperandType::Integer) && (!c || IsRefOr(c, OperandType::Integer));
    if (name == "left" || name == "right")
        return IsString(a) && IsRefOr(b, OperandType::Integer);
    if (name == "jsonValue" || name == "fromPath")
        return IsRefOr(a, OperandType::Json) && IsString(b);
    if (name == "count")
        return IsRefOr(a, OperandType::Json) && !b;
    if (name == "at")
        return IsRefOr(a, OperandType::Json) && IsRefOr(b, OperandType::Integer);
    if (name == "where")
        return IsRefOr(a, OperandType::Json) && IsString(b) && c && c->GetType() != OperandType::Invalid;
    // A name without a rule above is refused, so a new function needs one here.
    return false;
}

void Function::Validate()
{
    if (!IsValid()) {
        qCDebug(lcWorkflowExpression) << "Function contains an invalid set of parameters";
        m_type = OperandType::Invalid;
    }
}

std::shared_ptr<Operand> Function::Evaluate()
{
    if (m_type == OperandType::Invalid) {
        qCDebug(lcWorkflowExpression).noquote()
            << QStringLiteral("The function '%1' is invalid").arg(RedactedValues::Shown(ToString(true)));
        return Invalid();
    }
    // Inner calls and expressions are replaced by their results first, so Compute and the log
    // lines see plain values. The original arguments are lost by this.
    for (auto* argument : { &m_first, &m_second, &m_third }) {
        if (*argument
            && ((*argument)->GetKind() == PartKind::Expression || (*argument)->GetKind() == PartKind::Function)) {
            *argument = (*argument)->Evaluate();
        }
    }
    std::shared_ptr<Operand> result = Compute();
    if (!result) {
        qCDebug(lcWorkflowExpression).noquote()
            << QStringLiteral("The function '%1' is invalid").arg(RedactedValues::Shown(ToString(true)));
        return Invalid();
    }
    // These two run through Operator, which has logged the comparison already.
    if (m_text != "lessThan" && m_text != "moreThan")
        qCDebug(lcWorkflowExpression).noquote()
            << QStringLiteral("The function '%1' evaluates to '%2'")
                   .arg(RedactedValues::Shown(ToString(true)), RedactedValues::Shown(result->ToString(true)));
    return result;
}

std::shared_ptr<Operand> Function::Compute()
{
    const std::string& name = m_text;
    const auto& a = m_first;
    const auto& b = m_second;
    const auto& c = m_third;
    // The argument check ran when the call was parsed and again after its references
    // got their values; an argument missing here is no call this table knows.
    if (!a)
        return nullptr;
    if (name == "isValid")
        return Boolean(a->GetType() != OperandType::Invalid);
    // Lengths are in bytes, so a character stored in two bytes counts as 2; mid, left and right
    // count the same way.
    if (name == "length")
        return Integer(static_cast<std::int64_t>(a->GetText().size()));
    if (name == "count") {
        rapidjson::Document document;
        if (ParseJsonText(a->GetText(), document) && document.IsArray())
            return Integer(static_cast<std::int64_t>(document.Size()));
        return Invalid();
    }
    if (!b)
        return nullptr;
    const std::string text = a->GetText();
    if (name == "lessThan")
        return Operator(OperatorType::Less).Evaluate(a, b);
    if (name == "moreThan")
        return Operator(OperatorType::Greater).Evaluate(a, b);
    if (name == "min")
        return Integer(std::min(a->ToInteger(), b->ToInteger()));
    if (name == "max")
        return Integer(std::max(a->ToInteger(), b->ToInteger()));
    if (name == "startsWith")
        return Boolean(StringUtils::StartsWithIgnoreCase(text, b->GetText()));
    if (name == "endsWith")
        return Boolean(StringUtils::EndsWithIgnoreCase(text, b->GetText()));
    // An empty search text is found in every text except an empty one.
    if (name == "contains")
        return Boolean(b->GetText().empty() ? !text.empty() : StringUtils::ContainsIgnoreCase(text, b->GetText()));
    if (name == "concat")
        return MakeOperand(text + b->GetText(), OperandType::String);
    if (name == "mid") {
        std::int64_t start = b->ToInteger();
        // Positions start at 0: mid('abcdef', 2, 3) gives "cde". Starts beyond the text must be
        // caught before substr, which throws when the start is past the end.
        if (start >= static_cast<std::int64_t>(text.size()))
            return MakeOperand(std::string(), OperandType::String);
        start = NotNegative(b, "second", "mid");
        // Without a third argument, npos makes substr take the rest of the text.
        std::size_t length = std::string::npos;
        if (c)
            length = static_cast<std::size_t>(NotNegative(c, "third", "mid"));
        return MakeOperand(text.substr(static_cast<std::size_t>(start), length), OperandType::String);
    }
    if (name == "left") {
        // substr stops at the end of the text, so left('ab', 5) gives "ab".
        const auto count = static_cast<std::size_t>(NotNegative(b, "second", "left"));
        return MakeOperand(text.substr(0, count), OperandType::String);
    }
    if (name == "right") {
        const auto count = static_cast<std::uint64_t>(NotNegative(b, "second", "right"));
        // The comparison keeps the unsigned subtraction from wrapping: right('abc', 2) gives "bc",
        // right('abc', 5) the whole "abc".
        return MakeOperand(text.size() > count ? text.substr(text.size() - count) : text, OperandType::String);
    }
    if (name == "jsonValue")
        return EvaluateJsonValue(text, b->GetText());
    if (name == "fromPath")
        return EvaluateFromPath(text, b->GetText());
    if (name == "at") {
        rapidjson::Document document;
        const std::int64_t index = b->ToInteger();
        // The bounds are tested in 64 bits, before the index is narrowed. at(json('[10,20]'), 1)
        // gives 20; index 2 gives Invalid.
        if (ParseJsonText(text, document) && document.IsArray() && index >= 0
            && index < static_cast<std::int64_t>(document.Size()))
            return OperandFromJsonValue(document[static_cast<rapidjson::SizeType>(index)]);
        return Invalid();
    }
    if (name == "where" && c)
        return EvaluateWhere(text, b->GetText(), *c);
    return nullptr;
}

std::shared_ptr<Operand> Function::EvaluateJsonValue(const std::string& json, const std::string& key)
{
    rapidjson::Document document;
    if (!ParseJsonText(json, document))
        return Invalid();
    const rapidjson::Value* member = Common::Utils::JsonReader::Find(document, key);
    // The operand holds its own text, so the document may go when this method returns.
    return member ? OperandFromJsonValue(*member) : Invalid();
}

std::shared_ptr<Operand> Function::EvaluateFromPath(const std::string& json, const std::string& path)
{
    // The path is walked one step at a time: in {"a":[{"b":5}]}, "a.0.b" leads to the array, its
    // first element and then 5. A step that finds nothing ends the walk with Invalid.
    const std::vector<std::string> steps = StringUtils::SplitOnChar(path, '.');
    if (steps.empty())
        return Invalid();
    rapidjson::Document document;
    if (!ParseJsonText(json, document))
        return Invalid();
    const rapidjson::Value* current = &document;
    for (const std::string& step : steps) {
        // A step made of digits is an array index and is not looked up as a member name.
        if (StringUtils::ContainsNonNumeric(step)) {
            current = Common::Utils::JsonReader::Find(*current, step);
        } else {
            const std::int32_t index = StringUtils::ToInt(step, 0);
            current = current->IsArray() && index >= 0 && static_cast<rapidjson::SizeType>(index) < current->Size()
                ? &(*current)[static_cast<rapidjson::SizeType>(index)]
                : nullptr;
        }
        if (!current)
            return Invalid();
    }
    return OperandFromJsonValue(*current);
}

std::shared_ptr<Operand> Function::EvaluateWhere(const std::string& json, const std::string& key, const Operand& value)
{
    rapidjson::Document document;
    if (!ParseJsonText(json, document) || !document.IsArray())
        return Invalid();
    // The first match wins and is returned whole, as JSON. Elements without the member are passed
    // over, and no match at all gives Invalid.
    for (const rapidjson::Value& element : document.GetArray()) {
        const rapidjson::Value* member = Common::Utils::JsonReader::Find(element, key);
        if (!member)
            continue;
        bool match = false;
        // Type and value must both agree: looking for 5 passes over a member "5". A value of type
        // Json matches nothing.
        switch (value.GetType()) {
        case OperandType::Boolean:
            match = member->IsBool() && member->GetBool() == value.ToBoolean();
            break;
        case OperandType::Integer:
            match = member->IsInt() && member->GetInt() == value.ToInteger();
            break;
        case OperandType::String:
            match = member->IsString() && std::string(member->GetString()) == value.GetText();
            break;
        default:
            break;
        }
        if (match)
            return MakeOperand(WriteCompact(element), OperandType::Json);
    }
    return Invalid();
}

// --- Resolution ------------------------------------------------------------------------

namespace {

// One flag per thread: redaction on one thread leaves the logs of others as they are, and a thread
// started inside such a scope begins without it.
thread_local bool redacting = false;

} // namespace

RedactedValues::RedactedValues()
    : m_previous(redacting)
{
    redacting = true;
}

RedactedValues::~RedactedValues()
{
    // Putting back the former value, rather than false, keeps an outer scope redacting after an
    // inner one ends.
    redacting = m_previous;
}

bool RedactedValues::Active()
{
    return redacting;
}

QString RedactedValues::Shown(const std::string& text)
{
    return redacting ? QStringLiteral("<REDACTED>") : QString::fromStdString(text);
}

void ResolveReferences(const std::shared_ptr<Operand>& root, const ReferenceResolver& resolve)
{
    if (!root)
        return;
    // A function is checked again once its arguments are resolved, so it is visited
    // twice: on the way down and after its arguments.
    std::vector<std::pair<std::shared_ptr<Operand>, bool>> pending { { root, false } };
    while (!pending.empty()) {
        // Taken as a copy, because pop_back destroys the element itself.
        auto [node, argumentsDone] = pending.back();
        pending.pop_back();
        switch (node->GetKind()) {
        case PartKind::Expression:
            for (const auto& part : std::static_pointer_cast<Expression>(node)->GetParts())
                if (part->GetKind() != PartKind::Operator)
                    pending.emplace_back(std::static_pointer_cast<Operand>(part), false);
            break;
        case PartKind::Function:
            if (argumentsDone) {
                node->Validate();
            } else {
                // The stack is last in, first out, so a function pushed before its arguments comes
                // back after them. In min(length(<x>), 3) the reference is resolved first, then
                // length is checked, then min.
                pending.emplace_back(node, true);
                for (const auto& argument : std::static_pointer_cast<Function>(node)->GetArguments())
                    if (argument)
                        pending.emplace_back(argument, false);
            }
            break;
        default:
            if (node->IsReference()) {
                // The order is fixed: DetectType reads the new text, and Validate needs the new
                // type and the reference flag, which is therefore cleared last. The value put in
                // is not searched for further references.
                node->SetText(resolve(node->Text()));
                node->DetectType();
                node->Validate();
                node->SetReference(false);
            }
            break;
        }
    }
}

} // namespace Workflows::Utils
