/*
 * Turns an expression text into a flat list of operands, operators and function calls in text
 * order, leaving precedence and parentheses to the evaluation. ParseExpression checks the size and
 * starts a Parser over the whole text. Parse reads token by token and hands a call to
 * ParseFunction, whose arguments go back through Parse one level deeper, while a JSON literal is
 * taken raw. Positions are indexes into the one text, which must outlive the Parser, and ranges
 * exclude their end. The first failure stops the scan and empties the result.
 */
#include "Workflow/Utils/ExpressionParser.h"

#include "common/Utils/String.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cctype>
#include <charconv>

Q_LOGGING_CATEGORY(lcWorkflowExpressionParser, "workflow.expression.parser")

namespace Workflows::Utils::ExpressionParser {

namespace {

namespace StringUtils = Common::Utils::String;
using Parts = std::vector<std::shared_ptr<ExpressionPart>>;

// The longest function name; a longer word before "(" is no call.
constexpr std::size_t longestName = 10;

bool IsLetter(char c)
{
    // The cast matters: std::isalpha is undefined for negative values, which a plain char can
    // hold.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Why a text does not parse; logged with the index where it was found.
struct Failure {
    bool failed = false;
    std::string cause;
    std::size_t index = 0;
};

class Parser {
public:
    explicit Parser(const std::string& text)
        : m_text(text)
    {
    }

    // One expression from begin to end, inside depth function calls.
    Parts Parse(std::size_t begin, std::size_t end, int depth, Failure& failure);

private:
    // The first c in [from, end), or end; never looks past the range being parsed.
    std::size_t Find(char c, std::size_t from, std::size_t end) const
    {
        for (std::size_t i = from; i < end; ++i)
            if (m_text[i] == c)
                return i;
        return end;
    }

    std::shared_ptr<Operand> ParseFunction(std::size_t& position, std::size_t end, const std::string& name, int depth,
                                           Failure& failure);
    std::shared_ptr<Operand> ParseJsonLiteral(std::size_t& position, std::size_t end, Failure& failure);
    std::shared_ptr<Operand> ParseArgument(std::size_t& position, std::size_t end, int depth, char& endCharacter,
                                           Failure& failure);

    const std::string& m_text;
};

void Fail(Failure& failure, std::string cause, std::size_t index)
{
    // The first failure wins, so the log names the place where reading went wrong.
    if (failure.failed)
        return;
    failure.failed = true;
    failure.cause = std::move(cause);
    failure.index = index;
}

Parts Parser::Parse(std::size_t begin, std::size_t end, int depth, Failure& failure)
{
    Parts parts;
    std::size_t p = begin;
    while (p < end && !failure.failed) {
        while (p < end && m_text[p] == ' ')
            ++p;
        if (p >= end) {
            qCDebug(lcWorkflowExpressionParser) << "End of expression was found after consuming the extra spaces";
            break;
        }
        const char c = m_text[p];
        // The zero at the end of the range stops the two-character tests below from looking
        // further; inside an argument the text goes on after end.
        const char next = p + 1 < end ? m_text[p + 1] : '\0';

        // A reference: "<" and a letter, through the next ">".
        if (c == '<' && p + 1 < end && IsLetter(next)) {
            const std::size_t close = Find('>', p + 1, end);
            // Without a ">" the rest of the range is taken, and the operand stays plain text
            // instead of becoming a reference.
            const std::size_t stop = close == end ? end : close + 1;
            parts.push_back(MakeOperand(m_text.substr(p, stop - p), OperandType::String));
            p = stop;
            continue;
        }
        // Quoted text, with no escapes.
        if (c == '\'' || c == '"') {
            const std::size_t close = Find(c, p + 1, end);
            if (close == end) {
                Fail(failure, std::string("unterminated quote ").append(1, c), p);
                break;
            }
            parts.push_back(MakeOperand(m_text.substr(p + 1, close - p - 1), OperandType::String));
            p = close + 1;
            continue;
        }
        // A function call: a listed name, blanks allowed before "(". A word longer than
        // any name is none, so the scan stops there.
        if (IsLetter(c)) {
            // Blanks are skipped but count toward the length: in "true AND min(1, 2)" the scan
            // reaches 11 characters at the "i" of "min" and gives up, so "true" is read as a
            // Boolean further down.
            std::size_t q = p;
            std::size_t lastWordCharacter = p;
            bool tooLong = false;
            for (; q < end && m_text[q] != '('; ++q) {
                if (StringUtils::WhiteSpace.find(m_text[q]) != std::string_view::npos)
                    continue;
                lastWordCharacter = q;
                if (lastWordCharacter - p + 1 > longestName) {
                    tooLong = true;
                    break;
                }
            }
            const std::string name
                = tooLong ? std::string() : FindName(FunctionNames(), m_text.substr(p, lastWordCharacter - p + 1));
            if (!name.empty()) {
                if (q >= end) {
                    Fail(failure, "function name without '('", p);
                    break;
                }
                // This bounds the recursion through ParseFunction and ParseArgument: the 32nd
                // nested call opens at depth 31 and passes, the 33rd is refused.
                if (depth >= MaxCallDepth) {
                    Fail(failure, "function calls nested deeper than " + std::to_string(MaxCallDepth), p);
                    break;
                }
                std::size_t position = q + 1;
                auto node = ParseFunction(position, end, name, depth + 1, failure);
                if (failure.failed)
                    break;
                // Arguments are checked by the type they declare, so "min(1 + 1, 2)" is refused:
                // its first argument is an expression, and those declare Boolean.
                if (!node || !node->IsValid()) {
                    Fail(failure, "invalid call of '" + name + "'", p);
                    break;
                }
                parts.push_back(node);
                // When the range runs out before a ")", position ends one past end, hence the
                // clamp.
                p = std::min(position, end);
                continue;
            }
        }
        // A Boolean word; it need not end there.
        if (end - p >= 5 && StringUtils::EqualsIgnoreCase(m_text.substr(p, 5), "false")) {
            parts.push_back(MakeOperand("false", OperandType::Boolean));
            p += 5;
            continue;
        }
        if (end - p >= 4 && StringUtils::EqualsIgnoreCase(m_text.substr(p, 4), "true")) {
            parts.push_back(MakeOperand("true", OperandType::Boolean));
            p += 4;
            continue;
        }
        // An integer: a "-" directly before digits belongs to it.
        if (IsDigit(c) || (c == '-' && IsDigit(next))) {
            std::size_t q = c == '-' ? p + 1 : p;
            while (q < end && IsDigit(m_text[q]))
                ++q;
            std::int32_t value = 0;
            // from_chars takes the sign and reports overflow: 2147483647 passes, 2147483648 is
            // refused. Values that come in through references are not bound by this.
            const auto [last, status] = std::from_chars(m_text.data() + p, m_text.data() + q, value);
            if (status != std::errc() || last != m_text.data() + q) {
                Fail(failure, "integer literal outside the 32-bit range", p);
                break;
            }
            parts.push_back(MakeOperand(m_text.substr(p, q - p), OperandType::Integer));
            p = q;
            continue;
        }
        // AND, OR.
        if (IsLetter(c)) {
            std::size_t q = p;
            while (q < end && IsLetter(m_text[q]))
                ++q;
            const std::string word = FindName(OperatorWords(), m_text.substr(p, q - p));
            if (!word.empty()) {
                parts.push_back(std::make_shared<Operator>(word));
                p = q;
                continue;
            }
        }
        // Symbols; "<=" is "<" then "=", and "=" or "!" alone have no operation.
        if (std::string_view("<>=!()+-*/").find(c) != std::string_view::npos) {
            const std::size_t length = (c == '!' || c == '=') && next == '=' ? 2 : 1;
            parts.push_back(std::make_shared<Operator>(m_text.substr(p, length)));
            p += length;
            continue;
        }
        qCDebug(lcWorkflowExpressionParser).noquote()
            << "Current token does not belong to any known operands/operators. Token"
            << (RedactedValues::Active() ? QStringLiteral("<REDACTED>") : QString::fromLatin1(&c, 1))
            << "found at index" << p;
        Fail(failure, "unknown token", p);
    }
    // No half-read list leaves this method, so a caller that drops the failure gets an empty
    // expression.
    if (failure.failed)
        parts.clear();
    return parts;
}

// Takes the text between the quotes and turns single quotes into double ones: json('{'a':1}')
// gives {"a":1}. The first ")" ends the literal. Text that is not JSON yields an Invalid operand,
// which Parse refuses as an invalid call.
std::shared_ptr<Operand> Parser::ParseJsonLiteral(std::size_t& position, std::size_t end, Failure& failure)
{
    std::size_t start = position;
    if (start < end && (m_text[start] == '\'' || m_text[start] == '"'))
        ++start;
    const std::size_t close = Find(')', start, end);
    // The character before ")" is the closing quote.
    if (close <= start) {
        Fail(failure, "JSON literal without text", position);
        return nullptr;
    }
    std::string literal = m_text.substr(start, close - 1 - start);
    for (char& c : literal)
        if (c == '\'')
            c = '"';
    position = close + 1;
    return MakeOperand(std::move(literal), OperandType::Json);
}

// Finds the "," or ")" that ends one argument, outside quotes and inner parentheses, and parses
// that slice by itself. In "min(max(1, 2), 3)" the first slice is "max(1, 2)", as its comma is met
// while open is 1. position is left after the terminator; endCharacter is zero if there was none.
std::shared_ptr<Operand> Parser::ParseArgument(std::size_t& position, std::size_t end, int depth, char& endCharacter,
                                               Failure& failure)
{
    int open = 0;
    char quote = 0;
    std::size_t i = position;
    for (; i < end; ++i) {
        const char c = m_text[i];
        if (quote) {
            if (c == quote && m_text[i - 1] != '\\')
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (open == 0)
                break;
            --open;
        } else if (c == ',' && open == 0) {
            break;
        }
    }
    endCharacter = i < end ? m_text[i] : '\0';
    // A malformed argument is the empty expression its failed parse gives.
    Failure ignored;
    Parts parts = Parse(position, i, depth, ignored);
    // Except for nesting past the limit, which refuses the whole text.
    if (ignored.failed && ignored.cause.rfind("function calls nested", 0) == 0)
        Fail(failure, ignored.cause, ignored.index);
    position = i + 1;
    // A lone part is handed over bare so that its own type counts in the argument check, and a
    // lone operator counts as a missing argument. No parts or several become an expression:
    // "isValid(#)" therefore parses and later yields false, while "length(#)" is refused for want
    // of a string.
    if (parts.size() == 1) {
        if (parts.front()->GetKind() == PartKind::Operator)
            return nullptr;
        return std::static_pointer_cast<Operand>(parts.front());
    }
    return std::make_shared<Expression>(std::move(parts));
}

std::shared_ptr<Operand> Parser::ParseFunction(std::size_t& position, std::size_t end, const std::string& name,
                                               int depth, Failure& failure)
{
    if (name == "json")
        return ParseJsonLiteral(position, end, failure);
    auto skipBlanks = [&] {
        while (position < end && m_text[position] == ' ')
            ++position;
    };
    char endCharacter = 0;
    auto first = ParseArgument(position, end, depth, endCharacter, failure);
    if (failure.failed)
        return nullptr;
    std::shared_ptr<Operand> second;
    std::shared_ptr<Operand> third;
    if (endCharacter == ',') {
        skipBlanks();
        second = ParseArgument(position, end, depth, endCharacter, failure);
        if (endCharacter == ',') {
            skipBlanks();
            third = ParseArgument(position, end, depth, endCharacter, failure);
            // The Invalid operand makes Parse refuse the whole call.
            if (endCharacter != ')') {
                qCDebug(lcWorkflowExpressionParser) << "Function has more than 3 parameters";
                return MakeOperand(std::string(), OperandType::Invalid);
            }
        }
    }
    return std::make_shared<Function>(name, first, second, third);
}

} // namespace

const std::vector<std::string>& FunctionNames()
{
    // DeclaredType, ArgumentsFit and Compute compare these spellings exactly, so a new name needs
    // its place there too, and one of more than ten characters needs a larger longestName.
    static const std::vector<std::string> names { "lessThan",   "moreThan", "min",      "max",       "length",
                                                  "startsWith", "endsWith", "contains", "mid",       "left",
                                                  "right",      "concat",   "isValid",  "jsonValue", "fromPath",
                                                  "where",      "json",     "count",    "at" };
    return names;
}

const std::vector<std::string>& OperatorWords()
{
    static const std::vector<std::string> words { "AND", "OR" };
    return words;
}

std::string FindName(const std::vector<std::string>& list, const std::string& word)
{
    // Handing back the list's spelling lets later code compare exactly: "MIN" becomes "min".
    for (const std::string& name : list)
        if (StringUtils::EqualsIgnoreCase(name, word))
            return name;
    return std::string();
}

std::shared_ptr<Expression> ParseExpression(const std::string& text, bool& error, QString& message)
{
    error = false;
    message.clear();
    Failure failure;
    Parts parts;
    // Checked first, so an oversized text is neither parsed nor, further down, written to the log.
    if (text.size() > MaxTextBytes)
        Fail(failure,
             "text of " + std::to_string(text.size()) + " bytes, over the limit of " + std::to_string(MaxTextBytes),
             MaxTextBytes);
    else
        parts = Parser(text).Parse(0, text.size(), 0, failure);
    if (failure.failed) {
        error = true;
        message = QCoreApplication::translate("ExpressionParser",
                                              "Malformed or unsupported item found in condition expression");
        // The cause holds at most a quote mark, a listed function name or sizes and limits, so it
        // is logged even while values are redacted; the text itself is not.
        qCWarning(lcWorkflowExpressionParser).noquote()
            << "Condition expression seems to be malformed:" << QString::fromStdString(failure.cause) << "at index"
            << failure.index;
        if (text.size() <= MaxTextBytes && !RedactedValues::Active())
            qCWarning(lcWorkflowExpressionParser)
                << "Condition expression seems to be malformed" << QString::fromStdString(text);
        parts.clear();
    }
    return std::make_shared<Expression>(std::move(parts));
}

} // namespace Workflows::Utils::ExpressionParser
