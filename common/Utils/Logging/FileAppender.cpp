#include "common/Utils/Logging/FileAppender.h"

#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

#include "common/Trust/OwnFile.h"

#include <mutex>

#include <unistd.h>

namespace Common::Utils {

namespace OwnFile = Trust::OwnFile;

namespace {

// The side file's name is not known ahead, so the issue report asks here for the log.
struct LatestLog {
    std::mutex lock;
    QString path;
};

LatestLog& Latest()
{
    // Never destroyed: appenders of static objects may close after the statics are gone.
    static LatestLog* latest = new LatestLog;
    return *latest;
}

} // namespace

FileAppender::~FileAppender()
{
    // Before the file goes: another thread may be appending right now.
    Logging::RemoveAppender(this);
    Close();
}

void FileAppender::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    {
        LatestLog& latest = Latest();
        std::lock_guard guard(latest.lock);
        if (!m_path.isEmpty() && latest.path == m_path)
            latest.path.clear();
    }
    m_path.clear();
    m_note.clear();
}

bool FileAppender::Open(const QString& path)
{
    Close();
    const OwnFile::Opened opened = OwnFile::OpenOrBeside(path, OwnFile::Mode::Empty);
    m_note = opened.note;
    if (opened.fd < 0)
        return false;
    m_fd = opened.fd;
    m_path = opened.path;
    LatestLog& latest = Latest();
    std::lock_guard guard(latest.lock);
    latest.path = m_path;
    return true;
}

QString FileAppender::ProcessLog()
{
    LatestLog& latest = Latest();
    std::lock_guard guard(latest.lock);
    return latest.path;
}

bool FileAppender::Append(const LogMessage& record)
{
    if (m_fd < 0)
        return false;
    // One write per line: lines of several threads never interleave, and none waits in a
    // buffer of ours.
    OwnFile::WriteAll(m_fd, record.Format() + '\n');
    return true;
}

bool FileAppender::Flush()
{
    return m_fd >= 0;
}

} // namespace Common::Utils
