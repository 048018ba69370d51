#include "common/Utils/Logging/LogMessage.h"

#include "common/Utils/Logging/ProcessState.h"

#include <QDateTime>

#include <cstring>

namespace Common::Utils {

namespace {

QString& ThePattern()
{
    // Kept alive until the very end of the process, so that a message logged by a
    // static destructor still finds a pattern.
    static ProcessState<QString> pattern(QString::fromLatin1(LogMessage::DefaultPattern));
    return pattern.Get();
}

QChar TypeLetter(int type)
{
    switch (type) {
    case QtDebugMsg:
        return QLatin1Char('D');
    case QtWarningMsg:
        return QLatin1Char('W');
    case QtCriticalMsg:
        return QLatin1Char('C');
    case QtFatalMsg:
        return QLatin1Char('F');
    case QtInfoMsg:
        return QLatin1Char('I');
    default:
        return QLatin1Char('U');
    }
}

QString FileName(const char* file)
{
    if (!file)
        return {};
    const char* lastBackslash = std::strrchr(file, '\\');
    return QString::fromUtf8(lastBackslash ? lastBackslash + 1 : file);
}

} // namespace

LogMessage::LogMessage(int type, int line, const char* file, const char* function, const char* category,
                       const QString& message)
    : type(type)
    , line(line)
    , file(file)
    , function(function)
    , category(category)
    , message(message)
{
}

QByteArray LogMessage::Format() const
{
    // Plain replacements in this order: a message holding one of the later tokens gets
    // it expanded too.
    QString text = ThePattern();
    text.replace(QLatin1String("%{time}"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    text.replace(QLatin1String("%{type}"), TypeLetter(type));
    text.replace(QLatin1String("%{category}"), QString::fromUtf8(category ? category : ""));
    text.replace(QLatin1String("%{message}"), message);
    text.replace(QLatin1String("%{file}"), QString::fromUtf8(file ? file : ""));
    text.replace(QLatin1String("%{filename}"), FileName(file));
    text.replace(QLatin1String("%{function}"), QString::fromUtf8(function ? function : ""));
    text.replace(QLatin1String("%{line}"), QString::number(line));
    return text.toUtf8();
}

void LogMessage::SetPattern(const QString& pattern)
{
    ThePattern() = pattern;
}

QString LogMessage::Pattern()
{
    return ThePattern();
}

} // namespace Common::Utils
