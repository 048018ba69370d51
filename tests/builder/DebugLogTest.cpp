#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The log writer copied into a folder of its own, whose debug.log it then writes.
class LogFolder {
public:
    LogFolder()
    {
        m_program = m_dir.filePath("builder_log_writer");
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

    QString Log() const { return m_dir.filePath("debug.log"); }
    QByteArray LogBytes() const
    {
        QFile file(Log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
};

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

TEST(DebugLog, AnUnopenableLogDropsMessagesSilently)
{
    LogFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.Log()));
    QByteArray errors;
    EXPECT_EQ(folder.Run({ "lost", "also lost" }, &errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(QFileInfo(folder.Log()).isDir());
    EXPECT_TRUE(QDir(folder.Log()).isEmpty());
}
