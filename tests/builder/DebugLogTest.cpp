#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log writer copied into a folder of its own (by default a private one), whose
// debug.log it then writes.
class LogFolder {
public:
    explicit LogFolder(const QString& folder = {})
        : m_folder(folder.isEmpty() ? m_dir.path() : folder)
    {
        m_program = QDir(m_folder).filePath("builder_log_writer");
        EXPECT_TRUE(QFile::copy(BUILDER_LOG_WRITER, m_program));
        QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the writer; its exit code, -1 when it did not finish.
    int Run(const QStringList& arguments, QByteArray* errors = nullptr) const
    {
        QProcess process;
        process.start(m_program, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString Log() const { return QDir(m_folder).filePath("debug.log"); }
    QByteArray LogBytes() const { return Bytes(Log()); }
    // The logs of this folder's runs that were not written to debug.log.
    QStringList SideLogs() const
    {
        return QDir(m_folder).entryList({ QStringLiteral("debug-*.log") }, QDir::Files | QDir::System);
    }
    QString Path(const QString& name) const { return QDir(m_folder).filePath(name); }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_program;
};

struct stat StatOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

const QRegularExpression Stamped(QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\\] (.*)$"));

} // namespace

TEST(DebugLog, LinesAreStampedAndRunsAppend)
{
    LogFolder folder;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(folder.Run({ "Needs configuration true", "first\nsecond" }), 0);
    ASSERT_EQ(folder.Run({ "a later run" }), 0);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QStringList lines = QString::fromUtf8(folder.LogBytes()).split('\n');
    ASSERT_EQ(lines.size(), 5) << folder.LogBytes().constData();
    EXPECT_EQ(lines.last(), "");
    const QStringList texts = { "Needs configuration true", "first", "", "a later run" };
    for (int i : { 0, 1, 3 }) {
        const QRegularExpressionMatch match = Stamped.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(2), texts.at(i));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODate);
        EXPECT_TRUE(stamp >= before && stamp <= after) << lines.at(i).toStdString();
    }
    // The second line of a message has no stamp of its own.
    EXPECT_EQ(lines.at(2), "second");
}

TEST(DebugLog, SixteenThreadsLeaveOnlyWholeLines)
{
    LogFolder folder;
    constexpr int Threads = 16;
    constexpr int Lines = 200;
    ASSERT_EQ(folder.Run({ "threads", QString::number(Threads), QString::number(Lines) }), 0);
    const QString padding(400, 'x');
    const QRegularExpression whole(QStringLiteral("^thread (\\d+) line (\\d+) %1$").arg(padding));
    QStringList lines = QString::fromUtf8(folder.LogBytes()).split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), Threads * Lines);
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QRegularExpressionMatch stamped = Stamped.match(line);
        ASSERT_TRUE(stamped.hasMatch()) << line.left(80).toStdString();
        const QRegularExpressionMatch match = whole.match(stamped.captured(2));
        ASSERT_TRUE(match.hasMatch()) << line.left(80).toStdString();
        seen.insert(match.captured(1) + ":" + match.captured(2));
    }
    EXPECT_EQ(seen.size(), Threads * Lines);
}

TEST(DebugLog, AnUnopenableLogGoesBesideIt)
{
    LogFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.Log()));
    QByteArray errors;
    EXPECT_EQ(folder.Run({ "kept aside", "also aside" }, &errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(QFileInfo(folder.Log()).isDir());
    EXPECT_TRUE(QDir(folder.Log()).isEmpty());
    const QStringList side = folder.SideLogs();
    ASSERT_EQ(side.size(), 1);
    const QStringList lines = QString::fromUtf8(LogFolder::Bytes(folder.Path(side[0]))).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(folder.Log() + " is not a regular file of this user")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("] kept aside"));
    EXPECT_TRUE(lines[2].endsWith("] also aside"));
}

