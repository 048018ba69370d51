/*
 * Runs the Windows platform functions against a simulated computer and checks what they did to it.
 * Except for the last two tests, which look at the stack trace and the exception filter, a test
 * builds a TestMachine from JSON settings, calls the function, then reads the machine's events,
 * files or clock. The functions take no machine argument, so the machine must exist before the
 * call and outlive the checks. Failures show in the return value or in messages caught by
 * SystemLogCapture, which has to be alive when the function logs.
 */
#include "common/Platform/Windows/System.h"

#include "winapi/base/HandleApi.h"
#include "winapi/power/Power.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/security/Security.h"
#include "winapi/time/Time.h"

#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace Common::Platform;

namespace {

// Collects the warnings and other messages logged while it lives.
class SystemLogCapture {
public:
    // The message list is static and outlives each capture, so a new capture starts by emptying
    // it. A capture nested in another would therefore wipe what the outer one had collected.
    SystemLogCapture()
    {
        std::lock_guard<std::mutex> guard(lock);
        messages.clear();
        previous = qInstallMessageHandler(&SystemLogCapture::Handle);
    }
    // Puts back the handler found at construction, so captures must end in the reverse order of
    // their creation.
    ~SystemLogCapture() { qInstallMessageHandler(previous); }

    // Returns a copy made under the lock, so callers can walk the list while other threads still
    // log.
    QStringList Messages() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
    bool Contains(const QString& text) const
    {
        const QStringList all = Messages();
        return std::any_of(all.begin(), all.end(), [&](const QString& line) {
            return line.contains(text);
        });
    }

private:
    // Qt takes a plain function pointer here, so the handler is static and so is what it writes
    // to. It drops the severity and does not pass the message on to the previous handler.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Qt calls the handler on whichever thread logs, so the list needs the lock.
        std::lock_guard<std::mutex> guard(lock);
        messages << message;
    }
    static inline std::mutex lock;
    static inline QStringList messages;
    QtMessageHandler previous = nullptr;
};

// Joins the events with line breaks, so one substring search covers them all and a failed check
// can print the whole list.
QString EventsText(const TestMachine& machine)
{
    return machine.Events().join('\n');
}

// A firmware variable is found by its name and namespace together, so each variable below is added
// under the namespace its query reads.
constexpr const char* globalNamespace = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr const char* securedCoreNamespace = "77fa9abd-0359-4d32-bd60-28f4e78f784b";

} // namespace

TEST(IdleSleep, SetsAndClearsTheExecutionState)
{
    TestMachine machine;
    QProcess* token = PreventIdleSleep();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->state(), QProcess::NotRunning);
    AllowIdleSleep(token);
    // AllowIdleSleep leaves the token to its caller, who must delete it.
    delete token;
    // A null token is accepted and still clears the state: the second 0x80000000 event comes from
    // this call.
    AllowIdleSleep(nullptr);
    EXPECT_EQ(machine.Events(),
              (QStringList { "power execution-state 0x80000003", "power execution-state 0x80000000",
                             "power execution-state 0x80000000" }));
}

TEST(RebootAndShutdown, AreRecordedWithTheirReason)
{
    TestMachine machine;
    Reboot();
    Shutdown();
    const QString events = EventsText(machine);
    EXPECT_TRUE(events.contains("power restart timeout=0 force=1 reason=0x80040001")) << events.toStdString();
    EXPECT_TRUE(events.contains("power shutdown timeout=0 force=1 reason=0x80040001")) << events.toStdString();
    EXPECT_EQ(machine.ReadFile("state/power.json").contains("shutdown"), true);
}

TEST(RebootAndShutdown, DoNothingWithoutTheShutdownPrivilege)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
    SystemLogCapture log;
    Reboot();
    Shutdown();
    EXPECT_FALSE(EventsText(machine).contains("restart"));
    EXPECT_FALSE(EventsText(machine).contains("shutdown"));
    // The message is logged by the caller when a privilege is withheld; 1300 is the error code
    // Windows gives for that.
    EXPECT_TRUE(log.Contains("SetProcessPrivilege failed 1300"));
}

