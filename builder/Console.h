#pragma once

#include <QString>

class QTextStream;

// Connects the process to a console for the command texts and the build display: the
// parent's console, else a new one; the standard streams are reopened on it, escape
// sequences are turned on and a line end is written. Without any console nothing
// changes: the streams keep leading where they lead (a pipe, a file). A mode that cannot
// be read or set is logged; the output still works.
void attachConsole();

// Whether the stream leads to the console attachConsole attached, rather than to a file or
// a pipe the caller led it to: only there do colour, screen clears and redraws belong.
// False before attachConsole and when no console could be attached.
bool standardOutputIsConsole();
bool standardErrorIsConsole();

// The process's two console streams, made on first use and flushed at exit. For the main
// thread only.
QTextStream& standardOutput();
QTextStream& standardError();

// Common::Trust::ConsoleText::Escaped, for text from outside (a package's names, a status's
// detail): escape sequences in it cannot drive the terminal, nor direction marks turn it.
QString consoleText(const QString& text);
