/*
 * Sends messages through Qt's logging macros and checks what reaches memory or disk. A message
 * passes from Qt's handler through Logging to the registered appenders, which format it with the
 * shared pattern. Handler, pattern and appender list belong to the process, so the fixture resets
 * the pattern around a test, and appenders leave the list when they are destroyed. The later tests
 * look at the log file itself: its mode, who may hold it, and the substitute opened beside it when
 * debug.txt can't be used.
 */
#include "common/Utils/Logging/FileAppender.h"
#include "common/Utils/Logging/LogAppender.h"
#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLoggingTest, "test.logging")

using Common::Utils::FileAppender;
using Common::Utils::LogAppender;
using Common::Utils::Logging;
using Common::Utils::LogMessage;

namespace {

// Matches 23 characters: a date, a T, and a time with three digits of milliseconds. It has no
// capture groups, so a pattern built around it can count its own groups from 1.
constexpr char TimePattern[] = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}";

// Keeps the formatted lines in memory.
class MemoryAppender : public LogAppender {
public:
    // Leaves the appender list before lines is destroyed, since Logging is handed a plain pointer
    // to this object.
    ~MemoryAppender() override { Logging::RemoveAppender(this); }
    bool Append(const LogMessage& record) override
    {
        lines.push_back(record.Format());
        return true;
    }
    bool Flush() override
    {
        ++flushes;
        return true;
    }
    std::vector<QByteArray> lines;
    int flushes = 0;
};

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Logging::InstallMessageHandler();
        Logging::SetMessagePattern(QString::fromLatin1(LogMessage::StartupPattern));
    }
    void TearDown() override { Logging::SetMessagePattern(QString::fromLatin1(LogMessage::DefaultPattern)); }

    // Reads through a handle of its own, so it sees what has reached the file and not what an
    // appender still buffers. A file that is missing or can't be opened gives the same empty
    // result as an empty one.
    QByteArray ReadLog(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString LogPath() const { return folder.filePath(QStringLiteral("debug.txt")); }

    QTemporaryDir folder;
};

QByteArray FormatWith(const QString& pattern, const LogMessage& record)
{
    Logging::SetMessagePattern(pattern);
    return record.Format();
}

TEST_F(LoggingTest, DefaultPatternBeforeAnythingSetsIt)
{
    // Pins the length of the pattern: tokens for time, type, category and message with three
    // spaces between them take 7 + 7 + 11 + 10 + 3 = 38 characters.
    EXPECT_EQ(QString::fromLatin1(LogMessage::DefaultPattern).size(), 38);
    const LogMessage record(QtInfoMsg, 7, "a.cpp", "f()", "cat", QStringLiteral("hello"));
    const QByteArray line = FormatWith(QString::fromLatin1(LogMessage::DefaultPattern), record);
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(TimePattern) + " I cat hello"))
            .match(QString::fromUtf8(line))
            .hasMatch())
        << line.toStdString();
}

