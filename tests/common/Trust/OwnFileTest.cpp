#include "common/Trust/OwnFile.h"

#include "TrustTestSupport.h"

#include "support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Common::Trust;

using TrustTestSupport::ModeOf;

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

namespace {

QByteArray ContentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A log written for one run: this user's own file is used as it is or emptied under a
// lock; a file held by another writer, or one that is refused, sends the log beside it,
// whose first line says why.
TEST(OwnFileTest, OpenOrBesideUsesThePathOrSaysWhyNot)
{
    enum class Setup { Own, Held, Link };
    const struct {
        const char* name;
        Setup setup;
        OwnFile::Mode mode;
        bool beside;
        QByteArray content; // what the file used holds once the line below is written
        const char* why;    // in the side file's first line
    } cases[] = {
        { "own file, emptied", Setup::Own, OwnFile::Mode::Empty, false, "new\n", nullptr },
        { "own file, appended", Setup::Own, OwnFile::Mode::Append, false, "old\nnew\n", nullptr },
        { "held by another writer", Setup::Held, OwnFile::Mode::Empty, true, {},
          "is being written by another running instance, so this one logs to " },
        { "a link", Setup::Link, OwnFile::Mode::Append, true, {}, "is not a regular file of this user" },
        { "a link, emptied", Setup::Link, OwnFile::Mode::Empty, true, {}, "is not a regular file of this user" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("debug.txt"));
        const QString target = folder.filePath(QStringLiteral("target.txt"));
        int holder = -1;
        if (c.setup == Setup::Link) {
            {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("old\n");
            }
            ASSERT_TRUE(QFile::link(target, path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old\n");
        }
        if (c.setup == Setup::Held) {
            holder = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }

        const OwnFile::Opened opened = OwnFile::OpenOrBeside(path, c.mode);
        ASSERT_GE(opened.fd, 0);
        const QString beside = OwnFile::PathBeside(path);
        EXPECT_EQ(opened.path, c.beside ? beside : path);
        EXPECT_TRUE(OwnFile::WriteAll(opened.fd, "new\n"));
        ::close(opened.fd);
        if (holder >= 0)
            ::close(holder);
        if (c.beside) {
            const QList<QByteArray> lines = ContentOf(beside).split('\n');
            ASSERT_EQ(lines.size(), 3);
            EXPECT_TRUE(lines[0].startsWith(QFile::encodeName(path) + ' ')) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(c.why)) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(QFile::encodeName(beside) + '.')) << lines[0].toStdString();
            EXPECT_EQ(lines[1], "new");
            EXPECT_EQ(ContentOf(c.setup == Setup::Link ? target : path), "old\n") << "left as it was";
        } else {
            EXPECT_EQ(ContentOf(path), c.content);
            EXPECT_FALSE(QFileInfo::exists(beside));
        }
        EXPECT_EQ(ModeOf(opened.path), 0600u);
    }
}

// The side file's name keeps the suffixes, so the log is still found by its kind.
TEST(OwnFileTest, PathBesideNamesThisProcess)
{
    const QString pid = QString::number(::getpid());
    EXPECT_EQ(OwnFile::PathBeside(QStringLiteral("/tmp/debug.txt")), QStringLiteral("/tmp/debug-%1.txt").arg(pid));
    EXPECT_EQ(OwnFile::PathBeside(QStringLiteral("/tmp/a.tar.gz")), QStringLiteral("/tmp/a-%1.tar.gz").arg(pid));
    EXPECT_EQ(OwnFile::PathBeside(QStringLiteral("/tmp/log")), QStringLiteral("/tmp/log-%1").arg(pid));
}

// A reader told why a file was left out can name it in what it writes instead.
TEST(OwnFileTest, OpenForReadSaysWhyNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString own = folder.filePath(QStringLiteral("own"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(own, folder.filePath(QStringLiteral("link"))));
    const QString twice = folder.filePath(QStringLiteral("twice"));
    {
        QFile file(twice);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::link(QFile::encodeName(twice).constData(),
                     QFile::encodeName(folder.filePath(QStringLiteral("twice-again"))).constData()),
              0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const struct {
        const char* name;
        QString why;
    } cases[] = {
        { "link", QStringLiteral("is a link") },
        { "twice", QStringLiteral("has more than one link") },
        { "folder", QStringLiteral("is not a regular file") },
        { "missing", QString::fromLocal8Bit(::strerror(ENOENT)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_EQ(OwnFile::OpenForRead(folder.filePath(QLatin1String(c.name)), &why), -1);
        EXPECT_EQ(why, c.why);
    }
    QString why;
    const int fd = OwnFile::OpenForRead(own, &why);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(why.isEmpty());
    ::close(fd);
}
