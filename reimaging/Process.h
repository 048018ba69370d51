#pragma once

#include <cstdint>
#include <string>

namespace tov::imaging {

// Runs a command line as "cmd.exe /c <line>" would and waits for it without a time limit;
// with output given, the program's standard output and error are appended to it in the
// order it wrote them. The exit code (9009 for a program that is not found), or -1 when
// no process could be started.
std::int32_t run_command(const std::string& commandLine, std::string* output = nullptr);

} // namespace tov::imaging
