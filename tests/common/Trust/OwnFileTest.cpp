#include "common/Trust/OwnFile.h"

#include "TrustTestSupport.h"

#include "support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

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
        const char* why; // empty when trusted
    } cases[] = {
        { 0700, false, "" },
        { 0755, false, "" },
        { 0775, false, "may be written by other users" },
        { 0757, false, "may be written by other users" },
        { 01777, false, "may be written by other users" },
        { 0700, true, "belongs to another user" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode << (c.otherOwner ? " another user's" : ""));
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "another user's folder left out: giving a folder away needs root" << std::endl;
            continue;
        }
        ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), c.otherOwner ? 65534 : ::geteuid(), -1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), c.mode), 0);
        QString why;
        EXPECT_EQ(OwnFile::IsTrustedFolder(folder.path(), &why), *c.why == 0);
        EXPECT_EQ(why, QLatin1String(c.why));
        EXPECT_EQ(OwnFile::IsTrustedFolder(folder.path()), *c.why == 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), ::geteuid(), -1), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
    EXPECT_FALSE(OwnFile::IsTrustedFolder(folder.filePath(QStringLiteral("missing"))));
    QFile file(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString why;
    EXPECT_FALSE(OwnFile::IsTrustedFolder(file.fileName(), &why));
    EXPECT_EQ(why, QStringLiteral("is not a folder"));
}

// A file that chooses what a program does is read only from a folder of this user's own
// that no one else may write, and then only as this user's own regular file: nothing is
// reached through a link, and a FIFO is never waited on.
TEST(OwnFileTest, ASettingIsReadOnlyFromTheUsersOwnFolder)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString own = base.filePath(QStringLiteral("own"));
    const QString shared = base.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(own) && QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString secret = base.filePath(QStringLiteral("secret"));
    for (const QString& path : { secret, QDir(own).filePath("file"), QDir(shared).filePath("file") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("console\n");
    }
    ASSERT_TRUE(QFile::link(secret, QDir(own).filePath("link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(own).filePath("fifo")).constData(), 0600), 0);
    for (const auto& [name, mode] : { std::pair { "group-writable", 0660 }, std::pair { "world-writable", 0666 } }) {
        QFile file(QDir(own).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::fchmod(file.handle(), static_cast<mode_t>(mode)), 0);
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        QFile file(QDir(own).filePath("theirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::fchown(file.handle(), 65534, 65534), 0);
    }
    const struct {
        const char* name;
        QString path;
        const char* why; // empty when read
    } cases[] = {
        { "own file in own folder", QDir(own).filePath("file"), "" },
        { "own file in a shared folder", QDir(shared).filePath("file"), "its folder may be written by other users" },
        { "a link", QDir(own).filePath("link"), "the file is a link" },
        { "a FIFO", QDir(own).filePath("fifo"), "the file is not a regular file" },
        { "another user's file", QDir(own).filePath("theirs"), "the file belongs to another user" },
        // Whoever may write it would choose what it says.
        { "a file its group may write", QDir(own).filePath("group-writable"),
          "the file may be written by other users" },
        { "a file anyone may write", QDir(own).filePath("world-writable"), "the file may be written by other users" },
        { "missing", QDir(own).filePath("missing"), "the file cannot be opened (No such file or directory)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QLatin1String(c.name) == QLatin1String("another user's file") && !root) {
            std::cout << "another user's file left out: giving a file away needs root" << std::endl;
            continue;
        }
        QString why;
        const int fd = OwnFile::OpenForReadInOwnFolder(c.path, &why);
        EXPECT_EQ(fd >= 0, *c.why == 0);
        EXPECT_EQ(why, QLatin1String(c.why));
        if (fd >= 0)
            ::close(fd);
    }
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
        { "held by another writer",
          Setup::Held,
          OwnFile::Mode::Empty,
          true,
          {},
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
        const QString beside = opened.path;
        if (c.beside) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^debug-[A-Za-z0-9]{6}\\.txt$"))
                            .match(QFileInfo(beside).fileName())
                            .hasMatch())
                << beside.toStdString();
        }
        EXPECT_EQ(QFileInfo(opened.path).dir(), QDir(folder.path()));
        EXPECT_EQ(opened.note.isEmpty(), !c.beside);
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
            EXPECT_EQ(lines[0], opened.note.toUtf8());
            EXPECT_EQ(lines[1], "new");
            EXPECT_EQ(ContentOf(c.setup == Setup::Link ? target : path), "old\n") << "left as it was";
        } else {
            EXPECT_EQ(ContentOf(path), c.content);
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System).size(), 1);
        }
        EXPECT_EQ(ModeOf(opened.path), 0600u);
    }
}

