#include "common/Utils/Logging/FileAppender.h"

#include "common/Trust/OwnFile.h"
#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

#include <cerrno>

#include <sys/file.h>
#include <unistd.h>

namespace Common::Utils {

namespace {

enum class OpenResult { Opened, Held, Refused };

void WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

// Opens path as this process's own log: no link followed, no FIFO or device waited on,
// another user's file refused, the lock taken before anything is emptied.
OpenResult OpenOwnLog(const QString& path, int& fd)
{
    fd = Common::Trust::OwnFile::OpenForAppend(path);
    if (fd < 0)
        return OpenResult::Refused;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
        return OpenResult::Held;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
        return OpenResult::Refused;
    }
    return OpenResult::Opened;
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
    m_path.clear();
}

QString FileAppender::OwnPathBeside(const QString& path)
{
    return Common::Trust::OwnFile::PathBeside(path);
}

bool FileAppender::Open(const QString& path)
{
    Close();
    int fd = -1;
    const OpenResult result = OpenOwnLog(path, fd);
    if (result == OpenResult::Opened) {
        m_fd = fd;
        m_path = path;
        return true;
    }
    const QString own = OwnPathBeside(path);
    if (OpenOwnLog(own, fd) != OpenResult::Opened)
        return false;
    m_fd = fd;
    m_path = own;
    const QString why = result == OpenResult::Held
        ? QStringLiteral("%1 is being written by another running instance, so this one logs to %2.").arg(path, own)
        : Common::Trust::OwnFile::RefusalLine(path, own);
    WriteAll(m_fd, why.toUtf8() + '\n');
    return true;
}

bool FileAppender::Append(const LogMessage& record)
{
    if (m_fd < 0)
        return false;
    // One write per line: lines of several threads never interleave, and none waits in a
    // buffer of ours.
    WriteAll(m_fd, record.Format() + '\n');
    return true;
}

bool FileAppender::Flush()
{
    return m_fd >= 0;
}

} // namespace Common::Utils
