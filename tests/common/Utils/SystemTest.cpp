/*
 * Runs RunProcess and ExecuteCommand against small shell scripts that AddTool places on a
 * TestMachine, so arguments, output and exit codes are known exactly. The machine must exist and
 * hold its tools before the call, since program names and drive paths are looked up there. The
 * crash handler tests use gtest death tests, which run their statement in a child process, so the
 * abort or signal does not end the test program.
 */
#include "common/Utils/System.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

using namespace Common::Utils::System;

namespace {

// Prints each argument on its own line between brackets, exactly as received.
constexpr const char* echoArgs = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done";

} // namespace

TEST(RunProcess, ArgumentsReachTheToolUnchanged)
{
    TestMachine machine;
    machine.AddTool("echoargs", echoArgs);
    // The list holds characters a shell would act on, and one empty argument that must not get
    // lost. "2>", ">x" and "out>" must pass as plain text; only a bare > or >> is a redirection,
    // as the next test shows.
    const QList<QString> arguments {
        "plain",
        "with blanks  inside",
        "\"quoted\"",
        "it's",
        "a&b",
        "a|b",
        "<in",
        "out>",
        "^caret",
        "%PATH%",
        "$HOME",
        "`id`",
        "x;y",
        "",
        "Wi-Fi \"Guest\" & <5GHz> | ^",
        "2>",
        ">x",
    };
    QString expected;
    for (const QString& argument : arguments)
        expected += "[" + argument + "]\n";

    // Starts at a value the tool does not return, so a 0 afterwards proves that RunProcess wrote
    // it.
    int exitCode = 99;
    EXPECT_EQ(RunProcess("echoargs", arguments, false, &exitCode, 10000), expected);
    EXPECT_EQ(exitCode, 0);

    // The command interpreter form runs the same tool with the same arguments.
    exitCode = 99;
    // The same expected text shows that cmd.exe and /c themselves are not passed on to the tool.
    EXPECT_EQ(RunProcess("cmd.exe", QList<QString> { "/c", "echoargs" } + arguments, false, &exitCode, 10000),
              expected);
    EXPECT_EQ(exitCode, 0);
    // Folder, letter case and .exe do not matter when the tool is looked up: this runs echoargs.
    EXPECT_EQ(RunProcess("C:\\Windows\\System32\\EchoArgs.exe", { "x" }, false, &exitCode, 10000), "[x]\n");
}

TEST(RunProcess, BareRedirectionWritesOrAppendsTheFile)
{
    TestMachine machine;
    machine.AddTool("say", "echo \"$1\"");
    int exitCode = 99;
    // The target's folder does not exist yet, so the output has nowhere to go.
    EXPECT_EQ(RunProcess("say", { "one", ">", "C:\\report\\out.txt" }, false, &exitCode, 10000), "");
    EXPECT_EQ(exitCode, RunProcessFailedToStart);

    exitCode = 99;

    // On the machine, drive C: is the folder drives/C, so the missing target folder is created
    // there.
    QDir().mkpath(machine.Path("drives/C/report"));
    RunProcess("say", { "one", ">", "C:\\report\\out.txt" }, false, &exitCode, 10000);
    RunProcess("say", { "two", ">>", "C:\\report\\out.txt" }, false, &exitCode, 10000);
    EXPECT_EQ(machine.ReadFile("drives/C/report/out.txt"), "one\ntwo\n");
    // A single > replaces the two lines that the earlier calls left in the file.
    RunProcess("say", { "three", ">", "C:\\report\\out.txt" }, false, &exitCode, 10000);
    EXPECT_EQ(machine.ReadFile("drives/C/report/out.txt"), "three\n");

    // A redirection without its file name is refused before anything runs.
    exitCode = 0;
    EXPECT_EQ(RunProcess("say", { "four", ">" }, false, &exitCode, 10000), "");
    EXPECT_EQ(exitCode, RunProcessFailedToStart);
}

TEST(RunProcess, ExitCodesTimeOutsAndFailedStarts)
{
    TestMachine machine;
    machine.AddTool("fail3", "echo partial; exit 3");
    // exec turns the script's shell into sleep itself. Otherwise sleep would be a child that
    // outlives a killed shell and keeps the output pipe open.
    machine.AddTool("hang", "echo started; exec sleep 30");
    machine.AddTool("crash", "kill -SEGV $$");

    int exitCode = 0;
    EXPECT_EQ(RunProcess("fail3", {}, false, &exitCode, 10000), "partial\n");
    EXPECT_EQ(exitCode, 3);

    exitCode = 0;
    // What the tool wrote before the 300 ms ran out is still returned.
    EXPECT_EQ(RunProcess("hang", {}, false, &exitCode, 300), "started\n");
    EXPECT_EQ(exitCode, RunProcessTimedOut);

    exitCode = 0;
    EXPECT_EQ(RunProcess("no-such-tool", {}, false, &exitCode, 10000), "");
    EXPECT_EQ(exitCode, RunProcessFailedToStart);

    // A tool that dies from a signal has no exit code of its own, so the caller's variable keeps
    // its value.
    exitCode = 77;
    RunProcess("crash", {}, false, &exitCode, 10000);
    EXPECT_EQ(exitCode, 77);

    // No exit-code pointer is fine.
    EXPECT_EQ(RunProcess("fail3", {}, false, nullptr, 10000), "partial\n");
}

