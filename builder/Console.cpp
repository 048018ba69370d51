#include "builder/Console.h"

#include "builder/image/SystemError.h"
#include "common/Trust/ConsoleText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/console/ConsoleApi.h"
#endif

#include <QDebug>
#include <QIODevice>
#include <QTextStream>

#include <cstdio>
#include <iostream>

namespace {

// The system's text for the thread's last error.
QString lastErrorText()
{
    return makeSystemError(GetLastError()).detail;
}

// Whether the standard handle leads to a file or a pipe: the caller's redirection, which
// the console must not take over.
bool IsRedirected(DWORD standardHandle)
{
    const HANDLE handle = GetStdHandle(standardHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

struct Redirections {
    bool input = false;
    bool output = false;
    bool error = false;
};

// The runtime's streams on the console's devices, those the caller redirected excepted: a
// GUI program's are on none.
void reopenStandardStreams(const Redirections& redirected)
{
#ifdef _WIN32
    const char* output = "CONOUT$";
    const char* input = "CONIN$";
#else
    const QByteArray device = winapi::ConsoleDevice().toLocal8Bit();
    // A failed reopen closes the stream; without a device name keep what there is.
    if (device.isEmpty())
        return;
    const char* output = device.constData();
    const char* input = device.constData();
#endif
    FILE* reopened = nullptr;
    if (!redirected.output)
        reopened = std::freopen(output, "w", stdout);
    if (!redirected.error)
        reopened = std::freopen(output, "w", stderr);
    if (!redirected.input)
        reopened = std::freopen(input, "r", stdin);
    (void)reopened;
}

// What attachConsole found: whether a console was attached and which streams it left
// where the caller led them.
struct ConsoleState {
    bool attached = false;
    Redirections redirected;
};

ConsoleState& TheConsole()
{
    static ConsoleState state;
    return state;
}

} // namespace

bool standardOutputIsConsole()
{
    return TheConsole().attached && !TheConsole().redirected.output;
}

bool standardErrorIsConsole()
{
    return TheConsole().attached && !TheConsole().redirected.error;
}

QTextStream& standardOutput()
{
    static QTextStream stream(stdout, QIODevice::ReadWrite);
    return stream;
}

QTextStream& standardError()
{
    static QTextStream stream(stderr, QIODevice::ReadWrite);
    return stream;
}

QString consoleText(const QString& text)
{
    return Common::Trust::ConsoleText::Escaped(text);
}

void attachConsole()
{
    // Started from a console, its window shows the output; else one of its own does.
    // Without either the texts go where the streams already lead. A stream the caller led
    // to a file or a pipe stays there; that is looked at before the console is attached.
    const Redirections redirected { IsRedirected(STD_INPUT_HANDLE), IsRedirected(STD_OUTPUT_HANDLE),
                                    IsRedirected(STD_ERROR_HANDLE) };
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole())
        return;
    TheConsole() = { true, redirected };
    reopenStandardStreams(redirected);
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
    // Output into a file or a pipe has no console mode and no prompt to leave.
    if (redirected.output)
        return;

    // The build display draws with escape sequences.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE)
        qDebug().noquote() << "Failed to fetch StdOut console handle"
                           << "\n"
                           << lastErrorText();
    else if (!GetConsoleMode(output, &mode))
        qDebug().noquote() << "Failed to get current StdOut console mode"
                           << "\n"
                           << lastErrorText();
    else if (!SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        qDebug().noquote() << "Failed to set new StdOut console mode"
                           << "\n"
                           << lastErrorText();

    // A prompt does not wait for a GUI program and prints itself at once; the program's
    // output starts on the line below it.
    standardOutput() << Qt::endl;
}
