/*
 * Pins the condition expression language from its text to a typed result. Most rows go through
 * Outcome, which parses a text, clones the parsed expression, resolves the clone's references from
 * a fixed map and evaluates it, so that one "Type:text" string tells the result. References have
 * to be resolved before evaluation, and on a clone, because evaluation empties the expression it
 * runs on while the parsed one is kept for later runs. The other tests check what that string
 * can't show: the logged cause of a parse error, the type a reference's value reads as, and the
 * printed forms.
 */
#include "Workflow/Utils/ExpressionParser.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

using namespace Workflows::Utils;

namespace {

// Keyed by the whole reference with its angle brackets, since that is the text the resolver is
// handed. The max and min entries are the 64-bit limits; they come in through references because
// an integer literal is held to 32 bits.
const std::map<std::string, std::string> values {
    { "<VARIABLE n>", "7" },
    { "<VARIABLE s>", "abc" },
    { "<VARIABLE a>", "10" },
    { "<VARIABLE b>", "9" },
    { "<VARIABLE max>", "9223372036854775807" },
    { "<VARIABLE min>", "-9223372036854775808" },
    { "<VARIABLE empty>", "" },
};

// An unknown reference gives the empty text, the same as <VARIABLE empty>, which the table expects
// to end as an Invalid operand.
std::string Resolve(const std::string& reference)
{
    const auto found = values.find(reference);
    return found == values.end() ? std::string() : found->second;
}

// Joins type and text so that one comparison checks both: "Integer:5" and "String:5" differ. An
// Invalid result is expected with no text, as "Invalid:".
std::string Typed(const Operand& result)
{
    return std::string(TypeName(result.GetType())) + ":" + result.GetText();
}

// "parse error", or the result of a run: a clone, its references resolved, evaluated.
std::string Outcome(const std::string& text)
{
    // Both start with values a successful parse has to overwrite. If the flag stayed true or the
    // text stayed "stale", one of the returns below would show up in the row as a mismatch.
    bool error = true;
    QString message = "stale";
    auto expression = ExpressionParser::ParseExpression(text, error, message);
    // A failed parse still hands back an expression, an empty one, so null is told apart from a
    // parse error.
    if (!expression)
        return "null expression";
    if (error) {
        // The message is the same for each malformed text here; the particular cause goes to the
        // log, which a later test reads.
        if (message != "Malformed or unsupported item found in condition expression" || !expression->IsEmpty())
            return "parse error without its message";
        return "parse error";
    }
    if (!message.isEmpty())
        return "message without an error";
    auto clone = std::static_pointer_cast<Expression>(expression->Clone());
    ResolveReferences(clone, Resolve);
    // The result is dereferenced unchecked: an evaluation that fails is expected to give an
    // Invalid operand, not null.
    return Typed(*clone->Evaluate());
}

// Builds the deeply nested and very long inputs of the tables, for example Repeat("(", 3) is
// "(((". Zero times gives an empty text.
std::string Repeat(const std::string& part, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

} // namespace

// The token rows fix that a minus directly before digits is the sign of a literal, even after
// another number, and that of operands with no operator between them the last one is the result.
// So "5 -3" holds the operands 5 and -3 and gives -3, while "5 - 3" has an operator and gives 2.
TEST(ExpressionParser, Table)
{
    // Literals beyond 32 bits fail the parse, but arithmetic runs in 64 bits and wraps: max + 1
    // gives the minimum, max * 2 gives -2. Division cuts toward zero, so -7 / 2 is -3; a zero
    // divisor and min / -1, whose quotient doesn't fit, give Invalid. An argument of the wrong
    // type is a parse error when it is a literal, as in length(5). A reference's type is known
    // only once it is resolved, so length(<VARIABLE n>) parses and evaluates to Invalid.
    const std::vector<std::pair<std::string, std::string>> rows {
        // Tokens and their order.
        { "5 - 3", "Integer:2" },
        { "5 -3", "Integer:-3" },
        { "5-3", "Integer:-3" },
        { "<VARIABLE n> > 5", "Boolean:true" },
        { "5 <VARIABLE n>", "Integer:7" },
        { "5 < <VARIABLE n>", "Boolean:true" },
        { "1 <= 2", "Invalid:" },
        { "'5'", "String:5" },
        { "\"5\"", "String:5" },
        { "5", "Integer:5" },
        { "-007", "Integer:-007" },
        { "TRUE", "Boolean:true" },
        { "fAlSe", "Boolean:false" },
        { "'<VARIABLE n>'", "Integer:7" },
        { "<VARIABLE empty>", "Invalid:" },
        { "<VARIABLE n", "String:<VARIABLE n" },
        { "2147483647", "Integer:2147483647" },
        { "-2147483648", "Integer:-2147483648" },
        { "2147483648", "parse error" },
        { "99999999999999999999", "parse error" },
        { "-99999999999999999999", "parse error" },
        { "1\t+ 2", "parse error" },
        { "1 +\n2", "parse error" },
        { std::string("1 \0 2", 5), "parse error" },
        { std::string("'a\0b'", 5), "String:" + std::string("a\0b", 3) },
        { "Length(<VARIABLE s>)", "Integer:3" },
        { "LENGTH   ('abcd')", "Integer:4" },
        { "length", "parse error" },
        { "left('abc', 2", "String:ab" },
        { "mid('abc', 1, 2", "parse error" },
        { "mid('abcdef', 1, 2, 3)", "parse error" },
        { "json('{'a':1}')", "Json:{\"a\":1}" },
        { "json( '{}')", "parse error" },
        { "json('')", "parse error" },
        { "json()", "parse error" },
        { "json('[1e400]')", "parse error" },
        { "contains('a,b', ',')", "Boolean:true" },
        { "'abc", "parse error" },
        { "\"abc", "parse error" },
        { "'abc\" ", "parse error" },
        { "", "Invalid:" },
        { "    ", "Invalid:" },
        { "trueish", "parse error" },
        { "x", "parse error" },
        { "#", "parse error" },
        // Operators, ranks and values.
        { "1 + 2 * 3", "Integer:7" },
        { "(1 + 2) * 3", "Integer:9" },
        { "10 - 2 - 3", "Integer:5" },
        { "7 / 2", "Integer:3" },
        { "-7 / 2", "Integer:-3" },
        { "1 / 0", "Invalid:" },
        { "'1' + 1", "Invalid:" },
        { "true AND 0", "Boolean:false" },
        { "-1 OR false", "Boolean:false" },
        { "'' OR 'x'", "Boolean:true" },
        { "'abc' == 'ABC'", "Boolean:true" },
        { "5 == '5'", "Boolean:true" },
        { "5 == '05'", "Boolean:false" },
        { "5 == 005", "Boolean:true" },
        { "true != false", "Boolean:true" },
        { "'10' < '9'", "Boolean:false" },
        { "'b' > 'a'", "Boolean:true" },
        { "'B' > 'a'", "Boolean:false" },
        { "1 2", "Integer:2" },
        { "1 +", "Invalid:" },
        { "(1 + 2", "Invalid:" },
        { "1 + 2)", "Integer:3" },
        { "1 = 1", "Invalid:" },
        { "!1", "Invalid:" },
        { "1 < 2 AND 3 < 4", "Boolean:true" },
        { "1 < 2 AND 4 < 3", "Boolean:false" },
        { "2 > 1 == true", "Boolean:true" },
        { "1 + 1 == 2 AND 2 * 2 > 3", "Boolean:true" },
        { "true OR false AND false", "Boolean:true" },
        { "<VARIABLE max> + 1", "Integer:-9223372036854775808" },
        { "<VARIABLE min> - 1", "Integer:9223372036854775807" },
        { "<VARIABLE max> * 2", "Integer:-2" },
        { "<VARIABLE min> / -1", "Invalid:" },
        { "<VARIABLE min> / 1", "Integer:-9223372036854775808" },
        // Functions.
        { "min(3, -2)", "Integer:-2" },
        { "max(<VARIABLE a>, <VARIABLE b>)", "Integer:10" },
        { "min('3', 2)", "parse error" },
        { "length('')", "Integer:0" },
        { "length(5)", "parse error" },
        { "length('\xc3\xa9')", "Integer:2" },
        { "length(<VARIABLE n>)", "Invalid:" },
        { "isValid(length(<VARIABLE n>))", "Boolean:false" },
        { "startsWith('Hello', 'he')", "Boolean:true" },
        { "startsWith('Hello', '')", "Boolean:true" },
        { "endsWith('Hello', 'LO')", "Boolean:true" },
        { "endsWith('lo', 'Hello')", "Boolean:false" },
        { "contains('', '')", "Boolean:false" },
        { "contains('a', '')", "Boolean:true" },
        { "contains('Hello', 'ELL')", "Boolean:true" },
        { "mid('abcdef', 2, 3)", "String:cde" },
        { "mid('abcdef', 4)", "String:ef" },
        { "mid('abcdef', 6, 1)", "String:" },
        { "mid('abcdef', 9)", "String:" },
        { "mid('abcdef', -1, 2)", "String:ab" },
        { "mid('abcdef', 1, -2)", "String:" },
        { "left('abc', 5)", "String:abc" },
        { "left('abc', -1)", "String:" },
        { "right('abcdef', 2)", "String:ef" },
        { "right('abc', 0)", "String:" },
        { "right('abc', 7)", "String:abc" },
        { "concat(1, true)", "String:1true" },
        { "concat(<VARIABLE s>, 'd')", "String:abcd" },
        { "isValid(1 / 0)", "Boolean:false" },
        { "isValid(1, 2)", "parse error" },
        { "lessThan(1, 2)", "Boolean:true" },
        { "moreThan('a', 'b')", "Boolean:false" },
        { "length('a', 'b', 'c')", "parse error" },
        { "jsonValue(json('{'a':{'b':[1,2]}}'), 'a')", "Json:{\"b\":[1,2]}" },
        { "jsonValue(json('{'a':{'b':[1,2]}}'), 'A')", "Invalid:" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), 'a.0.b')", "String:x" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), 'a..0.b')", "String:x" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), '.a.0.b')", "String:x" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), 'a.1.b')", "Invalid:" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), 'a.0.b.c')", "Invalid:" },
        { "fromPath(json('{'a':[{'b':'x'}]}'), '')", "Invalid:" },
        { "where(json('[{'id':1},{'id':2,'n':'y'}]'), 'id', 2)", "Json:{\"id\":2,\"n\":\"y\"}" },
        { "where(json('[{'id':1},{'id':2,'n':'y'}]'), 'id', '2')", "Invalid:" },
        { "count(json('[]'))", "Integer:0" },
        { "count(json('{}'))", "Invalid:" },
        { "at(json('[5,6]'), 1)", "Integer:6" },
        { "at(json('[5,6]'), 2)", "Invalid:" },
        { "at(json('[5,6]'), -1)", "Invalid:" },
        { "at(json('[1.5]'), 0)", "Integer:1" },
        { "at(json('[-2.5]'), 0)", "Integer:-2" },
        { "at(json('[null]'), 0)", "Invalid:" },
        { "at(json('[true]'), 0)", "Boolean:true" },
        { "at(json('[2147483648]'), 0)", "Invalid:" },
        { "at(json('[-2147483649]'), 0)", "Invalid:" },
        { "at(json('[1e300]'), 0)", "Invalid:" },
        { "nosuch(1)", "parse error" },
        // Hostile sizes and depths.
        { Repeat("isValid(", 32) + "1" + Repeat(")", 32), "Boolean:true" },
        { Repeat("length(", 33) + "'a'" + Repeat(")", 33), "parse error" },
        { Repeat("isValid(", 33) + "1" + Repeat(")", 33), "parse error" },
        { Repeat("(", 10000) + "1" + Repeat(")", 10000), "Integer:1" },
        { Repeat("(", 10000) + "1", "Invalid:" },
        { Repeat("1 + ", 262144) + "1", "parse error" },
        { "json('" + Repeat("[", 10000) + Repeat("]", 10000) + "')", "parse error" },
        { "count(json('" + Repeat("[", 64) + Repeat("]", 64) + "'))", "Integer:1" },
    };
    // The last rows stand on both sides of the limits: 32 nested calls work and 33 don't, while
    // 10000 plain parentheses pass because they don't count as calls. The failure output is cut to
    // 80 characters, as the longest text has over a million.
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(Outcome(text), expected) << text.substr(0, 80);
}

