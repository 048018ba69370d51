/*
 * Checks the console calls against real descriptors: a pseudo-terminal stands for a console and a
 * pipe for redirected output. Each test swaps the process's standard streams inside a block,
 * stores the results in locals, and checks them only after the block has put the streams back. The
 * attached console belongs to the whole process, so a test that gets one must free it before it
 * ends. The TestMachine records mode changes as events and can make single calls fail.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/console/ConsoleApi.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Set before a call, so that a call which leaves the last error alone can be told from one which
// sets it.
constexpr DWORD Sentinel = 0xdeadbeef;

// What a call gave back and the last error after it.
struct Result {
    BOOL ok = FALSE;
    DWORD error = 0;
};

// Presets the last error, makes the call and reads the error straight after it, before anything
// else can change it. The call is passed as a function so that all of this happens in that order.
Result Call(const std::function<BOOL()>& call)
{
    SetLastError(Sentinel);
    Result result;
    result.ok = call();
    result.error = GetLastError();
    return result;
}

// Puts the given descriptors in place of standard input, output and error (-1 keeps the
// process's own) while it lives. Nothing may report a test failure meanwhile: the test's
// output could be on one of them.
class StandardStreams {
public:
    StandardStreams(int input, int output, int error)
    {
        const int replacements[3] = { input, output, error };
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            // The copy has to be made before dup2, which closes what the descriptor stood for.
            m_saved[descriptor] = dup(descriptor);
            if (replacements[descriptor] >= 0)
                dup2(replacements[descriptor], descriptor);
        }
    }
    // Puts the saved streams back and closes the copies, so no descriptors are left over from one
    // test to the next.
    ~StandardStreams()
    {
        for (int descriptor = 0; descriptor < 3; ++descriptor) {
            dup2(m_saved[descriptor], descriptor);
            close(m_saved[descriptor]);
        }
    }
    // A copy would restore the streams and close the saved descriptors a second time.
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    // Indexed by descriptor: 0 is input, 1 output, 2 error.
    int m_saved[3] {};
};

// A pseudo-terminal and a pipe of the test's own.
class ConsoleApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(pipe(pipeEnds), 0);
        char name[256] {};
        ASSERT_EQ(ttyname_r(slave, name, sizeof name), 0);
        // The terminal's device name, to compare with what ConsoleDevice reports.
        terminal = QString::fromLocal8Bit(name);
    }
    // If SetUp stopped early, some descriptors are still -1; closing those merely fails.
    void TearDown() override
    {
        for (int descriptor : { master, slave, pipeEnds[0], pipeEnds[1] })
            close(descriptor);
    }

    TestMachine machine;
    int master = -1;
    int slave = -1;
    int pipeEnds[2] { -1, -1 };
    QString terminal;
};

} // namespace

TEST_F(ConsoleApi, WithoutATerminalThereIsNoConsole)
{
    // Declared outside the block because the checks have to wait until the streams are restored.
    Result attach, alloc, other, freed, mode;
    HANDLE output = nullptr;
    QString device;
    {
        // Output and error both go to the pipe, so neither of them leads to a terminal.
        const StandardStreams streams(-1, pipeEnds[1], pipeEnds[1]);
        attach = Call([] {
            return AttachConsole(ATTACH_PARENT_PROCESS);
        });
        alloc = Call([] {
            return AllocConsole();
        });
        // A process id other than the parent constant is refused as a parameter, not as a missing
        // console.
        other = Call([] {
            return AttachConsole(1234);
        });
        // Nothing was attached above, so there is no console to free.
        freed = Call([] {
            return FreeConsole();
        });
        output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD value = 0;
        mode = Call([&] {
            return GetConsoleMode(output, &value);
        });
        device = winapi::ConsoleDevice();
    }
    EXPECT_FALSE(attach.ok);
    EXPECT_EQ(attach.error, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(alloc.ok);
    EXPECT_EQ(alloc.error, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.error, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(freed.ok);
    EXPECT_EQ(freed.error, ERROR_INVALID_PARAMETER);
    // A pipe is a standard handle all the same, only without a console mode.
    EXPECT_NE(output, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(mode.ok);
    EXPECT_EQ(mode.error, ERROR_INVALID_HANDLE);
    EXPECT_TRUE(device.isEmpty());
    // None of the failed calls leaves an event.
    EXPECT_TRUE(machine.Events().isEmpty());
}

TEST_F(ConsoleApi, StandardErrorOnATerminalIsTheConsoleWithAModePerHandle)
{
    Result attach, again, alloc, freed, reallocated, freedAgain;
    Result getError, setError, badError, getErrorAfter, getOutput, getInput, setInput, getInputAfter;
    DWORD errorMode = 0, errorModeAfter = 0, inputMode = 0, inputModeAfter = 0, outputMode = 0;
    HANDLE error = nullptr, errorAgain = nullptr, output = nullptr, input = nullptr, invalid = nullptr;
    DWORD invalidError = 0;
    QString device;
    {
        // Output is the pipe, so the console has to be found without it, as when a program's
        // output is redirected.
        const StandardStreams streams(slave, pipeEnds[1], slave);
        attach = Call([] {
            return AttachConsole(ATTACH_PARENT_PROCESS);
        });
        // Already attached: a second attach, and the AllocConsole after it, are refused with
        // ERROR_ACCESS_DENIED.
        again = Call([] {
            return AttachConsole(ATTACH_PARENT_PROCESS);
        });
        alloc = Call([] {
            return AllocConsole();
        });
        device = winapi::ConsoleDevice();

        error = GetStdHandle(STD_ERROR_HANDLE);
        errorAgain = GetStdHandle(STD_ERROR_HANDLE);
        output = GetStdHandle(STD_OUTPUT_HANDLE);
        input = GetStdHandle(STD_INPUT_HANDLE);
        SetLastError(Sentinel);
        // The standard handles are numbered -10 to -12, so -13 is the first value past them.
        invalid = GetStdHandle(static_cast<DWORD>(-13));
        invalidError = GetLastError();

        getError = Call([&] {
            return GetConsoleMode(error, &errorMode);
        });
        // Adds one flag to the mode just read, so getError must come first.
        setError = Call([&] {
            return SetConsoleMode(error, errorMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        });
        // An input mode is none of an output handle's.
        badError = Call([&] {
            return SetConsoleMode(error, ENABLE_INSERT_MODE);
        });
        // Read after the refused call, to show that the refusal left the mode as the successful
        // one set it.
        getErrorAfter = Call([&] {
            return GetConsoleMode(error, &errorModeAfter);
        });
        getOutput = Call([&] {
            return GetConsoleMode(output, &outputMode);
        });
        getInput = Call([&] {
            return GetConsoleMode(input, &inputMode);
        });
        setInput = Call([&] {
            return SetConsoleMode(input, ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_PROCESSED_INPUT);
        });
        GetConsoleMode(input, &inputModeAfter);

        // Freeing makes room for a new console, and the last free leaves the process without one.
        // If it stayed attached, an AllocConsole in a later test of the same process would be
        // refused.
        freed = Call([] {
            return FreeConsole();
        });
        reallocated = Call([] {
            return AllocConsole();
        });
        freedAgain = Call([] {
            return FreeConsole();
        });
    }
    EXPECT_TRUE(attach.ok);
    // Success leaves the last error alone.
    EXPECT_EQ(attach.error, Sentinel);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(alloc.ok);
    EXPECT_EQ(alloc.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(device, terminal);

    // Asking again gives the same handle, so a mode set through one is seen through the other.
    EXPECT_EQ(error, errorAgain);
    EXPECT_NE(error, output);
    EXPECT_EQ(invalid, INVALID_HANDLE_VALUE);
    EXPECT_EQ(invalidError, ERROR_INVALID_HANDLE);

    ASSERT_TRUE(getError.ok);
    EXPECT_EQ(getError.error, Sentinel);
    // The mode a console output handle starts with, before anything sets it.
    EXPECT_EQ(errorMode, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    EXPECT_TRUE(setError.ok);
    EXPECT_EQ(setError.error, Sentinel);
    EXPECT_FALSE(badError.ok);
    EXPECT_EQ(badError.error, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(getErrorAfter.ok);
    EXPECT_EQ(errorModeAfter, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    // Standard output is a pipe here.
    EXPECT_FALSE(getOutput.ok);
    EXPECT_EQ(getOutput.error, ERROR_INVALID_HANDLE);
    ASSERT_TRUE(getInput.ok);
    EXPECT_EQ(inputMode,
              ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE
                  | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_AUTO_POSITION);
    EXPECT_TRUE(setInput.ok);
    // Setting a mode replaces it whole: the line, echo and mouse flags from before are gone.
    EXPECT_EQ(inputModeAfter, ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_PROCESSED_INPUT);

    EXPECT_TRUE(freed.ok);
    EXPECT_TRUE(reallocated.ok);
    EXPECT_TRUE(freedAgain.ok);
    // Only the two successful changes are recorded. For standard error the start mode 0x0003 with
    // 0x0004 added gives 0x0007; for input 0x0200 and 0x0001 give 0x0201.
    EXPECT_EQ(machine.Events(),
              (QStringList { "console SetConsoleMode standard error 0x0007",
                             "console SetConsoleMode standard input 0x0201" }));

    // A closed handle is made anew with a new console's mode.
    EXPECT_TRUE(CloseHandle(error));
    DWORD fresh = 0;
    Result reopened;
    {
        const StandardStreams streams(-1, -1, slave);
        reopened = Call([&] {
            // The old handle is closed, so GetStdHandle has to make a new one here.
            return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &fresh);
        });
    }
    EXPECT_TRUE(reopened.ok);
    // The virtual terminal flag set earlier is gone: the mode is 0x0003 again, not 0x0007.
    EXPECT_EQ(fresh, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

TEST_F(ConsoleApi, TheMachineMakesCallsFail)
{
    // Maps the name of a call to the error code it fails with, so 5 comes back as
    // ERROR_ACCESS_DENIED and 31 as ERROR_GEN_FAILURE.
    ASSERT_TRUE(machine.WriteFile("console/faults.json",
                                  R"({"AttachConsole": 5, "GetStdHandle": 6, "GetConsoleMode": 31,
                                      "SetConsoleMode": 87})"));
    Result attach, alloc, get, set;
    HANDLE output = nullptr;
    DWORD handleError = 0;
    bool rewritten = false;
    {
        const StandardStreams streams(-1, slave, slave);
        attach = Call([] {
            return AttachConsole(ATTACH_PARENT_PROCESS);
        });
        alloc = Call([] {
            return AllocConsole();
        });
        // Done by hand because GetStdHandle returns a handle, while Call takes a BOOL.
        SetLastError(Sentinel);
        output = GetStdHandle(STD_OUTPUT_HANDLE);
        handleError = GetLastError();
        // Drops the GetStdHandle fault so that a real handle can be had for the mode calls, which
        // still fail. The outcome is kept in a variable because nothing may be reported inside
        // this block.
        rewritten = machine.WriteFile("console/faults.json", R"({"GetConsoleMode": 31, "SetConsoleMode": 87})");
        const HANDLE real = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        get = Call([&] {
            return GetConsoleMode(real, &mode);
        });
        set = Call([&] {
            return SetConsoleMode(real, ENABLE_PROCESSED_OUTPUT);
        });
        // AllocConsole succeeded above, so its console is given back here.
        FreeConsole();
    }
    // Checked first: had the file not been rewritten, the mode results below would mean nothing.
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(attach.ok);
    EXPECT_EQ(attach.error, ERROR_ACCESS_DENIED);
    // Only the named call fails.
    EXPECT_TRUE(alloc.ok);
    EXPECT_EQ(output, INVALID_HANDLE_VALUE);
    EXPECT_EQ(handleError, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(get.ok);
    EXPECT_EQ(get.error, ERROR_GEN_FAILURE);
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.error, ERROR_INVALID_PARAMETER);
    // A SetConsoleMode made to fail is not recorded as a change.
    EXPECT_TRUE(machine.Events().isEmpty());
}
