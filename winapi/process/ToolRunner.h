#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class QProcess;

Q_DECLARE_LOGGING_CATEGORY(lcWinapiProcess)

namespace winapi {

// A Windows tool invocation turned into a program and an argument vector for this
// host. No shell reads the arguments: each reaches the program unchanged, except a
// bare ">" or ">>" which, with the argument after it, redirects standard output.
struct ToolCommand {
    QString program; // native executable, or the bare name when none was found
    QStringList arguments;
    QString outputFile;  // native path of a redirection target; empty for none
    bool append = false; // ">>" rather than ">"
    bool valid = true;   // false when a redirection operator lacks its file name
};

class ToolRunner {
public:
    // The executable for a Windows tool name ("pnputil", "netsh.exe", "C:\\x\\t.exe"):
    // the machine's tools/ folder first, then PATH. Empty when there is none.
    static QString FindTool(const QString& name);
    // The machine's tools/ folder only: the stand-in for the Windows search path.
    static QString FindMachineTool(const QString& name);
    // Whether the stand-in has a tool of this name (diskpart, bcdboot, mountvol, bcdedit,
    // bootsect) of its own, run when the machine's tools/ folder has none.
    static bool IsBuiltIn(const QString& program);

    // Resolves the program, drops a leading "cmd.exe /c", and takes out redirections.
    static ToolCommand Prepare(const QString& program, const QStringList& arguments);

    // Sets up and starts the process for the command and records the run in the
    // machine's events.log. The process fails to start when the tool is missing or
    // the command is malformed; the caller sees that through QProcess's error().
    static void Start(QProcess& process, const QString& program, const QStringList& arguments);
    // The same for a process nobody waits for; false when it could not be started. The
    // built-in tools are not run this way: their callers read their output.
    static bool StartDetached(const QString& program, const QStringList& arguments);

    // Drive letters attached to other folders (network drives) reach a tool as the
    // variables WINAPI_DRIVE_<X>, the folder for X:, as a child process on Windows
    // inherits its parent's drive mappings.
    static constexpr const char* DriveVariablePrefix = "WINAPI_DRIVE_";
};

} // namespace winapi
