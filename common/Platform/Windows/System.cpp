#include "common/Platform/Windows/System.h"

#include "common/Constants.h"
#include "common/Platform/Windows/UniqueHandle.h"
#include "datastructs/Ticks.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/firmware/Firmware.h"
#include "winapi/power/Power.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"
#include "winapi/sync/Sync.h"
#include "winapi/time/Time.h"
#include "winapi/user/Messages.h"
#ifndef _WIN32
#include "winapi/process/ToolRunner.h"
#endif

#include <QDateTime>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <cwchar>
#include <memory>

Q_LOGGING_CATEGORY(lcPlatformSystem, "platform.system")

namespace Common::Platform {

namespace {

using Common::Platform::UniqueHandle;

constexpr EXECUTION_STATE awakeState = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr DWORD shutdownReason
    = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_MAINTENANCE;
constexpr const wchar_t* globalEfiNamespace = L"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";
constexpr const wchar_t* securedCoreNamespace = L"{77fa9abd-0359-4d32-bd60-28f4e78f784b}";
constexpr const wchar_t* emptyNamespace = L"{00000000-0000-0000-0000-000000000000}";

UniqueHandle OpenOwnToken()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        qCWarning(lcPlatformSystem) << "OpenProcessToken failed" << ::GetLastError();
        return {};
    }
    return UniqueHandle(token);
}

// Opens the token and enables the privilege; null (logged) when either fails.
UniqueHandle TokenWithPrivilege(const wchar_t* privilege)
{
    UniqueHandle token = OpenOwnToken();
    if (!token)
        return {};
    if (!SetProcessPrivilege(token.Get(), privilege, true)) {
        qCWarning(lcPlatformSystem) << "SetProcessPrivilege failed" << ::GetLastError();
        return {};
    }
    return token;
}

void DropPrivilege(HANDLE token, const wchar_t* privilege)
{
    if (!SetProcessPrivilege(token, privilege, false))
        qCWarning(lcPlatformSystem) << "SetProcessPrivilege failed" << ::GetLastError();
}

void EndSession(bool restart)
{
    UniqueHandle token = TokenWithPrivilege(SE_SHUTDOWN_NAME);
    if (!token)
        return;
    ::InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, restart ? TRUE : FALSE, shutdownReason);
}

