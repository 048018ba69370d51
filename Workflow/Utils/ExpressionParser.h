#pragma once

#include "Workflow/Utils/ExpressionParts.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Reads the expression language of Condition and Set value steps into a tree in text
// order. Expressions come from workflow files, often from the portal: a text that is
// malformed or hostile is refused here, once, with one message, never at run time.
namespace Workflows::Utils::ExpressionParser {

// Texts longer than this are refused before any token is read.
inline constexpr std::size_t MaxTextBytes = 64u * 1024u;
// Function calls nested deeper than this are refused.
inline constexpr int MaxCallDepth = 32;

// The function names in the language's own spelling; "json" opens a JSON literal.
const std::vector<std::string>& FunctionNames();
const std::vector<std::string>& OperatorWords();
// The list's spelling of word (compared ignoring case), or empty text.
std::string FindName(const std::vector<std::string>& list, const std::string& word);

// Never null: on a malformed text error is set, message says so and the expression
// has no parts. An empty or all-blank text gives no parts and no error.
std::shared_ptr<Expression> ParseExpression(const std::string& text, bool& error, QString& message);

} // namespace Workflows::Utils::ExpressionParser
