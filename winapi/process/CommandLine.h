#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winapi {

// What "cmd.exe /c <line>" does for the system's tool lines, without a command interpreter:
// the line is split as Windows programs split theirs, %NAME% variables are expanded, and
// the program runs through the ToolRunner (the machine's tools/ first, no shell).
class CommandLine {
public:
    // cmd.exe's exit code for a program it cannot find.
    static constexpr int NotRecognizedExitCode = 9009;

    // The arguments of a command line by the rules Windows programs parse theirs with:
    // blanks and tabs separate outside quotes; 2n backslashes before a quote are n and the
    // quote toggles quoting; 2n+1 are n and a literal quote; other backslashes are kept.
    static std::vector<std::string> Split(std::string_view line);

    // %SystemRoot%, %windir% and %SystemDrive% as the machine's Windows has them, any other
    // %NAME% from this process's environment; an unknown or unclosed one stays as written.
    static std::string ExpandVariables(std::string_view line);

    // Runs the line and waits for it without a time limit. Its standard output and error
    // reach output (when given) through one pipe, in the order they were written. A
    // program that is not found exits 9009 with cmd.exe's text; -1 only when no process
    // could be started.
    static int Run(std::string_view line, std::string* output);
};

} // namespace winapi
