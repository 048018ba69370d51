#include "builder/DebugLog.h"

#include "common/Trust/OwnFile.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace {

namespace OwnFile = Common::Trust::OwnFile;

constexpr const char* LogFileName = "/debug.log";

struct LogFile {
    // Guards opening and writing, so lines from several threads never interleave.
    std::mutex logLock;
    int fd = -1;
    bool toldNoLog = false;
};

LogFile& TheLog()
{
    // Never destroyed: messages still arrive while the process's statics are torn down.
    static LogFile* log = new LogFile;
    return *log;
}

} // namespace

void debugMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    LogFile& log = TheLog();
    std::lock_guard<std::mutex> guard(log.logLock);
    // The program's folder may be open to other users: the log is this user's own file or
    // goes beside it, never through what someone else put there.
    if (log.fd < 0) {
        const OwnFile::Opened opened = OwnFile::OpenOrBeside(
            QCoreApplication::applicationDirPath() + QLatin1String(LogFileName), OwnFile::Mode::Append);
        log.fd = opened.fd;
        // A run without its log is said where it was started, once: the build's record
        // is gone.
        if (log.fd < 0 && !log.toldNoLog) {
            log.toldNoLog = true;
            OwnFile::WriteAll(fileno(stderr), opened.note.toLocal8Bit() + '\n');
        }
    }
    if (log.fd < 0)
        return;
    const QString line
        = QStringLiteral("[%1] %2\n")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), message);
    OwnFile::WriteAll(log.fd, line.toLocal8Bit());
}

void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The build's warnings included: they are the log's, and the terminal a wizard was
    // started from is no log. What ends or breaks the program is still said there.
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    OwnFile::WriteAll(fileno(stderr), line);
}
