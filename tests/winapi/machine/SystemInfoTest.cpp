/*
 * Checks where GetNativeSystemInfo takes its processor architecture from: the "architecture" text
 * of the machine description when there is one, otherwise the host that uname reports. A text such
 * as "sparc" gives PROCESSOR_ARCHITECTURE_UNKNOWN, not the host's value.
 */
#include "support/TestMachine.h"

#include "winapi/machine/SystemInfo.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/utsname.h>

TEST(NativeSystemInfo, ArchitectureFromTheDescriptionElseThisHost)
{
    TestMachine machine;
    const std::pair<const char*, WORD> rows[] = {
        { "x64", PROCESSOR_ARCHITECTURE_AMD64 },     { "ARM64", PROCESSOR_ARCHITECTURE_ARM64 },
        { "x86", PROCESSOR_ARCHITECTURE_INTEL },     { "arm", PROCESSOR_ARCHITECTURE_ARM },
        { "sparc", PROCESSOR_ARCHITECTURE_UNKNOWN },
    };
    for (const auto& [name, architecture] : rows) {
        machine.SetDescription(QJsonObject { { "architecture", name } });
        SYSTEM_INFO info {};
        GetNativeSystemInfo(&info);
        EXPECT_EQ(info.wProcessorArchitecture, architecture) << name;
        EXPECT_GT(info.dwNumberOfProcessors, 0u);
        EXPECT_GE(info.dwPageSize, 4096u);
    }
    // An empty description removes the last row's "sparc", so the host fallback is reached. On
    // hosts other than x86_64 and aarch64 no architecture is checked.
    machine.SetDescription(QJsonObject {});
    SYSTEM_INFO info {};
    GetNativeSystemInfo(&info);
    utsname host {};
    ASSERT_EQ(uname(&host), 0);
    if (std::string(host.machine) == "x86_64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    } else if (std::string(host.machine) == "aarch64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);
    }
}
