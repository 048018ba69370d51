#include "builder/image/SystemReboot.h"

#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

// The restart is recorded by the machine, never performed.
TEST(SystemReboot, RestartIsRecordedOnlyWithThePrivilege)
{
    {
        TestMachine machine;
        rebootSystem();
        const QStringList events = machine.Events().filter("power ");
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events.first().contains("power restart timeout=0 force=1 reason=0x80040001"))
            << events.first().toStdString();
    }
    TestMachine withheld(QJsonObject { { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
    rebootSystem();
    EXPECT_TRUE(withheld.Events().filter("power ").isEmpty());
}
