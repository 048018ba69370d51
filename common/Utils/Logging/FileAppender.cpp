#include "common/Utils/Logging/FileAppender.h"

#include "common/Utils/Logging/LogMessage.h"
#include "common/Utils/Logging/Logging.h"

#include "common/Trust/OwnFile.h"

#include <unistd.h>

namespace Common::Utils {

namespace OwnFile = Trust::OwnFile;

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
    return OwnFile::PathBeside(path);
}

bool FileAppender::Open(const QString& path)
{
    Close();
    const OwnFile::Opened opened = OwnFile::OpenOrBeside(path, OwnFile::Mode::Empty);
    if (opened.fd < 0)
        return false;
    m_fd = opened.fd;
    m_path = opened.path;
    return true;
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
