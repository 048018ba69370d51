#include "common/Trust/OwnFile.h"

#include "support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Common::Trust;

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Whatever another user planted is refused by every way in, and left as it was.
TEST(OwnFileTest, PlantedNamesAreRefusedAndLeftAlone)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        ASSERT_TRUE(planted.Plant(kind, QStringLiteral("name")));
        const QString path = QDir(planted.Shared()).filePath(QStringLiteral("name"));
        const PlantedFiles::State before = PlantedFiles::StateOf(path);
        EXPECT_EQ(OwnFile::OpenForAppend(path), -1);
        EXPECT_EQ(OwnFile::OpenForRead(path), -1);
        EXPECT_EQ(OwnFile::CreateExclusive(path), -1);
        QByteArray content;
        EXPECT_FALSE(OwnFile::ReadAll(path, content));
        EXPECT_TRUE(content.isEmpty());
        EXPECT_TRUE(PlantedFiles::StateOf(path) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
    }
}

// A file of this user is used; one with a second link is not, as that link may be where
// another user reads it.
TEST(OwnFileTest, OwnFileWithOneLinkOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    int fd = OwnFile::OpenForAppend(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "one\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(ModeOf(path), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    fd = OwnFile::OpenForAppend(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(path), 0600u) << "made the user's alone again";
    QByteArray content;
    EXPECT_TRUE(OwnFile::ReadAll(path, content));
    EXPECT_EQ(content, "one\n");
    EXPECT_EQ(OwnFile::CreateExclusive(path), -1) << "it exists";

    const QString second = folder.filePath(QStringLiteral("second"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    EXPECT_EQ(OwnFile::OpenForAppend(path), -1);
    EXPECT_EQ(OwnFile::OpenForRead(path), -1);
    EXPECT_FALSE(OwnFile::ReadAll(path, content));
}

TEST(OwnFileTest, TrustedFolderIsTheUsersAndWritableByNoOneElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        mode_t mode;
        bool otherOwner;
        bool trusted;
    } cases[] = {
        { 0700, false, true },  { 0755, false, true },   { 0775, false, false },
        { 0757, false, false }, { 01777, false, false }, { 0700, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode << (c.otherOwner ? " another user's" : ""));
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "another user's folder left out: giving a folder away needs root" << std::endl;
            continue;
        }
        ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), c.otherOwner ? 65534 : ::geteuid(), -1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), c.mode), 0);
        EXPECT_EQ(OwnFile::IsTrustedFolder(folder.path()), c.trusted);
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), ::geteuid(), -1), 0);
    EXPECT_FALSE(OwnFile::IsTrustedFolder(folder.filePath(QStringLiteral("missing"))));
}
