#pragma once

class QTextStream;

// Connects the process to a console for the command texts and the build display. On
// Windows the GUI program attaches to its parent's console or opens one and turns on
// escape sequences; here standard output and error already are the terminal or pipe the
// process was given, so only the fresh line below the caller's prompt is written.
void attachConsole();

// The process's two console streams, made on first use and flushed at exit. For the main
// thread only.
QTextStream& standardOutput();
QTextStream& standardError();