TEST(RunProcess, ErrorOutputIsMergedOrDropped)
{
    TestMachine machine;
    machine.AddTool("both", "echo out; echo err >&2");
    int exitCode = 0;
    EXPECT_EQ(RunProcess("both", {}, false, &exitCode, 10000), "out\n");
    EXPECT_EQ(RunProcess("both", {}, true, &exitCode, 10000), "out\nerr\n");
}

TEST(RunProcess, MachineToolsComeBeforePath)
{
    TestMachine machine;
    // The host has an ls of its own, so its output would appear if PATH were searched first.
    machine.AddTool("ls", "echo machine-ls");
    int exitCode = 0;
    EXPECT_EQ(RunProcess("ls", {}, false, &exitCode, 10000), "machine-ls\n");
    EXPECT_EQ(RunProcess("LS.EXE", {}, false, &exitCode, 10000), "machine-ls\n");
    EXPECT_TRUE(machine.Events().join('\n').contains("tool ls []"));
}

TEST(ExecuteCommand, CarriesUtf8BothWays)
{
    TestMachine machine;
    machine.AddTool("echoargs", echoArgs);
    int exitCode = 5;
    EXPECT_EQ(ExecuteCommand("echoargs", { "Zürich", "naïve café" }, false, &exitCode, 120000),
              "[Zürich]\n[naïve café]\n");
    EXPECT_EQ(exitCode, 0);
}

TEST(IsWinPE, FollowsTheMachine)
{
    {
        // The inner block destroys this machine before the next one is built, so the two settings
        // never overlap.
        TestMachine machine(QJsonObject { { "winpe", true } });
        EXPECT_TRUE(IsWinPE());
    }
    TestMachine machine(QJsonObject { { "winpe", false } });
    EXPECT_FALSE(IsWinPE());
}

TEST(IsScsiAdapterPresent, AnswersFromPnputil)
{
    struct Case {
        const char* tool; // body of tools/pnputil, or null for no tool at all
        const char* text;
        bool present;
    };
    // A missing or failing pnputil counts as present; only a successful run whose output lacks the
    // text answers false. The match ignores case, as MegaSAS2 shows. The echo "$@" script prints
    // its own arguments, so that row passes only if pnputil was called with exactly these switches
    // in this order.
    const Case cases[] = {
        { "exit 1", "megasas", true },
        { "echo 'Driver Name: MegaSAS2.inf'; exit 0", "megasas", true },
        { "echo 'Driver Name: storahci.inf'; exit 0", "megasas", false },
        { "echo \"$@\"", "/enum-devices /connected /class SCSIAdapter", true },
        { nullptr, "megasas", true },
    };
    for (const Case& c : cases) {
        TestMachine machine;
        if (c.tool)
            machine.AddTool("pnputil", c.tool);
        EXPECT_EQ(IsScsiAdapterPresent(c.text), c.present) << (c.tool ? c.tool : "no pnputil") << " / " << c.text;
    }
}

TEST(GetOperatingSystemName, NamesTheSystem)
{
    EXPECT_FALSE(GetOperatingSystemName().empty());
}

TEST(TerminateHandlerDeathTest, LogsTheExceptionInFlight)
{
    EXPECT_DEATH(
        {
            try {
                throw std::runtime_error("disk vanished");
            } catch (...) {
                // Called inside the catch block, where the exception is still current and its text
                // can be read.
                TerminateHandler();
            }
        },
        "C\\+\\+ exception caught terminating application: disk vanished");
}

TEST(TerminateHandlerDeathTest, WithoutExceptionLogsNothing)
{
    // The pattern "^$" demands empty error output, yet the process must still end with SIGABRT.
    EXPECT_EXIT(TerminateHandler(), testing::KilledBySignal(SIGABRT), "^$");
}

TEST(InstallCrashHandlersDeathTest, UncaughtExceptionIsLogged)
{
    EXPECT_DEATH(
        {
            InstallCrashHandlers();
            // Nothing catches an exception that leaves a thread's function.
            std::thread([] {
                // The exception leaves the thread's function, so the runtime calls std::terminate
                // and with it the installed handler; join never returns.
                throw std::logic_error("unexpected state");
            }).join();
        },
        "C\\+\\+ exception caught terminating application: unexpected state");
}

TEST(InstallCrashHandlersDeathTest, CrashInAChildLogsAStackTrace)
{
    // After logging, the process must still die from SIGSEGV, so the handler may not swallow the
    // signal. The pattern wants the code c0000005 with an address, then at least one stack entry
    // with a quoted name and an absolute path.
    EXPECT_EXIT(
        {
            InstallCrashHandlers();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV),
        "Caught an unhandled exception code c0000005 at 0x[0-9a-f]+(.|\n)*[0-9a-f]+ :  \"[^\"]+\" \\( 0 \\) in \"/");
}
