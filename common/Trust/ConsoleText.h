#pragma once

#include <QString>

// Text from outside (a package's names, a drive's model, a status's detail) shown on a
// console: nothing in it may drive the terminal, hide, or change how the rest of the line
// reads, and what is shown reads back as one text only.
namespace Common::Trust::ConsoleText {

// Whether the character is one that Escaped writes out: the control characters (C0, DEL,
// C1), those that reorder or break what follows them (the bidirectional embeddings,
// overrides, isolates and marks, the line and paragraph separators) and those that show
// nothing (the zero-width characters, the word joiner and the invisible operators, the byte
// order mark). A screen that draws cell by cell shows such a character as a stand-in.
bool IsWrittenOut(char32_t character);

// The text with each control character written as \xHH and each other character of
// IsWrittenOut as \uHHHH. A backslash that a 'x' or 'u' follows is written \x5C, so a literal
// "\x1B" in the text shows as "\x5Cx1B", never as an escaped ESC; other backslashes (a
// Windows path's) stay.
QString Escaped(const QString& text);
// The same for a text laid out in lines and columns: its line feeds and tabs stay.
QString EscapedLines(const QString& text);

} // namespace Common::Trust::ConsoleText
