#pragma once

#include "eraser/Controller/ExitPlan.h"
#include "reimaging/Logging.h"

#include <QString>

#include <string>

class FrontEndRegistry;
class QCoreApplication;
class QTranslator;

// The eraser program's start-up: options, application object, log, translations, the
// Controller, then one maintenance command or one front end.
namespace ProgramStart {

// Exit code when the chosen front end is not built into the program or cannot start
// where the program runs (no terminal, no display).
inline constexpr int kMissingFrontEndExitCode = ExitPlan::kMissingFrontEnd;
// Exit code of a command line the program cannot take, and of a maintenance command
// refused because its options could not all be loaded.
inline constexpr int kBadInvocationExitCode = 1;

int Run(int argc, char** argv, const FrontEndRegistry& frontEnds);

// Loads folder/fileName(.qm) and installs it; a warning when it cannot be loaded.
void LoadTranslator(QCoreApplication& application, QTranslator& translator, const QString& fileName,
                    const QString& folder);

// The option groups a user may give, as --help prints them under the usage line.
std::string HelpText(const std::string& programName);

// The imaging library's log lines, by level: Debug a debug message, Warning a warning,
// Error a critical message, Info and anything else an info message.
void ReimagingLoggingCallback(tov::imaging::LogLevel level, const std::string& message);

} // namespace ProgramStart
