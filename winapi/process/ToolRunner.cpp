/*
 * Finds and starts the tools that Windows-style commands name. Prepare strips a leading "cmd /c",
 * resolves the program and takes output redirections out of the arguments; Start and StartDetached
 * log the result and launch it. A tool from the machine's own folder comes first, then a built-in
 * replacement, then a program on the host's PATH. Built-ins do their work inside this process,
 * except expand, and their text and exit code are replayed through a small shell process so that
 * callers deal with a QProcess in each case.
 */
#include "winapi/process/ToolRunner.h"

#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/firmware/BcdBoot.h"
#include "winapi/firmware/BcdEdit.h"
#include "winapi/process/Expand.h"
#include "winapi/registry/RegTool.h"
#include "winapi/storage/BootSect.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/MountVol.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcWinapiProcess, "winapi.process")

namespace winapi {

namespace {

const QStringList executableSuffixes { QStringLiteral(".exe"), QStringLiteral(".cmd"), QStringLiteral(".bat"),
                                       QStringLiteral(".com") };

// Removes one suffix at most, in any letter case: bcdedit.EXE gives bcdedit, and a.exe.cmd gives
// a.exe.
QString Stem(const QString& name)
{
    for (const QString& suffix : executableSuffixes)
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return name.left(name.size() - suffix.size());
    return name;
}

bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Tries the name as given, then its stem, then the stem with each suffix, so reg.exe also finds
// reg or reg.cmd. Names are compared without regard to case because the host's file system may
// distinguish it.
QString FindInTools(const QString& name)
{
    const QDir tools(Machine::Current()->ToolsFolder());
    QStringList wanted { name, Stem(name) };
    for (const QString& suffix : executableSuffixes)
        wanted << Stem(name) + suffix;
    const QStringList entries = tools.entryList(QDir::Files | QDir::Executable | QDir::System);
    // A tool others may write would run what they put there, as this user.
    for (const QString& candidate : wanted)
        for (const QString& entry : entries)
            if (entry.compare(candidate, Qt::CaseInsensitive) == 0 && Machine::IsSafeTool(tools.filePath(entry)))
                return tools.filePath(entry);
    return {};
}

// Backslashes are turned into slashes on a copy, because QFileInfo on the host splits only at
// slashes. C:\Windows\System32\cmd.exe is therefore recognised as cmd.
bool IsCommandInterpreter(const QString& program)
{
    const QString stem = Stem(QFileInfo(QString(program).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName());
    return stem.compare(QLatin1String("cmd"), Qt::CaseInsensitive) == 0;
}

// The tools the stand-in runs itself when the machine has none of that name.
enum class BuiltIn { None, DiskPart, BcdBoot, MountVol, Expand, Reg, BcdEdit, BootSect };

struct BuiltInName {
    const char* stem;
    BuiltIn tool;
};

constexpr BuiltInName kBuiltIns[] = {
    { "diskpart", BuiltIn::DiskPart }, { "bcdboot", BuiltIn::BcdBoot }, { "mountvol", BuiltIn::MountVol },
    { "expand", BuiltIn::Expand },     { "reg", BuiltIn::Reg },         { "bcdedit", BuiltIn::BcdEdit },
    { "bootsect", BuiltIn::BootSect },
};

// Goes by the file name alone, ignoring folder and suffix, and does not ask whether the machine
// has its own tool; BuiltInOf adds that check.
BuiltIn BuiltInNamed(const QString& program)
{
    const QString bare = QFileInfo(QString(program).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    for (const BuiltInName& entry : kBuiltIns)
        if (Stem(bare).compare(QLatin1String(entry.stem), Qt::CaseInsensitive) == 0)
            return entry.tool;
    return BuiltIn::None;
}

// The built-in tool a command runs: none when the machine has a tool of that name, and
// diskpart only with "/s <script>".
BuiltIn BuiltInOf(const ToolCommand& command)
{
    // The program may already be resolved to a host path. A host "expand" found on PATH still
    // counts as the built-in here, because only its file name is compared.
    const BuiltIn tool = BuiltInNamed(command.program);
    const QString bare = QFileInfo(QString(command.program).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (tool == BuiltIn::None || !ToolRunner::FindMachineTool(bare).isEmpty())
        return BuiltIn::None;
    // Other forms of diskpart are started as an ordinary program. RunBuiltIn relies on this check
    // when it reads the second argument as the script.
    if (tool == BuiltIn::DiskPart
        && (command.arguments.size() != 2
            || command.arguments.at(0).compare(QLatin1String("/s"), Qt::CaseInsensitive) != 0))
        return BuiltIn::None;
    return tool;
}

// Runs the tool to its end before returning and leaves its text in output. Expand is not run here,
// since Start launches it as a real process.
int RunBuiltIn(BuiltIn tool, const QStringList& arguments, QString& output)
{
    switch (tool) {
    case BuiltIn::DiskPart:
        return storage::DiskPart::RunScript(PathMap::NativePath(arguments.at(1)), output);
    case BuiltIn::BcdBoot:
        return firmware::BcdBoot::Run(arguments, output);
    case BuiltIn::MountVol:
        return storage::MountVol::Run(arguments, output);
    case BuiltIn::BcdEdit:
        return firmware::BcdEdit::Run(arguments, output);
    case BuiltIn::BootSect:
        return storage::BootSect::Run(arguments, output);
    case BuiltIn::Reg:
        return registry::RegTool::Run(arguments, output);
    case BuiltIn::Expand:
    case BuiltIn::None:
        break;
    }
    return -1;
}

// The tool's environment (the caller's, else this process's) with the attached drive letters.
void AddDriveVariables(QProcess& process)
{
    // An empty environment means the process would inherit this one's. Setting even one variable
    // replaces that inheritance, so the full system environment is copied first.
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    // Covers all 26 letters at every start. Letters without a folder are removed, so a drive
    // detached since the environment was made does not linger in it.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString name = QLatin1String(ToolRunner::DriveVariablePrefix) + QLatin1Char(letter);
        const QString folder = PathMap::AttachedDriveLetter(QLatin1Char(letter));
        if (folder.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, folder);
    }
    process.setProcessEnvironment(environment);
}

} // namespace

// Gives a path, or an empty string when nothing is found. A name with a folder is tried as that
// file first; if it does not qualify, its bare file name is searched for in the machine's tools
// and then on PATH.
QString ToolRunner::FindTool(const QString& name)
{
    if (name.isEmpty())
        return {};
    const bool hasFolder = name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'));
    if (hasFolder) {
        const QString native = PathMap::NativePath(name);
        // A program on one of the machine's volumes is a machine file like its tools.
        const QString root = QDir(Machine::Current()->Root()).absolutePath() + QLatin1Char('/');
        // The root ends in a slash, so with a machine at /m a program in /m2 is not taken for one
        // of its files. Programs outside the root need only be executable files.
        if (!native.isEmpty() && IsExecutableFile(native)
            && (!QFileInfo(native).absoluteFilePath().startsWith(root) || Machine::IsSafeTool(native)))
            return native;
    }
    // A tool given by its Windows location (C:\Windows\System32\bcdedit.exe) is the
    // machine's tool of that name.
    const QString bare = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (bare.isEmpty())
        return {};
    const QString inTools = FindInTools(bare);
    if (!inTools.isEmpty())
        return inTools;
    // Host programs seldom carry a Windows suffix, so after robocopy.exe the plain robocopy is
    // tried as well.
    QString onPath = QStandardPaths::findExecutable(bare);
    if (onPath.isEmpty() && Stem(bare) != bare)
        onPath = QStandardPaths::findExecutable(Stem(bare));
    return onPath;
}

// True even when the machine has its own tool of that name, or when diskpart is given without a
// script. It tells that a name is known, not that the built-in will run.
bool ToolRunner::IsBuiltIn(const QString& program)
{
    return BuiltInNamed(program) != BuiltIn::None;
}

// Takes a bare name only and never looks on PATH, so an empty result means the machine itself has
// no such tool.
QString ToolRunner::FindMachineTool(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        return {};
    return FindInTools(name);
}

// Changes nothing on disk and starts nothing, so it can be called just to inspect a command.
ToolCommand ToolRunner::Prepare(const QString& program, const QStringList& arguments)
{
    QString name = program;
    QStringList rest = arguments;
    // One interpreter level is removed: cmd /c reg query becomes reg with the argument query. A
    // "cmd /c" with nothing after it leaves the program empty, which the start methods refuse.
    if (IsCommandInterpreter(name) && !rest.isEmpty()
        && rest.first().compare(QLatin1String("/c"), Qt::CaseInsensitive) == 0) {
        rest.removeFirst();
        name = rest.isEmpty() ? QString() : rest.takeFirst();
    }

    ToolCommand command;
    const QString found = FindTool(name);
    // An unresolved name is kept as written, so built-ins can still be matched by it and messages
    // can show it.
    command.program = found.isEmpty() ? name : found;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString& argument = rest.at(i);
        // Only a mark standing alone as an argument redirects; forms such as >file or 2>&1 are
        // passed on as ordinary arguments. For a >> X:\log the tool gets just a, and the mapped
        // path is opened for appending.
        if (argument == QLatin1String(">") || argument == QLatin1String(">>")) {
            if (i + 1 >= rest.size() || rest.at(i + 1).isEmpty()) {
                command.valid = false;
                break;
            }
            // Two characters mean ">>". With several redirections the last one decides both the
            // file and the mode.
            command.append = argument.size() == 2;
            command.outputFile = PathMap::NativePath(rest.at(++i));
            // A path that cannot be mapped spoils the whole command, so the output is not silently
            // lost. A later valid redirection does not undo this.
            if (command.outputFile.isEmpty())
                command.valid = false;
            continue;
        }
        command.arguments << argument;
    }
    return command;
}

namespace {

// The arguments are written as a JSON array, so one containing blanks can be told from two
// separate ones. Both start methods call this before their checks, so refused commands are logged
// as well.
void RecordRun(const ToolCommand& command)
{
    QString record = QFileInfo(command.program).fileName() + QLatin1Char(' ')
        + QString::fromUtf8(
                         QJsonDocument(QJsonArray::fromStringList(command.arguments)).toJson(QJsonDocument::Compact));
    if (!command.outputFile.isEmpty())
        record += (command.append ? QStringLiteral(" >> ") : QStringLiteral(" > ")) + command.outputFile;
    Machine::Current()->AppendEvent(QStringLiteral("tool"), record);
}

} // namespace

// The program outlives this call and nobody reads its output, so without a redirection its text
// goes to the null device, as its error output does in every case.
bool ToolRunner::StartDetached(const QString& program, const QStringList& arguments)
{
    const ToolCommand command = Prepare(program, arguments);
    RecordRun(command);
    // A built-in is refused because it depends on this process to do or prepare its work and
    // cannot simply be left running.
    if (!command.valid || command.program.isEmpty() || BuiltInOf(command) != BuiltIn::None) {
        qCWarning(lcWinapiProcess) << "Cannot start detached:" << program;
        return false;
    }
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    AddDriveVariables(process);
    if (!command.outputFile.isEmpty())
        process.setStandardOutputFile(command.outputFile, command.append ? QIODevice::Append : QIODevice::Truncate);
    else
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

// Does not wait for an ordinary tool, but returns only after a built-in other than expand has
// finished its work. A failure to start shows in the process's own state, since nothing is
// returned. Channel modes and an environment the caller has set beforehand are kept.
void ToolRunner::Start(QProcess& process, const QString& program, const QStringList& arguments)
{
    const ToolCommand command = Prepare(program, arguments);
    RecordRun(command);

    if (!command.valid || command.program.isEmpty()) {
        qCWarning(lcWinapiProcess) << "Malformed tool command for" << program;
        // An empty program makes QProcess fail to start, as the interpreter refuses the line.
        process.setProgram(QString());
        process.start();
        return;
    }
    // Set before the branches below, so a redirection also applies to the text of built-in tools
    // and to cabextract.
    if (!command.outputFile.isEmpty())
        process.setStandardOutputFile(command.outputFile, command.append ? QIODevice::Append : QIODevice::Truncate);
    // diskpart, bcdboot, mountvol, reg, bcdedit and bootsect run here, on the machine's drives,
    // volumes and hives, unless the machine has a tool of that name; a small process then hands
    // their text and exit code to the caller.
    if (const BuiltIn tool = BuiltInOf(command); tool != BuiltIn::None) {
        QString output;
        // Keeps the value 1 only when expand cannot be translated; output then holds the reason
        // and is replayed like a tool's own message.
        int exitCode = 1;
        // expand's cabextract runs as the caller's process, so that the caller's wait and
        // kill reach it; only the arguments and the cabinet's names are looked at here.
        if (tool == BuiltIn::Expand) {
            if (const std::optional<Expand::Run> run = Expand::Translate(command.arguments, output)) {
                process.setProgram(run->program);
                process.setArguments(run->arguments);
                AddDriveVariables(process);
                process.start(QIODevice::ReadWrite);
                return;
            }
            output += QLatin1Char('\n');
        } else {
            exitCode = RunBuiltIn(tool, command.arguments, output);
        }
        process.setProgram(QStandardPaths::findExecutable(QStringLiteral("sh")));
        // The stem becomes the script's $0, the text $1 and the exit code $2. Passed as arguments,
        // quotes and dollar signs in the text are never read as shell code, and the '%s' format
        // prints percent signs and backslashes unchanged.
        process.setArguments(
            { QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\"; exit \"$2\""),
              Stem(QFileInfo(QString(command.program).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName()), output,
              QString::number(exitCode) });
        process.start(QIODevice::ReadWrite);
        return;
    }
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    AddDriveVariables(process);
    process.start(QIODevice::ReadWrite);
}

} // namespace winapi