TEST(Suspend, SetsTheWakeTimerPoliciesAndSleeps)
{
    TestMachine machine;
    SystemLogCapture log;
    // 300 s times 10,000,000 units per second is 3,000,000,000, while a signed 32-bit product ends
    // at 2,147,483,647. The minus sign makes the due time relative to now.
    Suspend(300);
    const QString events = EventsText(machine);
    // 300 s in 100 ns units is beyond the 32-bit range.
    EXPECT_TRUE(events.contains("power suspend force=1 wake-timer=QXSleepTimer due=-3000000000"))
        << events.toStdString();
    // Checks the end of the text, not just its presence: the execution state has to be set after
    // the suspend.
    EXPECT_TRUE(events.endsWith("power execution-state 0x80000003")) << events.toStdString();
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();

    // Reads the hive file itself, so the check does not depend on the registry calls that wrote
    // it.
    winapi::HiveFile hive(machine.Path("registry/SOFTWARE"), false);
    const std::size_t node = hive.Find({ "Policies", "Microsoft", "Windows", "Personalization" });
    ASSERT_NE(node, 0u);
    auto value = hive.GetValue(node, "NoLockScreen");
    ASSERT_TRUE(value);
    // A DWORD of 1 in little-endian order. The length is given because the zero bytes would
    // otherwise end the string after its first byte.
    EXPECT_EQ(value->data, QByteArray("\x01\x00\x00\x00", 4));

    GUID* scheme = nullptr;
    // Allocates the GUID for the caller, who frees it with LocalFree. The assertion stops the test
    // before a null scheme could be used.
    ASSERT_EQ(PowerGetActiveScheme(nullptr, &scheme), ERROR_SUCCESS);
    DWORD allowWake = 0;
    EXPECT_EQ(PowerReadACValueIndex(nullptr, scheme, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, &allowWake),
              ERROR_SUCCESS);
    LocalFree(scheme);
    EXPECT_EQ(allowWake, 1u);
}

TEST(Suspend, WithoutS3ChangesNothing)
{
    TestMachine machine(QJsonObject { { "s3", false } });
    SystemLogCapture log;
    Suspend(300);
    EXPECT_TRUE(log.Contains("System doesn't support S3 suspend"));
    // Neither file exists, so the S3 check must come before the registry and power policy writes.
    EXPECT_FALSE(QFile::exists(machine.Path("registry/SOFTWARE")));
    EXPECT_FALSE(QFile::exists(machine.Path("state/power.json")));
    EXPECT_FALSE(EventsText(machine).contains("suspend"));
}

TEST(Suspend, StopsWhenTheShutdownPrivilegeIsWithheld)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
    SystemLogCapture log;
    Suspend(10);
    EXPECT_TRUE(log.Contains("SetProcessPrivilege failed 1300"));
    EXPECT_FALSE(EventsText(machine).contains("suspend"));
}

TEST(SetDateTime, SetsTheClockFromLocalTime)
{
    struct Case {
        const char* zone;
        const char* text;
        const char* utc; // empty when refused
    };
    // Western Europe is two hours ahead of UTC in May, so 10:20 PM becomes 20:20. In January it is
    // one hour ahead, and 12:05 AM, hour 0, becomes 23:05 of the day before. The fourth row is a
    // real date in another format and is refused.
    const Case cases[] = {
        { "UTC", "May 01, 2024 10:20 AM", "clock set 2024-05-01T10:20:00.000Z" },
        { "W. Europe Standard Time", "May 01, 2024 10:20 PM", "clock set 2024-05-01T20:20:00.000Z" },
        { "W. Europe Standard Time", "Jan 15, 2024 12:05 AM", "clock set 2024-01-14T23:05:00.000Z" },
        { "UTC", "2024-05-01 10:20", "" },
        { "UTC", "", "" },
    };
    for (const Case& c : cases) {
        // A fresh machine for each row keeps the clock event of one row out of the next row's
        // check.
        TestMachine machine(QJsonObject { { "timeZone", c.zone } });
        const bool expected = *c.utc != '\0';
        EXPECT_EQ(SetDateTime(c.text), expected) << c.text;
        if (expected) {
            EXPECT_TRUE(machine.Events().contains(c.utc)) << EventsText(machine).toStdString();
        }
        // The privilege is dropped again afterwards.
        EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeSystemtimePrivilege"));
    }
}

