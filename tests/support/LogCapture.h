#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Collects every log message, from any thread, while it lives; the handler installed
// before it still gets each message and comes back afterwards. One at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList Messages() const;
    // Messages that contain the text.
    int Count(const QString& text) const;
    bool Contains(const QString& text) const { return Count(text) > 0; }
    // Waits until count messages contain the text; false when the deadline passes first.
    bool WaitFor(const QString& text, int count, std::chrono::milliseconds deadline) const;

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex m_messagesLock;
    mutable std::condition_variable m_messageAdded;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};
