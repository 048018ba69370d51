#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

#include <memory>
#include <mutex>

// The program's log, debug.txt in the temporary folder. Every Qt message of every thread
// is formatted and written here, one flushed line at a time; each run appends a section.
// Only a regular file of this user with one link is written, 0600; otherwise the log goes
// to a new debug-<six random characters>.txt beside it, whose first line names the refused
// file. Where the log went instead, or that there is none, goes to standard error.
class Logger {
public:
    static constexpr const char* FileName = "debug.txt";

    static Logger& instance();
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static QString formatMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static QString timestamp(bool withMilliseconds);
    // The temporary folder's debug.txt in native separators.
    static QString defaultPath();

    void open(const QString& path);
    // Empty while the log is not open; read without the lock.
    QString fileName() const;
    void close();

private:
    Logger() = default;
    void write(const QString& text);

    std::mutex m_lock;
    QFile m_file;
    QString m_path;
    std::unique_ptr<QTextStream> m_stream;
    bool m_open = false;
};