// The caller's message doesn't say what was wrong, so the log has to, with an index counted from
// zero. In "1 + 'abc" the quote that is never closed stands at index 4.
TEST(ExpressionParser, TheLogNamesTheCauseAndTheIndex)
{
    // "length(" has 7 characters, so 32 of them fill the indexes 0 to 223 and the 33rd call, the
    // first one too deep, begins at 224. The 70000 spaces fail by size alone, since a short blank
    // text parses without an error.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "1 + 'abc", "unterminated quote ' at index 4" },
        { "2147483648", "integer literal outside the 32-bit range at index 0" },
        { Repeat("length(", 33) + "'a'" + Repeat(")", 33), "function calls nested deeper than 32 at index 224" },
        { std::string(70000, ' '), "text of 70000 bytes, over the limit of 65536" },
        { "1 \t 2", "unknown token at index 2" },
    };
    for (const auto& [text, cause] : rows) {
        // A capture for each row, so a cause logged by an earlier row can't satisfy a later one.
        LogCapture log;
        // Starts false, the reverse of Outcome, so a failing parse that doesn't set the flag is
        // noticed.
        bool error = false;
        QString message;
        ExpressionParser::ParseExpression(text, error, message);
        EXPECT_TRUE(error);
        EXPECT_TRUE(log.Contains(QString::fromStdString("Condition expression seems to be malformed: " + cause)))
            << log.Messages().join('\n').left(2000).toStdString();
    }
}

