#pragma once

#include "winapi/base/Types.h"
#include "winapi/debug/Debug.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <string>
#include <vector>

class QProcess;

Q_DECLARE_LOGGING_CATEGORY(lcPlatformSystem)

// Whole-machine actions and queries: power, clock, time zone, firmware, starting
// tools, and the crash filter. Nothing here throws; failures are logged and answered
// with false or by doing nothing more.
namespace Common::Platform {

struct StackFrame {
    std::uint64_t address = 0;
    std::uint32_t line = 0;
    std::string function;
    std::string module;
    std::string file;
};

// Keeps the machine and the display awake. The returned object is only a token for
// AllowIdleSleep; the caller owns it.
QProcess* PreventIdleSleep();
void AllowIdleSleep(QProcess* token);

void Reboot();
void Shutdown();
// Suspends to RAM with a wake timer the given number of seconds ahead; returns once
// the machine has woken and the timer has fired.
void Suspend(int seconds);

// text is local time in the format "MMM dd, yyyy hh:mm AP".
bool SetDateTime(const QString& text);
// windowsId is a Windows time-zone key name such as "W. Europe Standard Time".
bool SetTimeZone(const QString& windowsId);
QTimeZone GetSystemTimeZone();
// The name the time dialog knows the same query by.
inline QTimeZone TimeZoneFromWindowsId()
{
    return GetSystemTimeZone();
}

bool IsEFI();
bool IsSecureBootEnabled();
bool IsSecuredCoreEnabled();

// Starts the program with its arguments, each reaching it unchanged; a bare ">" or
// ">>" argument redirects standard output to the file named next. The caller owns
// the returned process, started or failed.
QProcess* StartProcess(const QString& program, const QList<QString>& arguments, bool mergeErrorOutput);
// The full path of an executable of that name on the system search path; empty when
// there is none. This computer's own PATH is never searched: a tool found there could
// act on this computer's real hardware.
QString FindOnSystemSearchPath(const QString& name);

void InstallSignalHandler();

// The pieces of the crash filter, reachable for its tests.
bool SetProcessPrivilege(HANDLE token, const wchar_t* name, bool enable);
LONG SignalHandler(EXCEPTION_POINTERS* info);
// The calling thread's stack, starting at the caller of GetStackTrace.
std::vector<StackFrame> GetStackTrace();

} // namespace Common::Platform
