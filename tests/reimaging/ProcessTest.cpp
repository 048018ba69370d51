#include "reimaging/Process.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <string>

TEST(ImagingProcess, ExitCodesAndOutput)
{
    TestMachine machine;
    machine.AddTool("fails.exe", "exit 3");
    machine.AddTool("chatty", "echo one; echo two >&2; echo three; echo four >&2");
    machine.AddTool("echoargs", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    // Executable, but no program the system can start.
    machine.WriteFile("tools/garbage",
                      QByteArray("\x7f"
                                 "ELF\x01\x02",
                                 6));
    QFile(machine.Path("tools/garbage")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    struct Row {
        const char* line;
        std::int32_t exitCode;
        const char* output;
    };
    const Row rows[] = {
        { "fails", 3, "" },
        { "fails.exe /x", 3, "" },
        // Standard error arrives in the same pipe, in the order written.
        { "chatty", 0, "one\ntwo\nthree\nfour\n" },
        { "echoargs \"a b\" c\\\"d %SystemRoot%\\System32 %NoSuchVariable%", 0,
          "[a b][c\"d][C:\\Windows\\System32][%NoSuchVariable%]" },
        { "no-such-tool /x", 9009,
          "'no-such-tool' is not recognized as an internal or external command,\r\noperable program or batch "
          "file.\r\n" },
        { "garbage", -1, "" },
    };
    for (const Row& row : rows) {
        std::string output;
        EXPECT_EQ(tov::imaging::run_command(row.line, &output), row.exitCode) << row.line;
        EXPECT_EQ(output, row.output) << row.line;
    }
    // Without output wanted only the exit code comes back.
    EXPECT_EQ(tov::imaging::run_command("fails"), 3);
    EXPECT_EQ(tov::imaging::run_command("no-such-tool"), 9009);
}