TEST_F(LoggingTest, TokensExpandInOrder)
{
    const struct {
        const char* pattern;
        LogMessage record;
        const char* expected;
    } cases[] = {
        { "%{type}", { QtDebugMsg, 1, nullptr, nullptr, "c", "m" }, "D" },
        { "%{type}", { QtWarningMsg, 1, nullptr, nullptr, "c", "m" }, "W" },
        { "%{type}", { QtCriticalMsg, 1, nullptr, nullptr, "c", "m" }, "C" },
        { "%{type}", { QtFatalMsg, 1, nullptr, nullptr, "c", "m" }, "F" },
        { "%{type}", { QtInfoMsg, 1, nullptr, nullptr, "c", "m" }, "I" },
        { "%{type}", { 17, 1, nullptr, nullptr, "c", "m" }, "U" },
        { "[%{filename}:%{line}]", { QtInfoMsg, 0, nullptr, nullptr, "c", "m" }, "[:0]" },
        { "%{filename}", { QtInfoMsg, 3, "C:\\src\\common\\Log.cpp", nullptr, "c", "m" }, "Log.cpp" },
        { "%{filename}", { QtInfoMsg, 3, "common/Utils/File.cpp", nullptr, "c", "m" }, "common/Utils/File.cpp" },
        { "%{file}|%{function}", { QtInfoMsg, 3, "a/b.cpp", "void f(int)", "c", "m" }, "a/b.cpp|void f(int)" },
        { "%{file}|%{function}", { QtInfoMsg, 3, nullptr, nullptr, "c", "m" }, "|" },
        { "%{message}", { QtInfoMsg, 42, "x", nullptr, "c", "at %{line}, %{time} %{type}" }, "at 42, %{time} %{type}" },
        { "%{category}: %{message} %{unknown}", { QtInfoMsg, 1, nullptr, nullptr, "dev", "ä" }, "dev: ä %{unknown}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWith(QString::fromLatin1(c.pattern), c.record), QByteArray(c.expected)) << c.pattern;
}

TEST_F(LoggingTest, StartupPatternLine)
{
    const LogMessage record(QtWarningMsg, 12, "Device/Ata.cpp", "f()", "device", QStringLiteral("no answer"));
    const QByteArray line = FormatWith(QString::fromLatin1(LogMessage::StartupPattern), record);
    EXPECT_TRUE(
        QRegularExpression(
            QRegularExpression::anchoredPattern(
                QStringLiteral("\\[%1\\] \\[W\\] \\[device\\] \\[Device/Ata.cpp:12\\] no answer").arg(TimePattern)))
            .match(QString::fromUtf8(line))
            .hasMatch())
        << line.toStdString();
}

TEST_F(LoggingTest, EveryAppenderGetsEveryMessageInOrder)
{
    MemoryAppender first;
    MemoryAppender second;
    Logging::SetMessagePattern(QStringLiteral("%{category} %{message}"));
    Logging::AddAppender(&first);
    Logging::AddAppender(&second);
    // Adding an appender twice registers it twice: two messages give second 4 lines, and one flush
    // reaches it 2 times.
    Logging::AddAppender(&second);
    qCDebug(lcLoggingTest) << "one";
    qWarning("two");
    EXPECT_EQ(first.lines, (std::vector<QByteArray> { "test.logging one", "default two" }));
    EXPECT_EQ(second.lines.size(), 4u);
    Logging::InstallMessageHandler().FlushAppenders();
    EXPECT_EQ(first.flushes, 1);
    EXPECT_EQ(second.flushes, 2);
}

TEST_F(LoggingTest, WithoutAppendersMessagesGoNowhere)
{
    // Qt's own handler would have written to standard error.
    const QString errPath = folder.filePath(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    // Keeps the real standard error reachable, so that it can be put back. The assertions that can
    // end the test early stand before the redirection, so they can't leave it in place.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    FILE* capture = std::fopen(errPath.toLocal8Bit().constData(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), STDERR_FILENO);
    qCWarning(lcLoggingTest) << "dropped";
    // Pushes out buffered text while the descriptor still points at the capture file; after the
    // switch back it would miss the file and the check would pass wrongly.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(capture);
    EXPECT_EQ(ReadLog(errPath), QByteArray());
}

TEST_F(LoggingTest, DestroyedAppenderReceivesNothing)
{
    MemoryAppender kept;
    Logging::AddAppender(&kept);
    {
        // Destroyed at the end of this block while still registered, without a call to
        // RemoveAppender. The second message must therefore reach kept alone: 2 lines there, 1 in
        // the file.
        FileAppender gone;
        ASSERT_TRUE(gone.Open(LogPath()));
        Logging::AddAppender(&gone);
        qCInfo(lcLoggingTest) << "while open";
    }
    qCInfo(lcLoggingTest) << "after";
    EXPECT_EQ(kept.lines.size(), 2u);
    EXPECT_EQ(ReadLog(LogPath()).count('\n'), 1);
}

TEST_F(LoggingTest, FileAppenderWritesLinesEndingInLineFeed)
{
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    Logging::AddAppender(&appender);
    qCInfo(lcLoggingTest) << "first";
    // Without noquote the QString would be written in quotation marks. The stream puts a space
    // between the two parts, hence "second ü" below.
    qCCritical(lcLoggingTest).noquote() << "second" << QStringLiteral("ü");
    Logging::FlushAppenders();

    const QByteArray log = ReadLog(LogPath());
    EXPECT_FALSE(log.contains('\r'));
    ASSERT_TRUE(log.endsWith('\n'));
    // The last line feed is cut off first, or split would add an empty third entry.
    const QList<QByteArray> lines = log.left(log.size() - 1).split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QString prefix
        = QStringLiteral("\\[%1\\] \\[%2\\] \\[test.logging\\] \\[tests/common/Utils/LoggingTest.cpp:\\d+\\] ");
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(prefix.arg(TimePattern, "I") + "first"))
                    .match(QString::fromUtf8(lines[0]))
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(prefix.arg(TimePattern, "C") + "second ü"))
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch())
        << lines[1].toStdString();
}

