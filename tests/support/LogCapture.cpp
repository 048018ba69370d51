#include "LogCapture.h"

namespace {
LogCapture* current = nullptr;
}

LogCapture::LogCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&LogCapture::Handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList LogCapture::Messages() const
{
    std::lock_guard<std::mutex> guard(m_messagesLock);
    return m_messages;
}

bool LogCapture::WaitFor(const QString& text, int count, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> guard(m_messagesLock);
    return m_messageAdded.wait_for(guard, deadline, [&] {
        int found = 0;
        for (const QString& message : m_messages)
            found += message.contains(text) ? 1 : 0;
        return found >= count;
    });
}

int LogCapture::Count(const QString& text) const
{
    std::lock_guard<std::mutex> guard(m_messagesLock);
    int count = 0;
    for (const QString& message : m_messages)
        if (message.contains(text))
            ++count;
    return count;
}

void LogCapture::Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = current;
    if (!capture)
        return;
    {
        std::lock_guard<std::mutex> guard(capture->m_messagesLock);
        capture->m_messages << message;
    }
    capture->m_messageAdded.notify_all();
    if (capture->m_previous)
        capture->m_previous(type, context, message);
}
