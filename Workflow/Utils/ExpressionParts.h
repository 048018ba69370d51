#pragma once

#include <rapidjson/document.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The nodes of a parsed workflow expression. Every value is a typed text; a tree is
// parsed once and each run evaluates a fresh clone, which the evaluation consumes.
// Nothing here throws: a failure gives an Invalid operand and a log line.
namespace Workflows::Utils {

enum class PartKind : std::uint8_t {
    Operator = 1,
    Operand = 2,
    Expression = 3,
    Function = 4,
};

enum class OperandType : std::uint8_t {
    Invalid = 0,
    Boolean = 1,
    Integer = 2,
    String = 3,
    Json = 4,
};

enum class OperatorType : std::uint16_t {
    Invalid = 0,
    Multiply = 1,
    Divide = 2,
    Add = 3,
    Subtract = 4,
    Equal = 5,
    NotEqual = 6,
    Less = 7,
    Greater = 8,
    And = 9,
    Or = 10,
    OpenParenthesis = 11,
    CloseParenthesis = 12,
};

// "Invalid", "Boolean", "Integer", "String" or "Json".
const char* TypeName(OperandType type);

class ExpressionPart {
public:
    virtual ~ExpressionPart() = default;
    virtual std::shared_ptr<ExpressionPart> Clone() const = 0;
    virtual std::string ToString(bool typed) const = 0;

    PartKind GetKind() const { return m_kind; }
    // The stored text: an operand's value text, a function's name.
    const std::string& Text() const { return m_text; }

protected:
    ExpressionPart(PartKind kind, std::string text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    PartKind m_kind;
    std::string m_text;
};

class Operand : public ExpressionPart {
public:
    // A Boolean text is lower-cased, a String text in angle brackets is a reference, a
    // Json text that does not parse makes the operand Invalid.
    Operand(std::string text, OperandType type);

    std::shared_ptr<ExpressionPart> Clone() const override;
    // "Invalid" for an invalid operand; typed: "Integer:5", "String:\"abc\"".
    std::string ToString(bool typed) const override;
    // A plain operand is a value: it yields no operand.
    virtual std::shared_ptr<Operand> Evaluate();
    // The type a resolved reference's text reads as.
    virtual void DetectType();
    virtual bool IsValid() const;
    virtual void Validate();

    bool ToBoolean() const;
    std::int64_t ToInteger() const;
    // Empty for an Invalid operand.
    std::string GetText() const;
    bool CanConvertTo(OperandType target) const;

    OperandType GetType() const { return m_type; }
    bool IsReference() const { return m_reference; }
    void SetReference(bool reference) { m_reference = reference; }
    void SetText(std::string text) { m_text = std::move(text); }

protected:
    Operand(PartKind kind, std::string text, OperandType type);

    OperandType m_type;
    bool m_reference = false;
};

std::shared_ptr<Operand> MakeOperand(std::string text, OperandType type);
// A JSON value as an operand: numbers truncated to 32 bits (Invalid outside that range),
// objects and arrays as compact Json text, null as Invalid.
std::shared_ptr<Operand> OperandFromJsonValue(const rapidjson::Value& value);

// The parts of one expression in the order of its text; grouped by operator rank only
// when it is evaluated.
class Expression : public Operand {
public:
    explicit Expression(std::vector<std::shared_ptr<ExpressionPart>> parts);

    std::shared_ptr<ExpressionPart> Clone() const override;
    std::string ToString(bool typed) const override;
    // Never null; empties the parts.
    std::shared_ptr<Operand> Evaluate() override;
    void DetectType() override;
    void Validate() override;

    std::vector<std::shared_ptr<ExpressionPart>> GetParts() const { return m_parts; }
    bool IsEmpty() const { return m_parts.empty(); }

private:
    std::vector<std::shared_ptr<ExpressionPart>> m_parts;
};

class Operator : public ExpressionPart {
public:
    explicit Operator(const std::string& text);
    explicit Operator(OperatorType code);

    static OperatorType FromText(const std::string& text);
    static std::string Text(OperatorType code);
    static int GetPrecedence(OperatorType code);

    std::shared_ptr<ExpressionPart> Clone() const override;
    std::string ToString(bool typed) const override;
    // Never null.
    std::shared_ptr<Operand> Evaluate(const std::shared_ptr<Operand>& left,
                                      const std::shared_ptr<Operand>& right) const;
    OperatorType GetCode() const { return m_code; }

private:
    std::shared_ptr<Operand> Compute(const Operand& left, const Operand& right, bool& logged) const;

    OperatorType m_code;
};

// A call of a built-in function with one to three arguments.
class Function : public Operand {
public:
    Function(std::string name, std::shared_ptr<Operand> first, std::shared_ptr<Operand> second = {},
             std::shared_ptr<Operand> third = {});

    std::shared_ptr<ExpressionPart> Clone() const override;
    std::string ToString(bool typed) const override;
    // Never null; replaces the arguments by their values.
    std::shared_ptr<Operand> Evaluate() override;
    void DetectType() override;
    // The argument check of the function's name.
    bool IsValid() const override;
    void Validate() override;

    // Always three entries, empty where an argument is absent.
    std::vector<std::shared_ptr<Operand>> GetArguments() const { return { m_first, m_second, m_third }; }

    static std::shared_ptr<Operand> EvaluateJsonValue(const std::string& json, const std::string& key);
    static std::shared_ptr<Operand> EvaluateFromPath(const std::string& json, const std::string& path);
    static std::shared_ptr<Operand> EvaluateWhere(const std::string& json, const std::string& key,
                                                  const Operand& value);

private:
    std::shared_ptr<Operand> Compute();
    bool ArgumentsFit() const;

    std::shared_ptr<Operand> m_first;
    std::shared_ptr<Operand> m_second;
    std::shared_ptr<Operand> m_third;
};

// While one lives, the expression log lines of its thread show "<REDACTED>" for every
// value and text, so a secret being parsed or evaluated never reaches a log.
class RedactedValues {
public:
    RedactedValues();
    ~RedactedValues();
    RedactedValues(const RedactedValues&) = delete;
    RedactedValues& operator=(const RedactedValues&) = delete;
    static bool Active();
    // text, or "<REDACTED>" while redacting.
    static QString Shown(const std::string& text);

private:
    bool m_previous;
};

// Gives every reference operand of a tree its value: the text the resolver returns for
// the reference's text, then the type that text reads as; every function is checked
// again afterwards. Walks without recursion.
using ReferenceResolver = std::function<std::string(const std::string& reference)>;
void ResolveReferences(const std::shared_ptr<Operand>& root, const ReferenceResolver& resolve);

} // namespace Workflows::Utils