void SetNoLockScreen()
{
    HKEY key = nullptr;
    LSTATUS status
        = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const DWORD one = 1;
        status = ::RegSetValueExW(key, L"NoLockScreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        ::RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        qCWarning(lcPlatformSystem) << "SetNoLockScreen failed" << status;
}

// Copies text into a fixed wide field, cut to fit with its terminating zero.
template <std::size_t N>
void CopyToField(WCHAR (&field)[N], const QString& text)
{
    const std::wstring wide = text.toStdWString();
    const std::size_t length = std::min(wide.size(), N - 1);
    std::wmemcpy(field, wide.c_str(), length);
    field[length] = L'\0';
}

template <std::size_t N>
QString FromField(const WCHAR (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return QString::fromWCharArray(field, qsizetype(length));
}

// A yearly transition rule as Windows keeps it: month, weekday, which occurrence of
// that weekday (5 = the last) and the local wall-clock time before the change.
SYSTEMTIME TransitionRule(const QTimeZone::OffsetData& transition, int offsetBefore)
{
    const QDateTime local = transition.atUtc.toOffsetFromUtc(offsetBefore);
    const QDate date = local.date();
    SYSTEMTIME rule {};
    rule.wMonth = WORD(date.month());
    rule.wDayOfWeek = WORD(date.dayOfWeek() % 7);
    rule.wDay = WORD(date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1);
    rule.wHour = WORD(local.time().hour());
    rule.wMinute = WORD(local.time().minute());
    return rule;
}

// Fills the daylight-saving fields from the zone's rules in the current year, so the
// system switches between standard and daylight time by itself all year.
void FillDaylightRules(const QTimeZone& zone, DYNAMIC_TIME_ZONE_INFORMATION& info)
{
    const int year = QDate::currentDate().year();
    const QDateTime start(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime end(QDate(year + 1, 1, 1), QTime(0, 0), QTimeZone::utc());
    int offsetBefore = zone.offsetFromUtc(start);
    for (const QTimeZone::OffsetData& transition : zone.transitions(start, end)) {
        if (transition.daylightTimeOffset != 0) {
            info.DaylightDate = TransitionRule(transition, offsetBefore);
            info.DaylightBias = -transition.daylightTimeOffset / 60;
        } else {
            info.StandardDate = TransitionRule(transition, offsetBefore);
        }
        offsetBefore = transition.offsetFromUtc;
    }
}

bool ReadOneByteFlag(const wchar_t* name, const wchar_t* space)
{
    UniqueHandle token = TokenWithPrivilege(SE_SYSTEM_ENVIRONMENT_NAME);
    if (!token)
        return false;
    BYTE value = 0;
    const DWORD read = ::GetFirmwareEnvironmentVariableW(name, space, &value, sizeof value);
    if (read != 1) {
        qCWarning(lcPlatformSystem) << "GetFirmwareEnvironmentVariableW failed" << ::GetLastError();
        return false;
    }
    return value != 0;
}

#ifdef _WIN32
// Quotes one argument for the command interpreter so that none of its characters
// is read as syntax: the program's own parser gets the text back unchanged.
QString QuoteForInterpreter(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    QString escaped;
    for (QChar c : quoted) {
        if (QStringLiteral("()%!^\"<>&|").contains(c))
            escaped += QLatin1Char('^');
        escaped += c;
    }
    return escaped;
}
#endif

} // namespace

bool SetProcessPrivilege(HANDLE token, const wchar_t* name, bool enable)
{
    LUID luid {};
    if (!::LookupPrivilegeValueW(nullptr, name, &luid)) {
        qCWarning(lcPlatformSystem) << "LookupPrivilegeValue failed" << ::GetLastError();
        return false;
    }
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
        qCWarning(lcPlatformSystem) << "AdjustTokenPrivileges failed" << ::GetLastError();
        return false;
    }
    return ::GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

QProcess* PreventIdleSleep()
{
    if (::SetThreadExecutionState(awakeState) == 0)
        qCDebug(lcPlatformSystem) << "Failed to set thread execution state to prevent idle sleep";
    return new QProcess();
}

void AllowIdleSleep(QProcess*)
{
    if (::SetThreadExecutionState(ES_CONTINUOUS) == 0)
        qCDebug(lcPlatformSystem) << "Failed to set thread execution state to allow idle sleep";
}

void Reboot()
{
    EndSession(true);
}

void Shutdown()
{
    EndSession(false);
}

void Suspend(int seconds)
{
    SYSTEM_POWER_CAPABILITIES capabilities {};
    const NTSTATUS status
        = ::CallNtPowerInformation(SystemPowerCapabilities, nullptr, 0, &capabilities, sizeof capabilities);
    if (status != STATUS_SUCCESS) {
        qCWarning(lcPlatformSystem) << "CallNtPowerInformation failed" << status;
        return;
    }
    if (!capabilities.SystemS3) {
        qCWarning(lcPlatformSystem) << "System doesn't support S3 suspend";
        return;
    }

    SetNoLockScreen();

    GUID* scheme = nullptr;
    DWORD result = ::PowerGetActiveScheme(nullptr, &scheme);
    if (result != ERROR_SUCCESS) {
        qCWarning(lcPlatformSystem) << "PowerGetActiveScheme failed" << result;
        return;
    }
    result = ::PowerWriteACValueIndex(nullptr, scheme, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, 1);
    ::LocalFree(scheme);
    if (result != ERROR_SUCCESS) {
        qCWarning(lcPlatformSystem) << "PowerWriteACValueIndex failed" << result;
        return;
    }

    UniqueHandle token = OpenOwnToken();
    if (!token)
        return;
    if (!SetProcessPrivilege(token.Get(), SE_SHUTDOWN_NAME, true)) {
        qCWarning(lcPlatformSystem) << "SetProcessPrivilege failed" << ::GetLastError();
        return;
    }

    UniqueHandle timer(::CreateWaitableTimerW(nullptr, TRUE, L"QXSleepTimer"));
    if (!timer) {
        qCWarning(lcPlatformSystem) << "CreateWaitableTimer failed" << ::GetLastError();
        return;
    }
    LARGE_INTEGER due {};
    due.QuadPart = -static_cast<LONGLONG>(seconds) * Common::DataStructs::TicksPerSecond;
    if (!::SetWaitableTimer(timer.Get(), &due, 0, nullptr, nullptr, TRUE)) {
        qCWarning(lcPlatformSystem) << "SetWaitableTimer failed" << ::GetLastError();
        return;
    }

    if (!::SetSuspendState(FALSE, TRUE, FALSE)) {
        qCWarning(lcPlatformSystem) << "SetSuspendState failed" << ::GetLastError();
        return;
    }
    ::WaitForSingleObjectEx(timer.Get(), INFINITE, TRUE);
    ::SetThreadExecutionState(awakeState);
}

bool SetDateTime(const QString& text)
{
    UniqueHandle token = TokenWithPrivilege(SE_SYSTEMTIME_NAME);
    if (!token)
        return false;

    QDateTime local = QDateTime::fromString(text, Common::DateTimeTextFormat);
    local.setTimeZone(GetSystemTimeZone());
    const QDateTime utc = local.toUTC();
    SYSTEMTIME time {};
    time.wYear = WORD(utc.date().year());
    time.wMonth = WORD(utc.date().month());
    time.wDay = WORD(utc.date().day());
    time.wHour = WORD(utc.time().hour());
    time.wMinute = WORD(utc.time().minute());
    time.wMilliseconds = WORD(utc.time().msec());
    const bool set = ::SetSystemTime(&time) != FALSE;

    DropPrivilege(token.Get(), SE_SYSTEMTIME_NAME);
    return set;
}

bool SetTimeZone(const QString& windowsId)
{
    UniqueHandle token = TokenWithPrivilege(SE_TIME_ZONE_NAME);
    if (!token)
        return false;

    DYNAMIC_TIME_ZONE_INFORMATION info {};
    const QByteArray ianaId = QTimeZone::windowsIdToDefaultIanaId(windowsId.toUtf8());
    // An empty IANA id would make Qt's UTC zone, not an invalid one.
    const QTimeZone zone = ianaId.isEmpty() ? QTimeZone() : QTimeZone(ianaId);
    // A key name that does not fit its field would name another zone once cut.
    if (!zone.isValid() || windowsId.size() >= qsizetype(std::size(info.TimeZoneKeyName))) {
        qCWarning(lcPlatformSystem) << "Invalid timezone zone for" << windowsId;
        DropPrivilege(token.Get(), SE_TIME_ZONE_NAME);
        return false;
    }

    // The zone is set as a zone, with its standard offset and its daylight-saving
    // rules, so the clock stays right across the next change.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CopyToField(info.TimeZoneKeyName, windowsId);
    CopyToField(info.StandardName, windowsId);
    info.Bias = -zone.standardTimeOffset(now) / 60;
    info.StandardBias = 0;
    if (zone.hasDaylightTime()) {
        CopyToField(info.DaylightName, zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName));
        info.DaylightBias = -60;
        FillDaylightRules(zone, info);
    }
    info.DynamicDaylightTimeDisabled = FALSE;

    const bool set = ::SetDynamicTimeZoneInformation(&info) != FALSE;
    if (set) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl"), SMTO_ABORTIFHUNG,
                              3000, &answer);
    }

    DropPrivilege(token.Get(), SE_TIME_ZONE_NAME);
    return set;
}

