#include "builder/services/PartFile.h"
#include "builder/services/RunFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct Earlier {
    QTemporaryDir folder;
    QString target = folder.filePath("medium.iso");
    Earlier()
    {
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
};

} // namespace

// Whole, the part replaces the target; given up (a failure) or cut off (an interruption that
// ends the run at once), it is gone and the earlier target is as it was.
TEST(PartFile, ReplacesTheTargetOnlyWhenCommitted)
{
    {
        Earlier earlier;
        PartFile part(earlier.target);
        ASSERT_TRUE(part.open());
        ASSERT_TRUE(part.write("new medium", 10));
        EXPECT_EQ(Content(earlier.target), "earlier");
        ASSERT_TRUE(part.commit()) << part.errorString().toStdString();
        EXPECT_EQ(Content(earlier.target), "new medium");
        EXPECT_EQ(Entries(earlier.folder), QStringList { "medium.iso" });
    }
    {
        Earlier earlier;
        {
            PartFile part(earlier.target);
            ASSERT_TRUE(part.open());
            ASSERT_TRUE(part.write("half", 4));
            EXPECT_EQ(Entries(earlier.folder).size(), 2);
        }
        EXPECT_EQ(Content(earlier.target), "earlier");
        EXPECT_EQ(Entries(earlier.folder), QStringList { "medium.iso" });
    }
    {
        Earlier earlier;
        PartFile part(earlier.target);
        ASSERT_TRUE(part.open());
        ASSERT_TRUE(part.write("half", 4));
        // What a second signal does before the process ends.
        RunFolders::removeHeld();
        EXPECT_EQ(Entries(earlier.folder), QStringList { "medium.iso" });
        EXPECT_EQ(Content(earlier.target), "earlier");
        EXPECT_FALSE(part.commit());
        EXPECT_EQ(Content(earlier.target), "earlier");
    }
}
