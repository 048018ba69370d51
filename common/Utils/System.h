#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcUtilsSystem)

// The eraser's dealings with the operating system as a whole.
namespace Common::Utils::System {

// Exit codes RunProcess stores when the tool gave none of its own.
constexpr int RunProcessTimedOut = -1;
constexpr int RunProcessFailedToStart = -2;

// Runs a tool and gives what it wrote to standard output, decoded as UTF-8. On a
// normal exit its code goes to exitCode (when given); a time-out stores
// RunProcessTimedOut after the tool was killed, a tool that never started stores
// RunProcessFailedToStart; a crash leaves exitCode untouched.
QString RunProcess(const QString& program, const QList<QString>& arguments, bool mergeErrorOutput, int* exitCode,
                   int timeoutMs);
std::string ExecuteCommand(const std::string& program, const std::vector<std::string>& arguments, bool mergeErrorOutput,
                           int* exitCode, int timeoutMs);

// True inside Windows PE: the detection key opens for reading and writing.
bool IsWinPE();
std::string GetOperatingSystemName();
// Whether pnputil lists a connected SCSI adapter whose entry mentions the text; a
// pnputil that fails counts as "present".
bool IsScsiAdapterPresent(const std::string& text);

// The crash filter and the terminate handler; called once at the start of main.
void InstallCrashHandlers();
[[noreturn]] void TerminateHandler();

} // namespace Common::Utils::System
