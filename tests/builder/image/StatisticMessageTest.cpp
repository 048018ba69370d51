#include "builder/image/StatisticMessage.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

TEST(StatisticMessage, OneClientIdForEveryMessageOfARun)
{
    const StatisticMessage first("configuration", "mode", "simple");
    const StatisticMessage second("operation", "success", "true");
    EXPECT_EQ(first.category, "configuration");
    EXPECT_EQ(first.action, "mode");
    EXPECT_EQ(first.label, "simple");
    EXPECT_EQ(first.clientId, second.clientId);
    const QString machine = QString::fromUtf8(QSysInfo::machineUniqueId());
    if (!machine.isEmpty()) {
        EXPECT_EQ(first.clientId, machine);
    } else {
        EXPECT_EQ(first.clientId.size(), 36);
        EXPECT_EQ(first.clientId, first.clientId.toLower());
    }
}

} // namespace
