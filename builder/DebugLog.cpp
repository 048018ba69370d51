#include "builder/DebugLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <memory>
#include <mutex>

namespace {

constexpr const char* LogFileName = "/debug.log";

struct LogFile {
    // Guards opening and writing, so lines from several threads never interleave.
    std::mutex logLock;
    std::unique_ptr<QFile> file;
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
    if (!log.file)
        log.file = std::make_unique<QFile>(QCoreApplication::applicationDirPath() + QLatin1String(LogFileName));
    if (!log.file->isOpen() && !log.file->open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line
        = QStringLiteral("[%1] %2\n")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), message);
    log.file->write(line.toLocal8Bit());
    log.file->flush();
}