TEST(SetDateTime, MovesTheMachinesClock)
{
    // With the zone at UTC the local time given equals what GetSystemTime returns, so 03:04 PM
    // reads back as hour 15.
    TestMachine machine(QJsonObject { { "timeZone", "UTC" } });
    ASSERT_TRUE(SetDateTime("Feb 29, 2028 03:04 PM"));
    SYSTEMTIME now {};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2028);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wHour, 15);
}

TEST(SetDateTime, RefusedWithoutThePrivilege)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeSystemtimePrivilege" } } });
    SystemLogCapture log;
    // The same text succeeds in the table above, so the refusal here comes from the missing
    // privilege and not from parsing.
    EXPECT_FALSE(SetDateTime("May 01, 2024 10:20 AM"));
    EXPECT_TRUE(log.Contains("SetProcessPrivilege failed 1300"));
    EXPECT_FALSE(EventsText(machine).contains("clock"));
}

TEST(SetTimeZone, SetsTheZoneWithItsRules)
{
    TestMachine machine(QJsonObject { { "timeZone", "UTC" } });
    ASSERT_TRUE(SetTimeZone("W. Europe Standard Time"));
    // The zone is set by its Windows name but read back by its IANA identifier, so this also
    // covers the mapping between the two.
    EXPECT_EQ(GetSystemTimeZone().id(), QByteArray("Europe/Berlin"));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeTimeZonePrivilege"));

    DYNAMIC_TIME_ZONE_INFORMATION info {};
    const DWORD which = GetDynamicTimeZoneInformation(&info);
    // The test may run at any time of year, so either answer is right.
    EXPECT_TRUE(which == TIME_ZONE_ID_STANDARD || which == TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(std::wstring(info.TimeZoneKeyName), L"W. Europe Standard Time");
    // The standard offset, whatever the season: daylight saving comes from the rules.
    EXPECT_EQ(info.Bias, -60);
    // The biases are minutes to add to local time to get UTC, and they add up: -60 and -60 give
    // -120, which is two hours ahead in summer.
    EXPECT_EQ(info.DaylightBias, -60);
    // Last Sunday of March at 02:00, last Sunday of October at 03:00.
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.DaylightDate.wDayOfWeek, 0);
    // In these rules wDay counts the weekday's occurrence in the month, and 5 means the last one,
    // even in a month that has only four.
    EXPECT_EQ(info.DaylightDate.wDay, 5);
    EXPECT_EQ(info.DaylightDate.wHour, 2);
    EXPECT_EQ(info.StandardDate.wMonth, 10);
    EXPECT_EQ(info.StandardDate.wDay, 5);
    EXPECT_EQ(info.StandardDate.wHour, 3);
    EXPECT_TRUE(EventsText(machine).contains("message broadcast 0x001a intl flags=2 timeout=3000"));

    ASSERT_TRUE(SetTimeZone("Tokyo Standard Time"));
    EXPECT_EQ(GetSystemTimeZone().id(), QByteArray("Asia/Tokyo"));
    GetDynamicTimeZoneInformation(&info);
    EXPECT_EQ(info.Bias, -540);
    // Month 0 marks a zone without daylight saving, so the rules of the zone set before must not
    // linger.
    EXPECT_EQ(info.DaylightDate.wMonth, 0);
}

TEST(SetTimeZone, UnknownIdentifierLeavesTheZone)
{
    // Starts from a zone other than UTC, so a fallback to UTC would not pass for an unchanged
    // zone.
    TestMachine machine(QJsonObject { { "timeZone", "Tokyo Standard Time" } });
    SystemLogCapture log;
    EXPECT_FALSE(SetTimeZone("Mars Standard Time"));
    EXPECT_TRUE(log.Contains("Invalid timezone zone for \"Mars Standard Time\""))
        << log.Messages().join('\n').toStdString();
    EXPECT_EQ(GetSystemTimeZone().id(), QByteArray("Asia/Tokyo"));
    EXPECT_FALSE(EventsText(machine).contains("timezone"));
}

TEST(GetSystemTimeZone, ComesFromTheMachine)
{
    TestMachine machine(QJsonObject { { "timeZone", "Pacific Standard Time" } });
    EXPECT_EQ(GetSystemTimeZone().id(), QByteArray("America/Los_Angeles"));
}

