#include "builder/DebugLog.h"

#include "common/Trust/OwnFile.h"

#include <QCoreApplication>
#include <QDateTime>

#include <mutex>

namespace {

namespace OwnFile = Common::Trust::OwnFile;

constexpr const char* LogFileName = "/debug.log";

struct LogFile {
    // Guards opening and writing, so lines from several threads never interleave.
    std::mutex logLock;
    int fd = -1;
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
    if (log.fd < 0)
        log.fd = OwnFile::OpenOrBeside(QCoreApplication::applicationDirPath() + QLatin1String(LogFileName),
                                       OwnFile::Mode::Append)
                     .fd;
    if (log.fd < 0)
        return;
    const QString line
        = QStringLiteral("[%1] %2\n")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), message);
    OwnFile::WriteAll(log.fd, line.toLocal8Bit());
}