QTimeZone GetSystemTimeZone()
{
    DYNAMIC_TIME_ZONE_INFORMATION info {};
    ::GetDynamicTimeZoneInformation(&info);
    QByteArray ianaId;
    for (const QString& candidate :
         { FromField(info.TimeZoneKeyName), FromField(info.StandardName), FromField(info.DaylightName) }) {
        const QByteArray name = candidate.trimmed().toUtf8();
        if (name.isEmpty())
            continue;
        // The identifier's default zone first: the first of all its zones is merely the
        // alphabetically first place with the same rules (Asia/Dili for Tokyo).
        ianaId = QTimeZone::windowsIdToDefaultIanaId(name);
        if (ianaId.isEmpty()) {
            const QList<QByteArray> ids = QTimeZone::windowsIdToIanaIds(name);
            ianaId = ids.isEmpty() ? QByteArray() : ids.first();
        }
        if (!ianaId.isEmpty())
            break;
    }
    if (!ianaId.isEmpty()) {
        const QTimeZone zone(ianaId);
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

bool IsEFI()
{
    UniqueHandle token = TokenWithPrivilege(SE_SYSTEM_ENVIRONMENT_NAME);
    if (!token)
        return false;
    ::GetFirmwareEnvironmentVariableW(L"", emptyNamespace, nullptr, 0);
    return ::GetLastError() != ERROR_INVALID_FUNCTION;
}

bool IsSecureBootEnabled()
{
    return ReadOneByteFlag(L"SecureBoot", globalEfiNamespace);
}

bool IsSecuredCoreEnabled()
{
    return ReadOneByteFlag(L"BuiltAsSecuredCorePC", securedCoreNamespace);
}

QProcess* StartProcess(const QString& program, const QList<QString>& arguments, bool mergeErrorOutput)
{
    auto* process = new QProcess();
    if (mergeErrorOutput)
        process->setProcessChannelMode(QProcess::MergedChannels);
    else
        process->setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
#ifdef _WIN32
    QStringList line { QStringLiteral("/c"), QuoteForInterpreter(program) };
    for (const QString& argument : arguments)
        line << ((argument == QLatin1String(">") || argument == QLatin1String(">>")) ? argument
                                                                                     : QuoteForInterpreter(argument));
    process->setProgram(QStringLiteral("cmd.exe"));
    process->setNativeArguments(line.join(QLatin1Char(' ')));
    process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags = CREATE_NO_WINDOW;
    });
    process->start(QIODevice::ReadWrite);
#else
    // No interpreter here: the tool runner starts the program with the argument
    // vector itself and applies a bare redirection.
    winapi::ToolRunner::Start(*process, program, arguments);
#endif
    return process;
}