TEST(Firmware, QueriesFromTheMachinesVariables)
{
    struct Case {
        const char* firmware;
        QByteArray secureBoot; // empty: variable absent
        QByteArray securedCore;
        bool efi;
        bool secureBootOn;
        bool securedCoreOn;
    };
    // A variable counts as on when it is the single byte 1: two bytes of 1 read as off. The last
    // row holds both variables, yet BIOS firmware makes every answer false.
    const Case cases[] = {
        { "uefi", QByteArray("\x01", 1), QByteArray("\x01", 1), true, true, true },
        { "uefi", QByteArray("\x00", 1), QByteArray(), true, false, false },
        { "uefi", QByteArray("\x01\x01", 2), QByteArray("\x00", 1), true, false, false },
        { "bios", QByteArray("\x01", 1), QByteArray("\x01", 1), false, false, false },
    };
    for (const Case& c : cases) {
        TestMachine machine(QJsonObject { { "firmware", c.firmware } });
        // Empty bytes mean the variable is not added at all, which differs from one holding a zero
        // byte.
        if (!c.secureBoot.isEmpty())
            machine.AddFirmwareVariable("SecureBoot", globalNamespace, c.secureBoot);
        if (!c.securedCore.isEmpty())
            machine.AddFirmwareVariable("BuiltAsSecuredCorePC", securedCoreNamespace, c.securedCore);
        {
            // The capture covers IsEFI alone, which must stay silent even on BIOS. The queries
            // after it may log, for instance when their variable is absent.
            SystemLogCapture log;
            EXPECT_EQ(IsEFI(), c.efi) << c.firmware;
            EXPECT_TRUE(log.Messages().isEmpty());
        }
        EXPECT_EQ(IsSecureBootEnabled(), c.secureBootOn) << c.firmware << " " << c.secureBoot.toHex().constData();
        EXPECT_EQ(IsSecuredCoreEnabled(), c.securedCoreOn) << c.firmware << " " << c.securedCore.toHex().constData();
    }
}

TEST(Firmware, FailuresAreLoggedWithTheirCode)
{
    {
        TestMachine machine(QJsonObject { { "firmware", "bios" } });
        SystemLogCapture log;
        EXPECT_FALSE(IsSecureBootEnabled());
        EXPECT_TRUE(log.Contains("GetFirmwareEnvironmentVariableW failed 1"));
    }
    {
        // The default machine has UEFI firmware but lacks this variable, hence 203 here, where
        // BIOS gives 1.
        TestMachine machine;
        SystemLogCapture log;
        EXPECT_FALSE(IsSecuredCoreEnabled());
        EXPECT_TRUE(log.Contains("GetFirmwareEnvironmentVariableW failed 203"));
    }
    {
        TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeSystemEnvironmentPrivilege" } } });
        // The variable is on, so a false answer can only come from the withheld privilege.
        machine.AddFirmwareVariable("SecureBoot", globalNamespace, QByteArray("\x01", 1));
        SystemLogCapture log;
        EXPECT_FALSE(IsEFI());
        EXPECT_FALSE(IsSecureBootEnabled());
        EXPECT_TRUE(log.Contains("SetProcessPrivilege failed 1300"));
    }
}

TEST(SetProcessPrivilege, AnswersAndLogsAsWindowsDoes)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeDebugPrivilege" } } });
    // This token may adjust privileges but not query them; the second one is the reverse, and its
    // row fails with code 5 for lack of the adjust right.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    HANDLE queryOnly = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));

    struct Case {
        HANDLE token;
        const wchar_t* name;
        bool enable;
        bool result;
        const char* logged; // null: nothing logged
    };
    // Order matters: the second row disables what the first enabled, which the check after the
    // loop relies on. The withheld privilege gives false with nothing logged, since reporting it
    // is left to the caller.
    const Case cases[] = {
        { token, SE_SHUTDOWN_NAME, true, true, nullptr },
        { token, SE_SHUTDOWN_NAME, false, true, nullptr },
        { token, SE_DEBUG_NAME, true, false, nullptr },
        { token, L"SeNoSuchPrivilege", true, false, "LookupPrivilegeValue failed 1313" },
        { queryOnly, SE_SHUTDOWN_NAME, true, false, "AdjustTokenPrivileges failed 5" },
    };
    for (const Case& c : cases) {
        SystemLogCapture log;
        EXPECT_EQ(SetProcessPrivilege(c.token, c.name, c.enable), c.result)
            << QString::fromWCharArray(c.name).toStdString();
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        } else {
            EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();
        }
    }
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    CloseHandle(token);
    CloseHandle(queryOnly);
}

