#pragma once

#include <QString>

// Text from outside (a package's names, a drive's model, a status's detail) shown on a
// console: nothing in it may drive the terminal or change how the rest of the line reads.
namespace Common::Trust::ConsoleText {

// The text with each control character (C0, DEL, C1) written as \xHH, and each character
// that reorders or breaks what follows it (the bidirectional embeddings, overrides, isolates
// and marks, the line and paragraph separators) as \uHHHH.
QString Escaped(const QString& text);
// The same for a text laid out in lines and columns: its line feeds and tabs stay.
QString EscapedLines(const QString& text);

} // namespace Common::Trust::ConsoleText
