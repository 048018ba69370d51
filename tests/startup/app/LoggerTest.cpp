#include "startup/app/Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
