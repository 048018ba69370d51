#include "builder/Console.h"

#include "builder/image/SystemError.h"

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

// The runtime's streams on the console's devices: a GUI program's are on none.
void reopenStandardStreams()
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
    FILE* reopened = std::freopen(output, "w", stdout);
    reopened = std::freopen(output, "w", stderr);
    reopened = std::freopen(input, "r", stdin);
    (void)reopened;
}

} // namespace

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

void attachConsole()
{
    // Started from a console, its window shows the output; else one of its own does.
    // Without either the texts go where the streams already lead.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole())
        return;
    reopenStandardStreams();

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

    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();

    // A prompt does not wait for a GUI program and prints itself at once; the program's
    // output starts on the line below it.
    standardOutput() << Qt::endl;
}