// The side file's name cannot be planted ahead: with the log's name and every name made
// of it and a process number taken by links, the log still opens, beside them, under a
// name of its own that keeps the suffixes; where no file can be made, note says why.
TEST(OwnFileTest, TheSideFileCannotBePlantedAhead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString victim = folder.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
    }
    const struct {
        const char* name;
        QRegularExpression side;
    } cases[] = {
        { "debug.txt", QRegularExpression(QStringLiteral("^debug-[A-Za-z0-9]{6}\\.txt$")) },
        { "a.tar.gz", QRegularExpression(QStringLiteral("^a-[A-Za-z0-9]{6}\\.tar\\.gz$")) },
        { "log", QRegularExpression(QStringLiteral("^log-[A-Za-z0-9]{6}$")) },
    };
    const QByteArray target = QFile::encodeName(victim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.name));
        // Every process number for the log's name; this process's own for the other forms.
        if (&c == &cases[0]) {
            ASSERT_TRUE(PlantedFiles::LinkEveryProcessName(folder.path(), QLatin1String(c.name), victim));
        } else {
            const QFileInfo wanted(path);
            const QString suffix = wanted.completeSuffix().isEmpty() ? QString() : '.' + wanted.completeSuffix();
            const QString own
                = folder.filePath(QStringLiteral("%1-%2%3").arg(wanted.baseName()).arg(::getpid()).arg(suffix));
            for (const QString& name : { path, own })
                ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(name).constData()), 0);
        }
        for (const OwnFile::Mode mode : { OwnFile::Mode::Empty, OwnFile::Mode::Append }) {
            const OwnFile::Opened opened = OwnFile::OpenOrBeside(path, mode);
            ASSERT_GE(opened.fd, 0);
            EXPECT_TRUE(c.side.match(QFileInfo(opened.path).fileName()).hasMatch()) << opened.path.toStdString();
            EXPECT_EQ(QFileInfo(opened.path).dir(), QDir(folder.path()));
            EXPECT_FALSE(QFileInfo(opened.path).isSymLink());
            EXPECT_EQ(ModeOf(opened.path), 0600u);
            EXPECT_EQ(opened.note, OwnFile::RefusalLine(path, opened.path));
            EXPECT_TRUE(OwnFile::WriteAll(opened.fd, "line\n"));
            ::close(opened.fd);
            EXPECT_EQ(ContentOf(opened.path), opened.note.toUtf8() + "\nline\n");
        }
    }
    EXPECT_EQ(ContentOf(victim), "keep\n");

    const QString nowhere = folder.filePath(QStringLiteral("missing/debug.txt"));
    const OwnFile::Opened none = OwnFile::OpenOrBeside(nowhere, OwnFile::Mode::Empty);
    EXPECT_EQ(none.fd, -1);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_EQ(none.note,
              nowhere
                  + QStringLiteral(" is not a regular file of this user, and no file could be made "
                                   "beside it (No such file or directory), so this instance keeps "
                                   "no log."));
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
    {
        QFile file(folder.filePath(QStringLiteral("writable")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::fchmod(file.handle(), 0666), 0);
    }
    const struct {
        const char* name;
        QString why;
    } cases[] = {
        { "link", QStringLiteral("is a link") },
        { "writable", QStringLiteral("may be written by other users") },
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

// A file the operator names is taken as named (a link is followed) but only when it is a
// regular file of this user's own that no one else may write; a FIFO is refused at once,
// never waited on, and what is read is bounded.
TEST(OwnFileTest, ANamedFileIsTheUsersOwnToWriteAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto make = [&](const char* name, mode_t mode, const QByteArray& content = "disk=all\n") {
        const QString path = folder.filePath(QLatin1String(name));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
            && ::fchmod(file.handle(), mode) == 0;
    };
    ASSERT_TRUE(make("own", 0644));
    ASSERT_TRUE(make("everyones", 0666));
    ASSERT_TRUE(make("groups", 0620));
    ASSERT_TRUE(make("large", 0600, QByteArray(101, 'x')));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("own")), folder.filePath(QStringLiteral("link"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(make("foreign", 0644));
        ASSERT_EQ(::chown(QFile::encodeName(folder.filePath(QStringLiteral("foreign"))).constData(), 65534, 65534), 0);
    }
    const struct {
        const char* name;
        QString why; // empty: read
    } cases[] = {
        { "own", {} },
        { "link", {} },
        { "everyones", QStringLiteral("the file may be written by other users") },
        { "groups", QStringLiteral("the file may be written by other users") },
        { "fifo", QStringLiteral("the file is not a regular file") },
        { "folder", QStringLiteral("the file is not a regular file") },
        { "foreign", QStringLiteral("the file belongs to another user") },
        { "large", QStringLiteral("the file is larger than 100 bytes") },
        { "missing", QStringLiteral("the file cannot be opened (%1)").arg(QString::fromLocal8Bit(::strerror(ENOENT))) },
    };
    for (const auto& c : cases) {
        if (!root && std::strcmp(c.name, "foreign") == 0)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.name));
        std::string content;
        std::string why;
        EXPECT_EQ(OwnFile::ReadNamedFile(path.toStdString(), 100, content, why), c.why.isEmpty());
        EXPECT_EQ(QString::fromStdString(why), c.why);
        EXPECT_EQ(content, c.why.isEmpty() ? "disk=all\n" : "");
        QString openWhy;
        const int fd = OwnFile::OpenNamedForRead(path, &openWhy);
        if (fd >= 0)
            ::close(fd);
        if (std::strcmp(c.name, "large") != 0) {
            EXPECT_EQ(fd >= 0, c.why.isEmpty());
            EXPECT_EQ(openWhy, c.why);
        }
    }
}
