/*
 * Starts a scripted tool detached and checks the recorded event and the arguments it received,
 * then checks two names that must not start.
 */
#include "winapi/process/ToolRunner.h"

#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(DetachedTool, StartsTheMachinesToolRecordsTheRunAndLeavesItToItself)
{
    TestMachine machine;
    // The script writes one argument per line into the folder above its own, which the test reads
    // as detached-args.
    machine.AddTool(QStringLiteral("taskkill"),
                    QStringLiteral("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../detached-args\""));
    ASSERT_TRUE(winapi::ToolRunner::StartDetached(QStringLiteral("taskkill.exe"),
                                                  { QStringLiteral("/IM"), QStringLiteral("sysprep.exe") }));
    EXPECT_TRUE(machine.Events().contains(QStringLiteral("tool taskkill [\"/IM\",\"sysprep.exe\"]")))
        << machine.Events().join('\n').toStdString();
    // Nothing waits for a detached process, so the file is polled until its last line is complete;
    // reading at once could find it absent or half written.
    ASSERT_TRUE(WaitUntil([&] {
        return machine.ReadFile(QStringLiteral("detached-args")).endsWith("sysprep.exe\n");
    }));
    EXPECT_EQ(machine.ReadFile(QStringLiteral("detached-args")), "/IM\nsysprep.exe\n");

    // A tool the machine lacks, and a built-in whose output nobody would read, do not start.
    EXPECT_FALSE(winapi::ToolRunner::StartDetached(QStringLiteral("no-such-tool.exe"), {}));
    // The attempt is recorded even though nothing started.
    EXPECT_TRUE(machine.Events().contains(QStringLiteral("tool no-such-tool.exe []")));
    EXPECT_FALSE(winapi::ToolRunner::StartDetached(QStringLiteral("mountvol.exe"), {}));
}
