/*
 * Turns a Windows command line into a program run and collects its text and exit code. Run first
 * expands the variables, then splits the result into words and hands the first word, with the rest
 * as arguments, to ToolRunner. The order matters: a value containing blanks, such as "x y",
 * becomes two arguments unless the line has quotes around the variable.
 */
#include "winapi/process/CommandLine.h"

#include "winapi/process/ToolRunner.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

namespace winapi {

namespace {

// Where the simulated Windows lives.
constexpr std::string_view WindowsFolder = "C:\\Windows";
constexpr std::string_view SystemDrive = "C:";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The three Windows names match in any letter case and are answered before the environment, so a
// host variable of the same name cannot replace them. Other names are looked up exactly as
// written. known separates a variable set to an empty text from one that does not exist.
std::string VariableValue(const std::string& name, bool& known)
{
    known = true;
    if (name.empty()) {
        known = false;
        return {};
    }
    const QString folded = QString::fromStdString(name).toLower();
    if (folded == QLatin1String("systemroot") || folded == QLatin1String("windir"))
        return std::string(WindowsFolder);
    if (folded == QLatin1String("systemdrive"))
        return std::string(SystemDrive);
    if (const char* value = std::getenv(name.c_str()))
        return value;
    known = false;
    return {};
}

} // namespace

std::vector<std::string> CommandLine::Split(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        std::string argument;
        bool quoted = false;
        // A blank ends the argument only outside quotes; an unclosed quote runs to the end of the
        // line.
        while (at < line.size() && (quoted || !IsBlank(line[at]))) {
            if (line[at] == '\\') {
                std::size_t slashes = 0;
                while (at < line.size() && line[at] == '\\') {
                    ++slashes;
                    ++at;
                }
                // After an even number of backslashes the quote is left in place, so the next
                // round of the loop handles it as an opening or closing one.
                if (at < line.size() && line[at] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++at;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (line[at] == '"') {
                // "" inside quotes is one literal quote.
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    argument += '"';
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            argument += line[at++];
        }
        // Added even when empty, so a bare "" still counts as an argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string CommandLine::ExpandVariables(std::string_view line)
{
    std::string expanded;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t open = line.find('%', at);
        if (open == std::string_view::npos) {
            expanded.append(line.substr(at));
            break;
        }
        expanded.append(line.substr(at, open - at));
        const std::size_t close = line.find('%', open + 1);
        if (close == std::string_view::npos) {
            expanded.append(line.substr(open));
            break;
        }
        // In 50%%windir% the first pair of marks encloses an empty name, which is unknown. One
        // mark is copied and the search resumes at the second, giving 50%C:\Windows.
        bool known = false;
        const std::string value = VariableValue(std::string(line.substr(open + 1, close - open - 1)), known);
        if (known) {
            expanded += value;
            at = close + 1;
        } else {
            // The closing mark may open the next variable.
            expanded += '%';
            at = open + 1;
            expanded.append(line.substr(at, close - at));
            at = close;
        }
    }
    return expanded;
}

int CommandLine::Run(std::string_view line, std::string* output)
{
    const std::vector<std::string> words = Split(ExpandVariables(line));
    if (words.empty())
        return 0;
    QStringList arguments;
    for (std::size_t i = 1; i < words.size(); ++i)
        arguments << QString::fromStdString(words[i]);
    const QString program = QString::fromStdString(words.front());
    const ToolCommand command = ToolRunner::Prepare(program, arguments);
    // Built-in tools are exempt because they need no file to be found. A malformed command also
    // passes, and then fails to start below.
    if (command.valid && !ToolRunner::IsBuiltIn(command.program) && ToolRunner::FindTool(command.program).isEmpty()) {
        if (output) {
            *output += "'" + words.front()
                + "' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n";
        }
        return NotRecognizedExitCode;
    }

    QProcess process;
    process.setProcessChannelMode(output ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    ToolRunner::Start(process, program, arguments);
    if (!process.waitForStarted(-1))
        return -1;
    // A program that reads its input sees the end at once instead of waiting for ever.
    process.closeWriteChannel();
    if (output) {
        // Reading while the program runs keeps the pipe drained; the last read after it ends picks
        // up what arrived in between.
        while (process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(-1);
            *output += process.readAll().toStdString();
        }
    }
    process.waitForFinished(-1);
    if (output)
        *output += process.readAll().toStdString();
    return process.exitCode();
}

} // namespace winapi
