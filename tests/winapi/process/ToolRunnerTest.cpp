/*
 * Checks how a tool name becomes a program path and how a command line becomes a ToolCommand.
 * Lookup tries the machine's own tools first and then PATH; preparation strips the command
 * interpreter and takes redirections out of the arguments.
 */
#include "winapi/process/ToolRunner.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using winapi::ToolCommand;
using winapi::ToolRunner;

TEST(ToolRunner, FindsMachineToolsBeforePath)
{
    TestMachine machine;
    const QString tool = machine.AddTool("bcdedit.exe", "exit 0");
    const QString ls = machine.AddTool("ls", "exit 0");
    struct Case {
        const char* name;
        QString found;
    };
    // Case, a Windows folder and a missing or present ".exe" make no difference to the match. The
    // machine's "ls" hides the one on PATH, while "sh" was not added and so comes from PATH.
    const Case cases[] = {
        { "bcdedit", tool },
        { "BCDEDIT.EXE", tool },
        { "X:\\Windows\\System32\\bcdedit.exe", tool },
        { "ls", ls },
        { "sh", QStandardPaths::findExecutable("sh") },
        { "sh.exe", QStandardPaths::findExecutable("sh") },
        { "no-such-tool", QString() },
        { "", QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolRunner::FindTool(c.name), c.found) << c.name;

    // A file in tools/ without the executable bit is not a tool.
    machine.WriteFile("tools/plain", "echo");
    EXPECT_TRUE(ToolRunner::FindTool("plain").isEmpty());
}

TEST(ToolRunner, PreparesInterpreterLinesAndRedirections)
{
    TestMachine machine;
    const QString echo = machine.AddTool("echoargs", "exit 0");
    // Drive C: of the machine is this folder, so "C:\out.txt" must turn into drive + "/out.txt".
    const QString drive = QDir(machine.Root()).absolutePath() + "/drives/C";

    // The operator and its target both leave the argument list, wherever they stand: "c" follows
    // the target and is still an argument. "a b" stays one argument.
    ToolCommand command = ToolRunner::Prepare("cmd.exe", { "/C", "echoargs", "a b", ">", "C:\\out.txt", "c" });
    EXPECT_EQ(command.program, echo);
    EXPECT_EQ(command.arguments, (QStringList { "a b", "c" }));
    EXPECT_EQ(command.outputFile, drive + "/out.txt");
    EXPECT_FALSE(command.append);
    EXPECT_TRUE(command.valid);

    command = ToolRunner::Prepare("echoargs", { ">>", "C:\\log.txt" });
    EXPECT_TRUE(command.append);
    EXPECT_EQ(command.outputFile, drive + "/log.txt");

    // Only a bare operator redirects.
    command = ToolRunner::Prepare("echoargs", { "> x", ">x", "1>", "x>" });
    EXPECT_EQ(command.arguments, (QStringList { "> x", ">x", "1>", "x>" }));
    EXPECT_TRUE(command.outputFile.isEmpty());

    // A redirection with no target, an empty one or one on a share that cannot be mapped makes the
    // command invalid.
    EXPECT_FALSE(ToolRunner::Prepare("echoargs", { ">" }).valid);
    EXPECT_FALSE(ToolRunner::Prepare("echoargs", { ">>", "" }).valid);
    EXPECT_FALSE(ToolRunner::Prepare("echoargs", { ">", "\\\\server\\unattached\\f" }).valid);

    // The interpreter alone names no tool.
    EXPECT_TRUE(ToolRunner::Prepare("cmd", { "/c" }).program.isEmpty());
}