// The value decides the type. A number is cut toward zero to an Integer, so -3.9 gives -3, but one
// outside the 64-bit range stays a String with its text unchanged. A complete JSON text becomes
// Json, even a quoted string, while "[1,2" without its closing bracket stays a String. Empty text
// and "{x}" end as Invalid.
TEST(ExpressionParser, ReferencesTakeTheTypeTheirValueReadsAs)
{
    // 9223372036854775807 has to come through exactly, which rules out reading it by way of a
    // double: that would round it up to 9223372036854775808, one past the range.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "3.9", "Integer:3" },
        { "-3.9", "Integer:-3" },
        { "1e3", "Integer:1000" },
        { "12", "Integer:12" },
        { "9223372036854775807", "Integer:9223372036854775807" },
        { "9223372036854775808", "String:9223372036854775808" },
        { "99999999999999999999", "String:99999999999999999999" },
        { "1e400", "String:1e400" },
        { "TRUE", "Boolean:true" },
        { "[1,2]", "Json:[1,2]" },
        { "{\"a\":1}", "Json:{\"a\":1}" },
        { "\"quoted\"", "Json:\"quoted\"" },
        { "[1,2", "String:[1,2" },
        { "{x}", "Invalid:" },
        { "", "Invalid:" },
        { "abc", "String:abc" },
        { "nan", "String:nan" },
        { "inf", "String:inf" },
    };
    for (const auto& [value, expected] : rows) {
        bool error = false;
        QString message;
        auto expression = ExpressionParser::ParseExpression("<VARIABLE v>", error, message);
        ASSERT_FALSE(error);
        auto clone = std::static_pointer_cast<Expression>(expression->Clone());
        // An init-capture: clang 14 (the fuzz preset) captures no structured binding.
        ResolveReferences(clone, [&reading = value](const std::string& reference) {
            // The resolver is given the reference as it was written, brackets included.
            EXPECT_EQ(reference, "<VARIABLE v>");
            return reading;
        });
        // Taken from the clone's parts and not from Evaluate(), so the type is checked as
        // resolving left it.
        auto operand = std::static_pointer_cast<Operand>(clone->GetParts().at(0));
        // This holds for the empty value too: the reference is replaced by an Invalid operand and
        // doesn't stay in place.
        EXPECT_FALSE(operand->IsReference()) << value;
        EXPECT_EQ(Typed(*operand), expected) << value;
    }
}