TEST_F(LoggingTest, OpenTruncatesAndSwitchesFiles)
{
    const QString other = folder.filePath(QStringLiteral("other.txt"));
    {
        QFile stale(LogPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("old content that must go\n");
    }
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    Logging::AddAppender(&appender);
    qCInfo(lcLoggingTest) << "to debug";
    // The appender stays registered while it changes files; the next message goes to the new one
    // without another AddAppender.
    ASSERT_TRUE(appender.Open(other));
    qCInfo(lcLoggingTest) << "to other";
    Logging::FlushAppenders();
    EXPECT_FALSE(ReadLog(LogPath()).contains("old content"));
    EXPECT_TRUE(ReadLog(LogPath()).contains("to debug"));
    EXPECT_FALSE(ReadLog(LogPath()).contains("to other"));
    EXPECT_TRUE(ReadLog(other).contains("to other"));
}

TEST_F(LoggingTest, FailedOpenDropsLinesSilently)
{
    MemoryAppender watcher;
    FileAppender appender;
    const QString missing = folder.filePath(QStringLiteral("missing/debug.txt"));
    EXPECT_FALSE(appender.Open(missing));
    // Why, for the program to say where it was started.
    EXPECT_TRUE(appender.Note().startsWith(missing
                                           + " is not a regular file of this user, and no file could be "
                                             "made beside it"))
        << appender.Note().toStdString();
    // ProcessLog is shared by the whole class, so it must be empty here even when an earlier test
    // in this process opened a log.
    EXPECT_TRUE(FileAppender::ProcessLog().isEmpty());
    Logging::AddAppender(&appender);
    Logging::AddAppender(&watcher);
    qCInfo(lcLoggingTest) << "lost";
    LogMessage record(QtInfoMsg, 1, nullptr, nullptr, "c", QStringLiteral("direct"));
    EXPECT_FALSE(appender.Append(record));
    Logging::FlushAppenders();
    EXPECT_FALSE(QFile::exists(missing));
    // Qt's own warning about a closed device would have reached the watcher.
    ASSERT_EQ(watcher.lines.size(), 1u);
    EXPECT_TRUE(watcher.lines[0].endsWith("lost"));
}

TEST_F(LoggingTest, FatalMessageIsFlushedAtOnce)
{
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    Logging::AddAppender(&appender);
    // Called directly: through qFatal, Qt would abort the test right after the handler.
    const QMessageLogContext context("x.cpp", 9, "f()", "test.logging");
    Logging::MessageHandler(QtFatalMsg, context, QStringLiteral("giving up"));
    // No flush is asked for in this test; the line has to be in the file by the time the handler
    // returns.
    EXPECT_TRUE(ReadLog(LogPath()).contains("[F] [test.logging] [x.cpp:9] giving up\n"));
}

TEST_F(LoggingTest, LinesOfManyThreadsNeverInterleave)
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 500;
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    Logging::AddAppender(&appender);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i)
                qCInfo(lcLoggingTest).noquote()
                    << QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('x')));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    Logging::FlushAppenders();

    const QByteArray log = ReadLog(LogPath());
    ASSERT_TRUE(log.endsWith('\n'));
    const QList<QByteArray> lines = log.left(log.size() - 1).split('\n');
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    // Two lines mixed together can't match, because the expression covers a whole line down to its
    // 40 filler characters. Group 1 is the thread and group 2 its line.
    const QRegularExpression line(QRegularExpression::anchoredPattern(
        QStringLiteral("\\[%1\\] \\[I\\] \\[test.logging\\] \\[tests/common/Utils/LoggingTest.cpp:\\d+\\] thread "
                       "(\\d+) line (\\d+) x{40}")
            .arg(TimePattern)));
    QSet<QString> seen;
    std::vector<int> nextLine(threadCount, 0);
    for (const QByteArray& text : lines) {
        const auto match = line.match(QString::fromUtf8(text));
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        const int t = match.captured(1).toInt();
        // Each thread's own lines keep their order.
        EXPECT_EQ(match.captured(2).toInt(), nextLine[t]++);
        seen.insert(match.captured(1) + '/' + match.captured(2));
    }
    EXPECT_EQ(seen.size(), threadCount * linesPerThread);
}

// A log of this process's own beside debug.txt in folder, under a name no one could guess.
bool IsOwnLogBeside(const QString& path, const QString& folder)
{
    // The name debug.txt itself doesn't match, since a dash and six letters or digits must come
    // before the extension, as in debug-a1B2c3.txt. A match therefore means that the appender
    // turned to a substitute.
    static const QRegularExpression name(QStringLiteral("^debug-[A-Za-z0-9]{6}\\.txt$"));
    return QFileInfo(path).dir() == QDir(folder) && name.match(QFileInfo(path).fileName()).hasMatch();
}