QString FindOnSystemSearchPath(const QString& name)
{
    if (name.isEmpty())
        return {};
#ifdef _WIN32
    wchar_t found[MAX_PATH] = {};
    const std::wstring wide = name.toStdWString();
    const DWORD length = ::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? QString::fromWCharArray(found, int(length)) : QString();
#else
    return winapi::ToolRunner::FindMachineTool(name);
#endif
}

void InstallSignalHandler()
{
    ::SetUnhandledExceptionFilter(SignalHandler);
}

LONG SignalHandler(EXCEPTION_POINTERS* info)
{
    if (info && info->ExceptionRecord)
        qCCritical(lcPlatformSystem) << "Caught an unhandled exception code" << Qt::hex
                                     << info->ExceptionRecord->ExceptionCode << "at"
                                     << info->ExceptionRecord->ExceptionAddress;
    for (const StackFrame& frame : GetStackTrace())
        qCCritical(lcPlatformSystem) << Qt::hex << frame.address << ": " << QString::fromStdString(frame.function)
                                     << "(" << frame.line << ") in" << QString::fromStdString(frame.module);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::vector<StackFrame> GetStackTrace()
{
    std::vector<StackFrame> frames;
    HANDLE process = ::GetCurrentProcess();
    if (!::SymInitialize(process, nullptr, TRUE)) {
        qCCritical(lcPlatformSystem) << "Failed to call SymInitialize" << ::GetLastError();
        return frames;
    }
    ::SymSetOptions(::SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_LOAD_LINES);

    CONTEXT context {};
    ::RtlCaptureContext(&context);
    STACKFRAME64 walk {};
    walk.AddrPC.Offset = context.Rip;
    walk.AddrPC.Mode = AddrModeFlat;
    walk.AddrFrame.Offset = context.Rbp;
    walk.AddrFrame.Mode = AddrModeFlat;
    walk.AddrStack.Offset = context.Rsp;
    walk.AddrStack.Mode = AddrModeFlat;

    constexpr DWORD maxName = 260;
    alignas(SYMBOL_INFO) char symbolBuffer[sizeof(SYMBOL_INFO) + maxName] {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolBuffer);
    bool first = true;
    while (::StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, ::GetCurrentThread(), &walk, &context, nullptr,
                         SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
        if (first) {
            first = false;
            continue;
        }
        StackFrame frame;
        frame.address = walk.AddrPC.Offset;

        const DWORD64 base = ::SymGetModuleBase64(process, frame.address);
        char modulePath[MAX_PATH] {};
        if (base && ::GetModuleFileNameA(reinterpret_cast<HMODULE>(base), modulePath, MAX_PATH))
            frame.module = modulePath;
        else
            frame.module = "Unknown Module";

        std::memset(symbolBuffer, 0, sizeof symbolBuffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = maxName;
        DWORD64 displacement = 0;
        frame.function = ::SymFromAddr(process, frame.address, &displacement, symbol) ? std::string(symbol->Name)
                                                                                      : "Unknown Function";

        IMAGEHLP_LINE64 line {};
        line.SizeOfStruct = sizeof line;
        DWORD lineDisplacement = 0;
        if (::SymGetLineFromAddr64(process, frame.address, &lineDisplacement, &line)) {
            frame.line = line.LineNumber;
            frame.file = line.FileName ? line.FileName : "";
        }
        frames.push_back(std::move(frame));
    }
    ::SymCleanup(process);
    return frames;
}

} // namespace Common::Platform
