#include "winapi/wmi/WqlQuery.h"

#ifndef _WIN32

#include <QString>

#include <cctype>

namespace winapi::wmi {

// Outside the anonymous namespace: WqlQuery::Condition holds one.
struct WqlToken {
    enum Kind { Word, Text, Number, Symbol, End } kind = End;
    std::string text;
};

namespace {

bool Tokenise(const std::string& input, std::vector<WqlToken>* tokens)
{
    std::size_t i = 0;
    while (i < input.size()) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalpha(c) || c == '_') {
            std::size_t j = i;
            while (j < input.size() && (std::isalnum(static_cast<unsigned char>(input[j])) || input[j] == '_'))
                ++j;
            tokens->push_back({ WqlToken::Word, input.substr(i, j - i) });
            i = j;
        } else if (std::isdigit(c)
                   || (c == '-' && i + 1 < input.size() && std::isdigit(static_cast<unsigned char>(input[i + 1])))) {
            std::size_t j = i + 1;
            while (j < input.size() && std::isdigit(static_cast<unsigned char>(input[j])))
                ++j;
            tokens->push_back({ WqlToken::Number, input.substr(i, j - i) });
            i = j;
        } else if (c == '\'' || c == '"') {
            std::string text;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < input.size()) {
                if (input[j] == '\\' && j + 1 < input.size()) {
                    text.push_back(input[j + 1]);
                    j += 2;
                } else if (input[j] == static_cast<char>(c)) {
                    closed = true;
                    ++j;
                    break;
                } else {
                    text.push_back(input[j++]);
                }
            }
            if (!closed)
                return false;
            tokens->push_back({ WqlToken::Text, text });
            i = j;
        } else {
            static const char* const pairs[] = { "<>", "!=", "<=", ">=" };
            bool matched = false;
            for (const char* pair : pairs)
                if (input.compare(i, 2, pair) == 0) {
                    tokens->push_back({ WqlToken::Symbol, pair });
                    i += 2;
                    matched = true;
                    break;
                }
            if (matched)
                continue;
            if (std::string("=<>(),*").find(static_cast<char>(c)) == std::string::npos)
                return false;
            tokens->push_back({ WqlToken::Symbol, std::string(1, static_cast<char>(c)) });
            ++i;
        }
    }
    tokens->push_back({ WqlToken::End, {} });
    return true;
}

