/*
 * Checks which copy of a command-line tool a RAID class settles on. The first object searches
 * before the helper folder holds a copy and must end in the machine's folder; a second object
 * searches after one is put there.
 */
#include "Device/Raid/AdaptecSasRaid.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The helper folder beside the program comes before the machine's tools/ folder.
TEST(RaidHelperFolderTest, HelperFolderFirstThenMachineTools)
{
    TestMachine machine;
    FakeRaidTool tool(machine);
    tool.Install({ "arcconf" });
    const QString helpers = QCoreApplication::applicationDirPath() + QStringLiteral("/RaidHelpers");
    Raid::AdaptecSasRaid fromTools;
    ASSERT_TRUE(fromTools.FindHelperTool("arcconf", 0));
    EXPECT_EQ(fromTools.GetHelperToolPath(0), machine.Path("tools/arcconf").toStdString());

    ASSERT_TRUE(FakeRaidTool::InstallInto(helpers, QStringLiteral("arcconf")));
    Raid::AdaptecSasRaid fromHelpers;
    EXPECT_TRUE(fromHelpers.FindHelperTool("arcconf", 0));
    const std::string found = fromHelpers.GetHelperToolPath(0);
    // Checks since the install are EXPECT, because an ASSERT would return early and leave the
    // folder behind.
    QFile::remove(helpers + QStringLiteral("/arcconf"));
    QDir().rmdir(helpers);
    EXPECT_EQ(found, QDir::toNativeSeparators(helpers + QStringLiteral("/arcconf")).toStdString());
}
