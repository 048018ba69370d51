/*
 * Feeds command lines through two table-driven tests, one for splitting into arguments and one for
 * replacing %NAME% variables. Each row pairs an input with its exact result, and the input is
 * printed when a row fails.
 */
#include "winapi/process/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using winapi::CommandLine;

TEST(CommandLine, SplitsAsWindowsProgramsDo)
{
    struct Row {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Row rows[] = {
        { "diskpart /s C:\\x.txt", { "diskpart", "/s", "C:\\x.txt" } },
        { "  a\t b  ", { "a", "b" } },
        { "\"C:\\Program Files\\t.exe\" \"a b\" c", { "C:\\Program Files\\t.exe", "a b", "c" } },
        { "a\\\\\"b c\"", { "a\\b c" } }, // 2n backslashes: n, and the quote opens
        { "a\\\\\\\"b", { "a\\\"b" } },   // 2n+1: n and a literal quote
        { "a\\b\\\\c", { "a\\b\\\\c" } }, // no quote after: kept as written
        { "\"a\"\"b\"", { "a\"b" } },     // "" inside quotes is one quote
        { "\"open to the end", { "open to the end" } },
        { "x \"\" y", { "x", "", "y" } },
        { "", {} },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CommandLine::Split(row.line), row.arguments) << row.line;
    }
}

TEST(CommandLine, ExpandsVariables)
{
    // Names match in any letter case and unknown ones stay as written. In "%NoSuch%SystemDrive%"
    // the first pair names nothing, so "%NoSuch" is kept and the second percent sign opens a new
    // name, giving "%NoSuchC:".
    const std::pair<const char*, const char*> rows[] = {
        { "%SystemRoot%\\System32\\bcdboot.exe", "C:\\Windows\\System32\\bcdboot.exe" },
        { "%SYSTEMROOT% %windir% %SystemDrive%", "C:\\Windows C:\\Windows C:" },
        { "100% done", "100% done" },
        { "%NoSuchVariable%", "%NoSuchVariable%" },
        { "%NoSuch%SystemDrive%", "%NoSuchC:" },
        { "%%", "%%" },
        { "%", "%" },
    };
    for (const auto& [line, expanded] : rows) {
        EXPECT_EQ(CommandLine::ExpandVariables(line), expanded) << line;
    }
}
