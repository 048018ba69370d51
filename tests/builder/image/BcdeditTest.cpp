#include "builder/image/Bcdedit.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Bcdedit, SilentSuccessGivesAnEmptyOutput)
{
    TestMachine machine;
    machine.AddTool("bcdedit", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/../args\"\nexit 0\n");
    QString output = "stale";
    EXPECT_TRUE(runBcdedit({ "/store", "C:\\x y\\BCD", "/set" }, output));
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(machine.ReadFile("args"), "/store|C:\\x y\\BCD|/set|");
}

TEST(Bcdedit, OutputIsUtf8)
{
    TestMachine machine;
    machine.AddTool("bcdedit", "printf 'Vorgang erfolgreich beendet \\303\\244\\n'\n");
    QString output;
    EXPECT_TRUE(runBcdedit({ "/enum" }, output));
    EXPECT_EQ(output, QString::fromUtf8("Vorgang erfolgreich beendet \xc3\xa4\n"));
}

TEST(Bcdedit, FailuresAreFalseWithOutputUntouched)
{
    struct Case {
        const char* name;
        const char* body; // nullptr: a bcdedit that cannot be started
        const char* error;
    };
    const Case cases[] = {
        { "exit code", "echo partial\necho 'The store could not be opened.' >&2\nexit 1\n",
          "Error: The store could not be opened." },
        { "crash", "kill -KILL $$\n", "Error:" },
        { "not startable", nullptr, "Error:" },
        { "timeout", "exec sleep 60\n", "Error: timed out after 200 ms" },
    };
    for (const Case& c : cases) {
        TestMachine machine;
        if (c.body) {
            machine.AddTool("bcdedit", c.body);
        } else {
            // Without a machine tool the stand-in's own bcdedit would answer.
            ASSERT_TRUE(machine.WriteFile("tools/bcdedit", "#!/nonexistent/interpreter\n"));
            QFile::setPermissions(machine.Path("tools/bcdedit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        LogCapture log;
        QString output = "kept";
        EXPECT_FALSE(runBcdedit({ "/set", "{globalsettings}", "highestmode", "on" }, output, 200)) << c.name;
        EXPECT_EQ(output, "kept") << c.name;
        EXPECT_TRUE(log.Contains("Command failed: bcdedit /set {globalsettings} highestmode on")) << c.name;
        EXPECT_TRUE(log.Contains(c.error)) << c.name << " " << log.Messages().join('\n').toStdString();
    }
}
