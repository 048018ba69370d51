#include "startup/app/Logger.h"

#include "common/Trust/OwnFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

const QString Rule = QString(40, QLatin1Char('='));

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return QStringLiteral("UNKNOWN");
}

} // namespace

Logger& Logger::instance()
{
    static Logger* logger = [] {
        // Leaked on purpose: messages of static destructors after the teardown find it closed.
        auto* created = new Logger;
        std::atexit([] {
            Logger::instance().close();
        });
        return created;
    }();
    return *logger;
}

QString Logger::defaultPath()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/')
                                    + QLatin1String(FileName));
}

void Logger::open(const QString& path)
{
    std::lock_guard guard(m_lock);
    if (m_open)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary folder may be shared: a planted link, FIFO or file of another user is
    // never written; the log goes to a new file of its own beside it, which says why.
    const Common::Trust::OwnFile::Opened opened
        = Common::Trust::OwnFile::OpenOrBeside(path, Common::Trust::OwnFile::Mode::Append);
    // A first-boot run without its log has no audit trail: where it went, or that there is
    // none, is said where the program was started.
    if (!opened.note.isEmpty())
        std::fprintf(stderr, "%s\n", opened.note.toLocal8Bit().constData());
    if (opened.fd < 0)
        return;
    if (!m_file.open(opened.fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                     QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        std::fprintf(stderr, "%s cannot be written (%s), so this instance keeps no log.\n",
                     QFile::encodeName(opened.path).constData(), m_file.errorString().toLocal8Bit().constData());
        return;
    }
    m_path = opened.path;
    m_stream = std::make_unique<QTextStream>(&m_file);
    m_open = true;
    write(QLatin1Char('\n') + Rule + QLatin1Char('\n') + QStringLiteral("Log started: ") + timestamp(true)
          + QLatin1Char('\n') + Rule + QLatin1Char('\n'));
}

QString Logger::fileName() const
{
    return m_open ? m_path : QString();
}

void Logger::close()
{
    std::lock_guard guard(m_lock);
    if (!m_open)
        return;
    write(Rule + QLatin1Char('\n') + QStringLiteral("Log ended: ") + timestamp(true) + QLatin1Char('\n') + Rule);
    m_open = false;
    m_stream.reset();
    m_file.close();
    m_path.clear();
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Logger& logger = instance();
    std::lock_guard guard(logger.m_lock);
    const QString line = formatMessage(type, context, message);
    if (logger.m_open)
        logger.write(line + QLatin1Char('\n'));
}

QString Logger::formatMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString line = QStringLiteral("[%1] [%2] %3").arg(timestamp(true), levelWord(type), message);
    const bool located = context.file != nullptr && context.line > 0;
    if (located && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg))
        line += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
    return line;
}

QString Logger::timestamp(bool withMilliseconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::time_t seconds = static_cast<std::time_t>(now / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    QString result = QString::fromLatin1(text);
    if (withMilliseconds)
        result += QStringLiteral(".%1").arg(now % 1000, 3, 10, QLatin1Char('0'));
    return result;
}

void Logger::write(const QString& text)
{
    *m_stream << text;
    m_stream->flush();
}
