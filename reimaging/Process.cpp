/*
 * Runs a command line through cmd.exe without a window, optionally collecting its output through a
 * pipe, and returns its exit code; builds outside Windows hand the line to winapi::CommandLine
 * instead.
 */
#include "reimaging/Process.h"

#include "reimaging/Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/process/CommandLine.h"
#endif

namespace tov::imaging {

#ifdef _WIN32

std::int32_t run_command(const std::string& commandLine, std::string* output)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (output) {
        SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
            return -1;
        }
        // Only the write end is meant for the child, so the read end is taken out of inheritance
        // again.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
    }
    // CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring line = L"cmd.exe /c " + utf8_to_utf16(commandLine);
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output ? TRUE : FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        if (output) {
            CloseHandle(readEnd);
            CloseHandle(writeEnd);
        }
        return -1;
    }
    if (output) {
        // The parent's copy must be closed before reading: ReadFile reports the end only when the
        // last write handle is gone, and the loop would otherwise never finish.
        CloseHandle(writeEnd);
        char chunk[4096];
        DWORD read = 0;
        // The pipe is drained before the wait, since a child that fills it blocks until someone
        // reads and would never exit.
        while (ReadFile(readEnd, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
            output->append(chunk, read);
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (output) {
        CloseHandle(readEnd);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<std::int32_t>(exitCode);
}

#else

std::int32_t run_command(const std::string& commandLine, std::string* output)
{
    return winapi::CommandLine::Run(commandLine, output);
}

#endif

} // namespace tov::imaging
