#include "common/Options/OptionKinds.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

TEST(OptionKindsTest, NamesToCodes)
{
    EXPECT_EQ(ExitOptionFromString("exit only"), ExitOption::ExitOnly);
    EXPECT_EQ(ExitOptionFromString("Exit"), ExitOption::NoButtons);
    EXPECT_EQ(ExitOptionFromString("EXIT, REBOOT AND SHUTDOWN"), ExitOption::ExitRebootAndShutdown);
    EXPECT_EQ(SambaSecurityFromString("ntlmv2I"), SambaSecurity::NtlmV2i);
    EXPECT_EQ(SambaSecurityFromString("NTLMV2"), SambaSecurity::NtlmV2);
    EXPECT_EQ(SambaSecurityFromString("Kerberos"), SambaSecurity::None);
    EXPECT_EQ(SelfTestTypeFromString("SHORT"), SelfTestType::Short);
    EXPECT_EQ(SelfTestTypeFromString("abort"), SelfTestType::Abort);
    EXPECT_EQ(SelfTestTypeFromString("Long"), SelfTestType::Undefined);
}

TEST(OptionKindsTest, EmptyOrUnset)
{
    EXPECT_TRUE(IsEmptyOrUnset(""));
    EXPECT_TRUE(IsEmptyOrUnset("unset"));
    EXPECT_FALSE(IsEmptyOrUnset("Unset"));
    EXPECT_FALSE(IsEmptyOrUnset(" "));
}
