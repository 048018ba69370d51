#include "builder/image/ProcessPrivilege.h"

#include "winapi/security/Security.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

TEST(ProcessPrivilege, EnabledDisabledWithheldAndUnknown)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
    LogCapture log;
    EXPECT_TRUE(setProcessPrivilege(L"SeBackupPrivilege", true));
    EXPECT_TRUE(winapi::IsPrivilegeEnabled("SeBackupPrivilege"));
    EXPECT_TRUE(setProcessPrivilege(L"SeBackupPrivilege", false));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeBackupPrivilege"));
    EXPECT_TRUE(log.Messages().isEmpty());

    EXPECT_FALSE(setProcessPrivilege(L"SeShutdownPrivilege", true));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    EXPECT_TRUE(log.Contains("Failed to set process privilege state \"SeShutdownPrivilege\" true"));
    EXPECT_FALSE(setProcessPrivilege(L"SeShutdownPrivilege", false));
    EXPECT_TRUE(log.Contains("Failed to set process privilege state \"SeShutdownPrivilege\" false"));

    EXPECT_FALSE(setProcessPrivilege(L"SeNoSuchPrivilege", true));
    EXPECT_TRUE(log.Contains(QString("LookupPrivilegeValue failed: %1").arg(ERROR_NO_SUCH_PRIVILEGE)));
}