TEST(StartProcess, ErrorOutputIsDroppedUnlessMerged)
{
    TestMachine machine;
    machine.AddTool("both", "echo out; echo err >&2");
    for (bool merge : { false, true }) {
        // StartProcess hands the process over to its caller, so the pointer deletes it at the end
        // of each round.
        std::unique_ptr<QProcess> process(StartProcess("both", {}, merge));
        ASSERT_TRUE(process->waitForFinished(10000));
        const QByteArray output = process->readAllStandardOutput();
        EXPECT_EQ(output, merge ? QByteArray("out\nerr\n") : QByteArray("out\n"));
        // Empty in both modes: the error text is either dropped or already part of the standard
        // output.
        EXPECT_TRUE(process->readAllStandardError().isEmpty());
    }
}

namespace {

struct CallerTrace {
    std::vector<StackFrame> frames;
    void* returnAddress = nullptr;
};

// Must not be inlined: it needs a frame of its own for frame 0, and its return address must point
// into the test that called it.
[[gnu::noinline]] CallerTrace TraceFromHere()
{
    CallerTrace trace;
    trace.frames = GetStackTrace();
    trace.returnAddress = __builtin_return_address(0);
    asm volatile("" ::: "memory");
    return trace;
}

} // namespace

TEST(GetStackTrace, StartsAtItsCaller)
{
    const CallerTrace trace = TraceFromHere();
    // The checks below index frames 0 and 1, so a shorter trace has to end the test here.
    ASSERT_GE(trace.frames.size(), 3u);
    // Frame 0 is TraceFromHere itself, so frame 1 is where it returns to.
    EXPECT_EQ(trace.frames[1].address, reinterpret_cast<std::uint64_t>(trace.returnAddress));
    // The tracer must leave its own frames out, or every index would shift.
    for (const StackFrame& frame : trace.frames)
        EXPECT_EQ(frame.function.find("Common::Platform::GetStackTrace"), std::string::npos) << frame.function;

    // Functions the program does not export are still named, from its symbol table.
    const StackFrame& own = trace.frames[0];
    EXPECT_NE(own.function.find("TraceFromHere"), std::string::npos) << own.function;
    EXPECT_NE(own.module.find(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()),
              std::string::npos)
        << own.module;
    for (const StackFrame& frame : trace.frames) {
        // A frame without a name must not carry a source position either.
        if (frame.function == "Unknown Function") {
            EXPECT_EQ(frame.line, 0u);
            EXPECT_TRUE(frame.file.empty());
        }
    }

    // The program's startup code in the C library lies below main, so a trace that reaches the
    // bottom of the stack has a named frame there.
    const bool libcFrame = std::any_of(trace.frames.begin(), trace.frames.end(), [](const StackFrame& frame) {
        return frame.module.find("libc.so") != std::string::npos && frame.function != "Unknown Function";
    });
    EXPECT_TRUE(libcFrame);
}

namespace {

// Runs in the death test's child process and turns the filter's verdict into the exit code, where
// the parent can read it.
[[noreturn]] void ExitWithFilterVerdict()
{
    EXCEPTION_RECORD record {};
    record.ExceptionCode = 0xC0000094;
    record.ExceptionAddress = reinterpret_cast<PVOID>(0x1234);
    CONTEXT context {};
    EXCEPTION_POINTERS pointers { &record, &context };
    std::exit(int(SignalHandler(&pointers)));
}

} // namespace

TEST(SignalHandlerDeathTest, LogsTheExceptionAndTheStack)
{
    // Exit code 1 is EXCEPTION_EXECUTE_HANDLER. The pattern is matched against the child's error
    // output and wants the code, the address and at least one stack line after them.
    EXPECT_EXIT(ExitWithFilterVerdict(), testing::ExitedWithCode(1),
                "Caught an unhandled exception code c0000094 at 0x1234.*\n.*[0-9a-f]+ :  \"");
}
