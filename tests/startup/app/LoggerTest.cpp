#include "startup/app/Logger.h"

#include "support/PlantedFiles.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(LoggerTest, OnlyWarningsAndWorseWithALocationCarryIt)
{
    const QMessageLogContext located("App.cpp", 42, "f", "default");
    const QMessageLogContext unlocated;
    struct Case {
        QtMsgType type;
        const QMessageLogContext* context;
        const char* level;
        bool suffix;
    };
    const Case cases[] = {
        { QtDebugMsg, &located, "DEBUG", false },       { QtInfoMsg, &located, "INFO", false },
        { QtWarningMsg, &located, "WARNING", true },    { QtCriticalMsg, &located, "CRITICAL", true },
        { QtWarningMsg, &unlocated, "WARNING", false },
    };
    for (const Case& c : cases) {
        const QString line = Logger::formatMessage(c.type, *c.context, QStringLiteral("text"));
        SCOPED_TRACE(line.toStdString());
        const QRegularExpression format(
            QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[%1\\] text%2$")
                .arg(QLatin1String(c.level), c.suffix ? QStringLiteral(" \\(App\\.cpp:42\\)") : QString()));
        EXPECT_TRUE(format.match(line).hasMatch());
    }
}

// Each run appends a section: the start banner opens with a line break and the end banner
// closes without one, so the second run's banner follows the first run's last rule after
// exactly one line break. Lines written while the log is closed go nowhere.
TEST(LoggerTest, TwoRunsLeaveTwoSectionsOneLineBreakApart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("logs/debug.txt"));
    const QMessageLogContext unlocated;
    Logger& logger = Logger::instance();
    for (const char* run : { "first", "second" }) {
        logger.open(path);
        ASSERT_EQ(logger.fileName(), path);
        Logger::messageHandler(QtDebugMsg, unlocated, QStringLiteral("Moving to action: \"%1\"").arg(run));
        logger.close();
        EXPECT_TRUE(logger.fileName().isEmpty());
        Logger::messageHandler(QtDebugMsg, unlocated, QStringLiteral("after the end"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString rule(40, QLatin1Char('='));
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
    QString section
        = QStringLiteral("\\n%1\\nLog started: %2\\n%1\\n\\[%2\\] \\[DEBUG\\] Moving to action: \"%3\"\\n%1\\n"
                         "Log ended: %2\\n%1");
    const QRegularExpression whole(QRegularExpression::anchoredPattern(
        section.arg(rule, stamp, QStringLiteral("first")) + section.arg(rule, stamp, QStringLiteral("second"))));
    EXPECT_TRUE(whole.match(text).hasMatch()) << text.toStdString();
}

// A temporary folder the log cannot be made in leaves it closed; the program's messages
// then go nowhere instead of failing.
TEST(LoggerTest, AFolderItCannotWriteLeavesTheLogClosed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile blocker(folder.filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Logger& logger = Logger::instance();
    logger.open(folder.filePath(QStringLiteral("tmp/debug.txt")));
    EXPECT_TRUE(logger.fileName().isEmpty());
    Logger::messageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("nowhere"));
    logger.close();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("tmp/debug.txt"))));
}

// Another user's link, file or FIFO as the log in a shared temporary folder is never
// written (nor waited on): the log goes to a file of its own beside it, 0600, whose first
// line names the refused one.
TEST(LoggerTest, APlantedLogIsNeverWrittenThrough)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    Logger& logger = Logger::instance();
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        ASSERT_TRUE(planted.Plant(kind, QLatin1String(Logger::FileName)));
        const QString path = QDir(planted.Shared()).filePath(QLatin1String(Logger::FileName));
        const PlantedFiles::State before = PlantedFiles::StateOf(path);
        logger.open(path);
        const QString used = logger.fileName();
        Logger::messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("secret options"));
        logger.close();
        EXPECT_TRUE(PlantedFiles::StateOf(path) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
        ASSERT_NE(used, path);
        EXPECT_EQ(QFileInfo(used).dir(), QDir(planted.Shared()));
        QFile file(used);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_TRUE(lines.value(0).startsWith(path.toUtf8() + " is not a regular file of this user"))
            << lines.value(0).toStdString();
        EXPECT_TRUE(lines.value(0).contains(used.toUtf8()));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(used).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A new log is readable by its user alone, and one made readable by others is made so again.
TEST(LoggerTest, TheLogIsTheUsersAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("debug.txt"));
    for (const char* run : { "new", "made readable by others" }) {
        SCOPED_TRACE(run);
        Logger& logger = Logger::instance();
        logger.open(path);
        EXPECT_EQ(logger.fileName(), path);
        logger.close();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
}

// With debug.txt and every debug-<process number>.txt beside it taken by links, the log
// still opens, in a new file beside them whose name no one could plant ahead, and standard
// error says where it went; where no log can be opened at all, standard error says why.
TEST(LoggerTest, ALogThatCannotBePlantedAheadAndSaysWhere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString victim = folder.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
    }
    const QString path = folder.filePath(QLatin1String(Logger::FileName));
    ASSERT_TRUE(PlantedFiles::LinkEveryProcessName(folder.path(), QLatin1String(Logger::FileName), victim));
    // Standard error caught in a file while the log opens.
    const auto openCatchingErrors = [&folder](const QString& log) {
        const QString caught = folder.filePath(QStringLiteral("stderr"));
        const int into = ::open(QFile::encodeName(caught).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int saved = ::dup(STDERR_FILENO);
        std::fflush(stderr);
        ::dup2(into, STDERR_FILENO);
        Logger::instance().open(log);
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(into);
        QFile file(caught);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    Logger& logger = Logger::instance();
    const QString said = openCatchingErrors(path);
    const QString used = logger.fileName();
    Logger::messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("Moving to action"));
    logger.close();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^debug-[A-Za-z0-9]{6}\\.txt$")).match(QFileInfo(used).fileName()).hasMatch())
        << used.toStdString();
    EXPECT_EQ(QFileInfo(used).dir(), QDir(folder.path()));
    EXPECT_FALSE(QFileInfo(used).isSymLink());
    EXPECT_EQ(said,
              path
                  + " is not a regular file of this user (a link, another user's file or no file), so this "
                    "instance logs to "
                  + used + ".\n");
    QFile file(used);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith(said.toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains("[DEBUG] Moving to action\n")) << text.toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep\n");

    const QString nowhere = folder.filePath(QStringLiteral("victim/debug.txt"));
    EXPECT_TRUE(openCatchingErrors(nowhere).startsWith(nowhere
                                                       + " is not a regular file of this user, and no file "
                                                         "could be made beside it ("))
        << "one line says there is no log, and why";
    EXPECT_TRUE(logger.fileName().isEmpty());
    logger.close();
}