// With neither the log nor a file beside it to be had, the run says so on standard error,
// once, and goes on. The folder's path is long enough for debug.log (a folder here) but
// not for a name beside it, which no user's rights can lift.
TEST(DebugLog, NoLogAtAllIsSaidOnStandardErrorOnce)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Room for "/debug.log" under PATH_MAX, none for "/debug-XXXXXX.log".
    const int length = 4096 - 12;
    QString folder = base.path();
    while (folder.size() < length) {
        const int left = length - int(folder.size()) - 1;
        folder += '/' + QString(std::min(left, 200), 'd');
    }
    ASSERT_EQ(folder.size(), length);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/w";
    ASSERT_TRUE(QFile::copy(BUILDER_LOG_WRITER, program));
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = folder + "/debug.log";
    ASSERT_TRUE(QDir().mkdir(log));
    QProcess process;
    process.start(program, { "one", "two" });
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(errors.count("so this instance keeps no log."), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(log + " is not a regular file of this user, and no file could be made beside it"))
        << errors.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "w" });
}

// Only this user reads the log, whatever the folder's default.
TEST(DebugLog, LogIsPrivateToItsUser)
{
    LogFolder folder;
    ASSERT_EQ(folder.Run({ "new" }), 0);
    EXPECT_EQ(StatOf(folder.Log()).st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.Log()).constData(), 0644), 0);
    ASSERT_EQ(folder.Run({ "again" }), 0);
    EXPECT_EQ(StatOf(folder.Log()).st_mode & 07777, 0600u);
    EXPECT_TRUE(folder.LogBytes().contains("] new\n"));
    EXPECT_TRUE(folder.LogBytes().contains("] again\n"));
}

// A second name of the log may lie where someone else reads it: the log is left alone.
TEST(DebugLog, LogWithASecondLinkIsLeftAlone)
{
    LogFolder folder;
    const QString other = folder.Path("elsewhere.txt");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(folder.Log()).constData()), 0);
    ASSERT_EQ(folder.Run({ "options and secrets" }), 0);
    EXPECT_EQ(LogFolder::Bytes(other), "keep me\n");
    const QStringList side = folder.SideLogs();
    ASSERT_EQ(side.size(), 1);
    EXPECT_TRUE(LogFolder::Bytes(folder.Path(side[0])).contains("] options and secrets\n"));
}

// The program's folder open to every user, as a shared one is: what another user put at
// debug.log is never written through, nor waited on.
TEST(DebugLog, PlantedLogIsNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting as another user needs root";
    // Under /tmp so that the other user reaches it.
    const QTemporaryDir base(QStringLiteral("/tmp/stavenholt-log-test-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString shared = base.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = base.filePath(QStringLiteral("root-only.conf"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    LogFolder folder(shared);
    const QString log = folder.Log();
    const std::pair<const char*, QString> plants[] = {
        { "link to a root file", QStringLiteral("ln -s '%1' '%2'").arg(victim, log) },
        { "another user's file", QStringLiteral("printf 'theirs\\n' > '%1'; chmod 666 '%1'").arg(log) },
        { "a FIFO", QStringLiteral("mkfifo -m 666 '%1'").arg(log) },
    };
    for (const auto& [label, script] : plants) {
        SCOPED_TRACE(label);
        QFile::remove(log);
        for (const QString& side : folder.SideLogs())
            QFile::remove(folder.Path(side));
        ASSERT_EQ(
            QProcess::execute("setpriv", { "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-ec", script }),
            0);
        const struct stat before = StatOf(log);
        ASSERT_EQ(folder.Run({ "options and serials" }), 0);
        EXPECT_EQ(LogFolder::Bytes(victim), "keep me\n");
        const struct stat after = StatOf(log);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const QStringList side = folder.SideLogs();
        ASSERT_EQ(side.size(), 1);
        const QByteArray written = LogFolder::Bytes(folder.Path(side[0]));
        EXPECT_TRUE(written.startsWith(log.toUtf8() + " is not a regular file of this user")) << written.constData();
        EXPECT_TRUE(written.contains("] options and serials\n"));
        EXPECT_EQ(StatOf(folder.Path(side[0])).st_mode & 07777, 0600u);
    }
}
