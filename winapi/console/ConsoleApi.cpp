#include "winapi/console/ConsoleApi.h"

#ifndef _WIN32

#include "winapi/base/FailWithLastError.h"
#include "winapi/base/HandleObject.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD OutputModes = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING
    | DISABLE_NEWLINE_AUTO_RETURN | ENABLE_LVB_GRID_WORLDWIDE;
constexpr DWORD InputModes = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT
    | ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_AUTO_POSITION
    | ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD NewOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD NewInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT
    | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_AUTO_POSITION;

const char* const StreamNames[] = { "standard input", "standard output", "standard error" };

// One of the process's standard descriptors; its mode lives as long as its handle.
class StandardStream : public winapi::HandleObject {
public:
    explicit StandardStream(int descriptor)
        : descriptor(descriptor)
        , mode(descriptor == STDIN_FILENO ? NewInputMode : NewOutputMode)
    {
    }
    const int descriptor;
    DWORD mode; // guarded by consoleLock
};

std::mutex consoleLock; // guards attached, standardHandles and every stream's mode
bool attached = false;
std::array<HANDLE, 3> standardHandles {};

bool IsTerminal(int descriptor)
{
    return isatty(descriptor) == 1;
}

bool TerminalExists()
{
    return IsTerminal(STDOUT_FILENO) || IsTerminal(STDERR_FILENO);
}

// The error console/faults.json asks of the call, if any.
std::optional<DWORD> InjectedFault(const char* call)
{
    const QByteArray faults = winapi::Machine::ReadOwnFile(
        QDir(winapi::Machine::Current()->Root()).filePath(QStringLiteral("console/faults.json")));
    const QJsonValue value = QJsonDocument::fromJson(faults.left(64 * 1024)).object().value(QLatin1String(call));
    if (!value.isDouble())
        return std::nullopt;
    return static_cast<DWORD>(value.toInteger());
}

BOOL Take(const char* call)
{
    if (const auto fault = InjectedFault(call))
        return FailWithLastError(*fault);
    std::lock_guard guard(consoleLock);
    if (attached)
        return FailWithLastError(ERROR_ACCESS_DENIED);
    if (!TerminalExists())
        return FailWithLastError(ERROR_INVALID_HANDLE);
    attached = true;
    return TRUE;
}

// The standard stream behind a handle that is on the terminal, or null.
std::shared_ptr<StandardStream> ConsoleStream(HANDLE console)
{
    const auto stream = winapi::HandleTable::Get<StandardStream>(console);
    return stream && IsTerminal(stream->descriptor) ? stream : nullptr;
}

} // namespace

BOOL AttachConsole(DWORD processId)
{
    if (processId != ATTACH_PARENT_PROCESS)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    return Take("AttachConsole");
}

BOOL AllocConsole()
{
    return Take("AllocConsole");
}

BOOL FreeConsole()
{
    if (const auto fault = InjectedFault("FreeConsole"))
        return FailWithLastError(*fault);
    std::lock_guard guard(consoleLock);
    if (!attached)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    attached = false;
    return TRUE;
}

HANDLE GetStdHandle(DWORD stdHandle)
{
    if (stdHandle != STD_INPUT_HANDLE && stdHandle != STD_OUTPUT_HANDLE && stdHandle != STD_ERROR_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    if (const auto fault = InjectedFault("GetStdHandle")) {
        SetLastError(*fault);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = static_cast<int>(STD_INPUT_HANDLE - stdHandle);
    if (fcntl(descriptor, F_GETFD) < 0)
        return nullptr;
    std::lock_guard guard(consoleLock);
    HANDLE& handle = standardHandles[std::size_t(descriptor)];
    // A handle the caller closed is made anew, with a new console's mode.
    if (!handle || !winapi::HandleTable::Get<StandardStream>(handle))
        handle = winapi::HandleTable::Add(std::make_shared<StandardStream>(descriptor));
    return handle;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode)
{
    if (const auto fault = InjectedFault("GetConsoleMode"))
        return FailWithLastError(*fault);
    const auto stream = ConsoleStream(console);
    if (!stream)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!mode)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(consoleLock);
    *mode = stream->mode;
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode)
{
    if (const auto fault = InjectedFault("SetConsoleMode"))
        return FailWithLastError(*fault);
    const auto stream = ConsoleStream(console);
    if (!stream)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    const DWORD allowed = stream->descriptor == STDIN_FILENO ? InputModes : OutputModes;
    if (mode & ~allowed)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    {
        std::lock_guard guard(consoleLock);
        stream->mode = mode;
    }
    winapi::Machine::Current()->AppendEvent(QStringLiteral("console"),
                                            QStringLiteral("SetConsoleMode %1 0x%2")
                                                .arg(QLatin1String(StreamNames[stream->descriptor]))
                                                .arg(mode, 4, 16, QLatin1Char('0')));
    return TRUE;
}

DWORD GetFileType(HANDLE file)
{
    const auto stream = winapi::HandleTable::Get<StandardStream>(file);
    struct stat status {};
    if (!stream || fstat(stream->descriptor, &status) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(status.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return FILE_TYPE_PIPE;
    if (S_ISCHR(status.st_mode))
        return FILE_TYPE_CHAR;
    return FILE_TYPE_UNKNOWN;
}

namespace winapi {

QString ConsoleDevice()
{
    for (int descriptor : { STDOUT_FILENO, STDERR_FILENO }) {
        if (!IsTerminal(descriptor))
            continue;
        char name[256] {};
        if (ttyname_r(descriptor, name, sizeof name) == 0)
            return QString::fromLocal8Bit(name);
    }
    return QString();
}

} // namespace winapi

#endif
