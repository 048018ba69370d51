/*
 * Checks that a name, with or without a folder, gains the Qt resource prefix ":/".
 */
#include "common/Utils/ResourcePath.h"

#include <gtest/gtest.h>

TEST(ResourcePathTest, PrefixesTheResourceRoot)
{
    EXPECT_EQ(Common::Utils::ResourcePath(QStringLiteral("EULA.html")), QStringLiteral(":/EULA.html"));
    EXPECT_EQ(Common::Utils::ResourcePath(QStringLiteral("Images/logo.png")), QStringLiteral(":/Images/logo.png"));
}
