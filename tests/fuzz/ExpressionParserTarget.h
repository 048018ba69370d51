#pragma once

#include "Workflow/Utils/ExpressionParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One fuzzer input: the expression text, then after the first NUL byte the texts the
// references resolve to, one per NUL-separated piece, handed out in turn. The text is
// parsed; a parsed tree is cloned, resolved, evaluated, and printed, twice.
inline int FuzzExpressionParser(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    std::vector<std::string> values;
    if (split != std::string::npos) {
        std::size_t start = split + 1;
        while (start <= input.size()) {
            const std::size_t end = std::min(input.find('\0', start), input.size());
            values.push_back(input.substr(start, end - start));
            start = end + 1;
        }
    }
    bool error = false;
    QString message;
    auto expression = Workflows::Utils::ExpressionParser::ParseExpression(text, error, message);
    if (error)
        return 0;
    std::size_t next = 0;
    for (int run = 0; run < 2; ++run) {
        auto clone = std::static_pointer_cast<Workflows::Utils::Expression>(expression->Clone());
        Workflows::Utils::ResolveReferences(clone, [&](const std::string&) {
            return values.empty() ? std::string() : values[next++ % values.size()];
        });
        clone->ToString(true);
        auto result = clone->Evaluate();
        result->ToString(true);
        result->ToBoolean();
        result->GetText();
    }
    expression->ToString(false);
    return 0;
}
