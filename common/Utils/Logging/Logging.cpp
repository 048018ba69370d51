#include "common/Utils/Logging/Logging.h"

#include "common/Utils/Logging/LogAppender.h"
#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/ProcessState.h"

#include <QReadWriteLock>

#include <algorithm>
#include <vector>

namespace Common::Utils {

namespace {

struct Appenders {
    // Taken for writing by every user, so it serialises whole lines.
    QReadWriteLock appendersLock;
    std::vector<LogAppender*> list;
};

Appenders& TheAppenders()
{
    static ProcessState<Appenders> appenders;
    return appenders.Get();
}

} // namespace

Logging Logging::InstallMessageHandler()
{
    static const bool installed = [] {
        qInstallMessageHandler(&Logging::MessageHandler);
        return true;
    }();
    (void)installed;
    return Logging();
}

void Logging::SetMessagePattern(const QString& pattern)
{
    LogMessage::SetPattern(pattern);
}

void Logging::AddAppender(LogAppender* appender)
{
    Appenders& appenders = TheAppenders();
    QWriteLocker locker(&appenders.appendersLock);
    appenders.list.push_back(appender);
}

void Logging::RemoveAppender(LogAppender* appender)
{
    Appenders& appenders = TheAppenders();
    QWriteLocker locker(&appenders.appendersLock);
    std::erase(appenders.list, appender);
}

void Logging::FlushAppenders()
{
    Appenders& appenders = TheAppenders();
    QWriteLocker locker(&appenders.appendersLock);
    for (LogAppender* appender : appenders.list)
        appender->Flush();
}

void Logging::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const LogMessage record(type, context.line, context.file, context.function, context.category, message);
    Appenders& appenders = TheAppenders();
    QWriteLocker locker(&appenders.appendersLock);
    for (LogAppender* appender : appenders.list)
        appender->Append(record);
    // Qt aborts right after a fatal message; without a flush the line explaining the
    // abort would die in the file buffer.
    if (type == QtFatalMsg) {
        for (LogAppender* appender : appenders.list)
            appender->Flush();
    }
}

} // namespace Common::Utils
