/*
 * Checks PrivateFolder on a real temporary directory. Two folders made from the same parent and
 * prefix must differ, carry owner-only modes and vanish when their scope closes; the path is kept
 * outside that scope so that the removal can be seen. A folder below a parent that does not exist
 * must report itself invalid and refuse writes.
 */
#include "common/Trust/PrivateFolder.h"

#include "common/Trust/OwnFile.h"

#include "TrustTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Common::Trust::PrivateFolder;
namespace OwnFile = Common::Trust::OwnFile;

using TrustTestSupport::ModeOf;

} // namespace

// Each run gets a folder of its own, 0700, whose files are written anew and which goes
// with everything in it.
TEST(PrivateFolderTest, MadeExclusivelyPrivateAndRemoved)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    QString path;
    {
        const PrivateFolder first(parent.path(), QStringLiteral("Run"));
        const PrivateFolder second(parent.path(), QStringLiteral("Run"));
        ASSERT_TRUE(first.IsValid());
        ASSERT_TRUE(second.IsValid());
        EXPECT_NE(first.Path(), second.Path());
        path = first.Path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Run-")));
        EXPECT_EQ(ModeOf(path), 0700u);
        EXPECT_TRUE(first.WriteFile(QStringLiteral("script.ps1"), "first"));
        // The second write must replace the content: the read below expects second alone, not
        // firstsecond.
        EXPECT_TRUE(first.WriteFile(QStringLiteral("script.ps1"), "second"));
        QByteArray content;
        EXPECT_TRUE(OwnFile::ReadAll(first.FilePath(QStringLiteral("script.ps1")), content));
        EXPECT_EQ(content, "second");
        EXPECT_EQ(ModeOf(first.FilePath(QStringLiteral("script.ps1"))), 0600u);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // The empty listing covers second as well, whose path was not kept.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const PrivateFolder missing(parent.filePath(QStringLiteral("no/such")), QStringLiteral("Run"));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(missing.WriteFile(QStringLiteral("x"), "x"));
}