// Describes the entry itself: lstat doesn't follow a symbolic link, and a FIFO isn't opened. When
// the call fails, the result keeps the zeros it starts with.
struct stat StatOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file of mode 0100600 gives 0600.
int ModeOf(const QString& path)
{
    return int(StatOf(path).st_mode & 07777);
}

TEST_F(LoggingTest, LogIsPrivateAndWrittenThroughLineByLine)
{
    {
        // Starts from a file with mode 0644, which Open must both empty and narrow to 0600.
        QFile stale(LogPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("an earlier run's log\n");
        ASSERT_TRUE(stale.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                         | QFileDevice::ReadOther));
    }
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    EXPECT_EQ(appender.Path(), LogPath());
    EXPECT_EQ(ModeOf(LogPath()), 0600);
    Logging::AddAppender(&appender);
    qCInfo(lcLoggingTest) << "seen before any flush";
    // Read while the appender is open, with nothing flushed: the line is in the file.
    const QByteArray log = ReadLog(LogPath());
    EXPECT_FALSE(log.contains("earlier run"));
    EXPECT_TRUE(log.endsWith("seen before any flush\n")) << log.toStdString();
}

// A second name of the log may lie where another user reads it (root can make one of
// anything): such a log is neither emptied nor written.
TEST_F(LoggingTest, LogWithASecondLinkIsLeftWhole)
{
    const QString other = folder.filePath(QStringLiteral("elsewhere.conf"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    // Both names now lead to the same file, whose link count is 2, so emptying one would empty the
    // other.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(LogPath()).constData()), 0);
    FileAppender appender;
    ASSERT_TRUE(appender.Open(LogPath()));
    EXPECT_TRUE(IsOwnLogBeside(appender.Path(), folder.path())) << appender.Path().toStdString();
    Logging::AddAppender(&appender);
    qCInfo(lcLoggingTest) << "options and serials";
    Logging::RemoveAppender(&appender);
    EXPECT_EQ(ReadLog(other), "keep me\n");
    const QByteArray own = ReadLog(appender.Path());
    EXPECT_TRUE(own.startsWith(LogPath().toUtf8() + " is not a regular file of this user")) << own.toStdString();
    EXPECT_TRUE(own.startsWith(appender.Note().toUtf8() + '\n')) << appender.Note().toStdString();
    EXPECT_TRUE(own.contains("options and serials"));
}

TEST_F(LoggingTest, LogHeldByAnotherWriterIsLeftWhole)
{
    FileAppender first;
    ASSERT_TRUE(first.Open(LogPath()));
    Logging::AddAppender(&first);
    qCInfo(lcLoggingTest) << "first writer";
    // Unregistering stops messages to first but doesn't close its file, so debug.txt is still held
    // when second tries it.
    Logging::RemoveAppender(&first);

    EXPECT_EQ(FileAppender::ProcessLog(), first.Path());
    EXPECT_TRUE(first.Note().isEmpty());
    FileAppender second;
    ASSERT_TRUE(second.Open(LogPath()));
    EXPECT_TRUE(IsOwnLogBeside(second.Path(), folder.path())) << second.Path().toStdString();
    EXPECT_EQ(FileAppender::ProcessLog(), second.Path()) << "the issue report takes the log opened last";
    Logging::AddAppender(&second);
    qCInfo(lcLoggingTest) << "second writer";
    EXPECT_TRUE(ReadLog(LogPath()).endsWith("first writer\n"));
    const QList<QByteArray> lines = ReadLog(second.Path()).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("debug.txt is being written by another running instance")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("second writer"));
    EXPECT_EQ(ModeOf(second.Path()), 0600);
    Logging::RemoveAppender(&second);

    // Once the first writer is gone, the file is free again.
    first.Open(folder.filePath(QStringLiteral("elsewhere.txt")));
    // Reopening first elsewhere has released debug.txt, so third gets the plain path and empties
    // it; the old line is gone although third has logged nothing yet.
    FileAppender third;
    ASSERT_TRUE(third.Open(LogPath()));
    EXPECT_EQ(third.Path(), LogPath());
    EXPECT_TRUE(ReadLog(LogPath()).isEmpty());
}

TEST_F(LoggingTest, PlantedLogIsNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting as another user needs root";
    // A sticky folder every user may write to, as the temporary folder is, under /tmp so
    // that the other user reaches it.
    const QTemporaryDir base(QStringLiteral("/tmp/qm-logging-test-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString shared = base.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // Set by chmod because the mode that mkdir gives depends on the umask. With the sticky bit,
    // users may add entries but not remove those of others.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = base.filePath(QStringLiteral("root-only.conf"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const QString log = QDir(shared).filePath(QStringLiteral("debug.txt"));
    const std::pair<const char*, QString> plants[] = {
        { "link to a root file", QStringLiteral("ln -s '%1' '%2'").arg(victim, log) },
        { "another user's file", QStringLiteral("printf 'theirs\\n' > '%1'; chmod 666 '%1'").arg(log) },
        { "a FIFO", QStringLiteral("mkfifo -m 666 '%1'").arg(log) },
    };
    for (const auto& [label, script] : plants) {
        SCOPED_TRACE(label);
        // Removes the last round's entry. For a symbolic link that is the link, so victim stays.
        // In the first round there is nothing to remove, and the result is ignored.
        QFile::remove(log);
        // Runs as user and group 65534 without extra groups, so the entry belongs to that user. A
        // setpriv that can't be started gives a nonzero result as well.
        ASSERT_EQ(
            QProcess::execute("setpriv", { "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-ec", script }),
            0);
        const struct stat before = StatOf(log);
        FileAppender appender;
        // Has to come back with a substitute even for the FIFO, where a plain open for writing
        // would wait for a reader.
        ASSERT_TRUE(appender.Open(log));
        EXPECT_TRUE(IsOwnLogBeside(appender.Path(), shared)) << appender.Path().toStdString();
        Logging::AddAppender(&appender);
        qCInfo(lcLoggingTest) << "options and serials";
        Logging::RemoveAppender(&appender);
        EXPECT_TRUE(ReadLog(appender.Path()).contains("options and serials"));
        EXPECT_EQ(ReadLog(victim), "keep me\n");
        const struct stat after = StatOf(log);
        // The planted entry must still be there with its owner, size and mode. For the first plant
        // these are the values of the link, not of victim.
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST_F(LoggingTest, TwoProcessesStartedTogetherEachKeepACompleteLog)
{
    constexpr int lineCount = 3000;
    // Each child opens the log, says so, waits for the word to start, then logs.
    if (qEnvironmentVariableIsSet("QM_LOG_CHILD")) {
        // This branch is the child: the parent below starts this program again with QM_LOG_CHILD
        // set to the path of its own debug.txt.
        FileAppender appender;
        if (!appender.Open(qEnvironmentVariable("QM_LOG_CHILD")))
            return;
        std::cout << "ready" << std::endl;
        std::string go;
        // Blocks until the parent has heard from both children, so both hold their logs before
        // either writes a line.
        std::getline(std::cin, go);
        Logging::AddAppender(&appender);
        for (int i = 0; i < lineCount; ++i)
            qCInfo(lcLoggingTest).noquote() << QStringLiteral("child %1 line %2").arg(::getpid()).arg(i);
        Logging::RemoveAppender(&appender);
        // Without this the child would go on to start children of its own.
        return;
    }
    QProcess children[2];
    for (QProcess& child : children) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM_LOG_CHILD"), LogPath());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=LoggingTest.TwoProcessesStartedTogetherEachKeepACompleteLog") });
    }
    // The test framework's own lines come first.
    for (QProcess& child : children) {
        // The outer loop waits up to 60 seconds for more output, and the inner one skips complete
        // lines until ready appears. A child that ends or stays silent leaves ready false.
        bool ready = false;
        while (!ready && (child.canReadLine() || child.waitForReadyRead(60000)))
            while (!ready && child.canReadLine())
                ready = child.readLine() == "ready\n";
        ASSERT_TRUE(ready);
    }
    for (QProcess& child : children)
        child.write("go\n");
    for (QProcess& child : children) {
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0);
    }
    const QStringList logs = QDir(folder.path()).entryList({ QStringLiteral("debug*.txt") }, QDir::Files);
    ASSERT_EQ(logs.size(), 2) << logs.join(' ').toStdString();
    for (const QString& name : logs) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray log = ReadLog(folder.filePath(name));
        // Zero bytes would show that one process emptied a file in which the other kept writing at
        // its old position.
        EXPECT_FALSE(log.contains('\0'));
        // An empty last entry proves that the final line ended in a line feed; it is dropped
        // before counting.
        QList<QByteArray> lines = log.split('\n');
        ASSERT_TRUE(lines.last().isEmpty());
        lines.removeLast();
        // The substitute holds one line more, the notice, so it is taken off to leave 3000 lines
        // in both logs, numbered 0 to 2999.
        if (name != QStringLiteral("debug.txt")) {
            EXPECT_TRUE(lines.takeFirst().contains("being written by another running instance"));
        }
        ASSERT_EQ(lines.size(), lineCount);
        EXPECT_TRUE(lines.first().endsWith(" line 0"));
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" line %1").arg(lineCount - 1).toUtf8()));
    }
}

} // namespace