// ToString(true) puts the type before the value, and strings are quoted in both forms. A text that
// doesn't fit the type asked for makes the operand Invalid, as "[1" does for Json.
TEST(ExpressionParser, ToStringFormsAndCloning)
{
    EXPECT_EQ(MakeOperand("abc", OperandType::String)->ToString(true), "String:\"abc\"");
    EXPECT_EQ(MakeOperand("abc", OperandType::String)->ToString(false), "\"abc\"");
    EXPECT_EQ(MakeOperand("5", OperandType::Integer)->ToString(true), "Integer:5");
    EXPECT_EQ(MakeOperand("TRUE", OperandType::Boolean)->ToString(true), "Boolean:true");
    EXPECT_EQ(MakeOperand("[1]", OperandType::Json)->ToString(true), "Json:[1]");
    EXPECT_EQ(MakeOperand("[1", OperandType::Json)->ToString(true), "Invalid");
    EXPECT_EQ(MakeOperand("x", OperandType::Invalid)->ToString(false), "Invalid");

    bool error = false;
    QString message;
    // The reference stands both at the top level and inside a function's arguments, so cloning and
    // resolving have to reach into nested calls as well.
    auto stored = ExpressionParser::ParseExpression("<VARIABLE n> > 5 AND left('abcdef', <VARIABLE n>) == 'abcdef'",
                                                    error, message);
    ASSERT_FALSE(error);
    const std::string before = stored->ToString(true);
    // Until it is resolved, a reference prints as a String holding its own text.
    EXPECT_EQ(before,
              "String:\"<VARIABLE n>\" > Integer:5 AND left(String:\"abcdef\", String:\"<VARIABLE n>\") == "
              "String:\"abcdef\"");
    // Two runs from one stored expression: if a clone shared its operands with the original, the
    // second run would start from the resolved 7 or from an emptied expression.
    for (int run = 0; run < 2; ++run) {
        auto clone = std::static_pointer_cast<Expression>(stored->Clone());
        ResolveReferences(clone, Resolve);
        EXPECT_EQ(clone->ToString(true),
                  "Integer:7 > Integer:5 AND left(String:\"abcdef\", Integer:7) == String:\"abcdef\"");
        // Evaluates as (7 > 5) AND (left('abcdef', 7) == 'abcdef'). A length of 7 on a text of 6
        // characters takes the whole text, so both sides are true.
        EXPECT_EQ(Typed(*clone->Evaluate()), "Boolean:true");
        // Evaluation uses up the clone's parts, which is why its text is compared before this and
        // why each run needs a new clone.
        EXPECT_TRUE(clone->IsEmpty());
        EXPECT_EQ(stored->ToString(true), before);
    }
}