bool SameWord(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool IsKeyword(const std::string& word)
{
    for (const char* keyword : { "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "LIKE", "IS", "NULL" })
        if (SameWord(word, keyword))
            return true;
    return false;
}

} // namespace

struct WqlQuery::Condition {
    enum Kind { And, Or, Not, Compare, IsNull } kind = Compare;
    std::shared_ptr<const Condition> left;
    std::shared_ptr<const Condition> right;
    std::string property;
    std::string op;
    WqlToken literal;
    bool negated = false;
};

namespace {

using Condition = WqlQuery::Condition;
using ConditionPtr = std::shared_ptr<const Condition>;

class Parser {
public:
    explicit Parser(std::vector<WqlToken> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    const WqlToken& Peek() const { return m_tokens[m_at]; }
    WqlToken Take() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }
    bool TakeWord(const char* word)
    {
        if (Peek().kind == WqlToken::Word && SameWord(Peek().text, word)) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool TakeSymbol(const char* symbol)
    {
        if (Peek().kind == WqlToken::Symbol && Peek().text == symbol) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Identifier(std::string* name)
    {
        if (Peek().kind != WqlToken::Word || IsKeyword(Peek().text))
            return false;
        *name = Take().text;
        return true;
    }

    ConditionPtr Or(int depth)
    {
        ConditionPtr left = And(depth);
        while (left && TakeWord("OR")) {
            ConditionPtr right = And(depth);
            if (!right)
                return nullptr;
            auto node = std::make_shared<Condition>();
            node->kind = Condition::Or;
            node->left = left;
            node->right = right;
            left = node;
        }
        return left;
    }

    ConditionPtr And(int depth)
    {
        ConditionPtr left = Not(depth);
        while (left && TakeWord("AND")) {
            ConditionPtr right = Not(depth);
            if (!right)
                return nullptr;
            auto node = std::make_shared<Condition>();
            node->kind = Condition::And;
            node->left = left;
            node->right = right;
            left = node;
        }
        return left;
    }

    ConditionPtr Not(int depth)
    {
        // Nesting is bounded so a hostile query cannot exhaust the stack.
        if (depth > 64)
            return nullptr;
        if (TakeWord("NOT")) {
            ConditionPtr inner = Not(depth + 1);
            if (!inner)
                return nullptr;
            auto node = std::make_shared<Condition>();
            node->kind = Condition::Not;
            node->left = inner;
            return node;
        }
        if (TakeSymbol("(")) {
            ConditionPtr inner = Or(depth + 1);
            if (!inner || !TakeSymbol(")"))
                return nullptr;
            return inner;
        }
        return Comparison();
    }

    ConditionPtr Comparison()
    {
        auto node = std::make_shared<Condition>();
        if (!Identifier(&node->property))
            return nullptr;
        if (TakeWord("IS")) {
            node->kind = Condition::IsNull;
            node->negated = TakeWord("NOT");
            return TakeWord("NULL") ? node : nullptr;
        }
        if (TakeWord("LIKE")) {
            node->op = "LIKE";
        } else if (Peek().kind == WqlToken::Symbol && Peek().text != "(" && Peek().text != ")" && Peek().text != ","
                   && Peek().text != "*") {
            node->op = Take().text;
        } else {
            return nullptr;
        }
        const WqlToken literal = Take();
        const bool boolean
            = literal.kind == WqlToken::Word && (SameWord(literal.text, "TRUE") || SameWord(literal.text, "FALSE"));
        if (literal.kind != WqlToken::Text && literal.kind != WqlToken::Number && !boolean)
            return nullptr;
        if (node->op == "LIKE" && literal.kind != WqlToken::Text)
            return nullptr;
        node->literal = literal;
        return node;
    }

private:
    std::vector<WqlToken> m_tokens;
    std::size_t m_at = 0;
};

bool ToInteger(const std::string& text, std::int64_t* value)
{
    bool ok = false;
    const QString trimmed = QString::fromStdString(text).trimmed();
    *value = trimmed.toLongLong(&ok);
    if (!ok)
        *value = static_cast<std::int64_t>(trimmed.toULongLong(&ok));
    return ok;
}

bool CompareOrder(int order, const std::string& op)
{
    if (op == "=")
        return order == 0;
    if (op == "<>" || op == "!=")
        return order != 0;
    if (op == "<")
        return order < 0;
    if (op == ">")
        return order > 0;
    if (op == "<=")
        return order <= 0;
    if (op == ">=")
        return order >= 0;
    return false;
}

bool Evaluate(const Condition& node, const WmiRow& row)
{
    switch (node.kind) {
    case Condition::And:
        return Evaluate(*node.left, row) && Evaluate(*node.right, row);
    case Condition::Or:
        return Evaluate(*node.left, row) || Evaluate(*node.right, row);
    case Condition::Not:
        return !Evaluate(*node.left, row);
    case Condition::IsNull: {
        const WmiValue* value = FindProperty(row, node.property);
        const bool isNull = !value || value->IsNull();
        return node.negated ? !isNull : isNull;
    }
    case Condition::Compare:
        break;
    }
    const WmiValue* value = FindProperty(row, node.property);
    if (!value || value->IsNull())
        return false;
    const WqlToken& literal = node.literal;
    if (node.op == "LIKE")
        return value->Type() == VT_BSTR && WqlLike(value->TextValue(), literal.text);
    if (literal.kind == WqlToken::Word) {
        if (value->Type() != VT_BOOL)
            return false;
        const bool equal = (value->Integer() != 0) == SameWord(literal.text, "TRUE");
        if (node.op == "=")
            return equal;
        return (node.op == "<>" || node.op == "!=") && !equal;
    }
    if (value->Type() == VT_BSTR && literal.kind == WqlToken::Text) {
        const int order = QString::fromStdString(value->TextValue())
                              .compare(QString::fromStdString(literal.text), Qt::CaseInsensitive);
        return CompareOrder(order, node.op);
    }
    std::int64_t left = 0;
    std::int64_t right = 0;
    if (value->Type() == VT_BSTR) {
        if (!ToInteger(value->TextValue(), &left))
            return false;
    } else if (value->Type() & VT_ARRAY) {
        return false;
    } else {
        left = value->Integer();
    }
    if (!ToInteger(literal.text, &right))
        return false;
    return CompareOrder(left < right ? -1 : (left > right ? 1 : 0), node.op);
}

bool LikeFrom(const QString& text, int t, const QString& pattern, int p, int depth)
{
    if (depth > 256)
        return false;
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c == QLatin1Char('%')) {
            while (p < pattern.size() && pattern[p] == QLatin1Char('%'))
                ++p;
            if (p == pattern.size())
                return true;
            for (int start = t; start <= text.size(); ++start)
                if (LikeFrom(text, start, pattern, p, depth + 1))
                    return true;
            return false;
        }
        if (t >= text.size())
            return false;
        if (c == QLatin1Char('[')) {
            const int close = pattern.indexOf(QLatin1Char(']'), p + 1);
            if (close < 0)
                return false;
            QString set = pattern.mid(p + 1, close - p - 1);
            const bool negate = set.startsWith(QLatin1Char('^'));
            if (negate)
                set.remove(0, 1);
            bool found = false;
            for (int i = 0; i < set.size(); ++i) {
                if (i + 2 < set.size() && set[i + 1] == QLatin1Char('-')) {
                    found
                        = found || (text[t].toLower() >= set[i].toLower() && text[t].toLower() <= set[i + 2].toLower());
                    i += 2;
                } else {
                    found = found || text[t].toLower() == set[i].toLower();
                }
            }
            if (found == negate)
                return false;
            p = close + 1;
            ++t;
            continue;
        }
        if (c != QLatin1Char('_') && c.toLower() != text[t].toLower())
            return false;
        ++p;
        ++t;
    }
    return t == text.size();
}

} // namespace

bool WqlLike(const std::string& text, const std::string& pattern)
{
    return LikeFrom(QString::fromStdString(text), 0, QString::fromStdString(pattern), 0, 0);
}

std::optional<WqlQuery> WqlQuery::Parse(const std::string& text)
{
    std::vector<WqlToken> tokens;
    if (!Tokenise(text, &tokens))
        return std::nullopt;
    Parser parser(std::move(tokens));
    WqlQuery query;
    if (!parser.TakeWord("SELECT"))
        return std::nullopt;
    if (!parser.TakeSymbol("*")) {
        do {
            std::string name;
            if (!parser.Identifier(&name))
                return std::nullopt;
            query.m_properties.push_back(name);
        } while (parser.TakeSymbol(","));
    }
    if (!parser.TakeWord("FROM") || !parser.Identifier(&query.m_className))
        return std::nullopt;
    if (parser.TakeWord("WHERE")) {
        query.m_where = parser.Or(0);
        if (!query.m_where)
            return std::nullopt;
    }
    if (parser.Peek().kind != WqlToken::End)
        return std::nullopt;
    return query;
}

bool WqlQuery::Matches(const WmiRow& row) const
{
    return !m_where || Evaluate(*m_where, row);
}

WmiRow WqlQuery::Project(const WmiRow& row) const
{
    if (m_properties.empty())
        return row;
    WmiRow projected;
    for (const std::string& name : m_properties) {
        const WmiValue* value = FindProperty(row, name);
        projected.emplace_back(name, value ? *value : WmiValue::Null());
    }
    return projected;
}

} // namespace winapi::wmi

#endif
