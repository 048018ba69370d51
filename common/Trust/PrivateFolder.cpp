#include "common/Trust/PrivateFolder.h"

#include "common/Trust/OwnFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace Common::Trust {

PrivateFolder::PrivateFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("-XXXXXX")));
    // mkdtemp makes the folder 0700 and fails rather than reuse an existing name.
    if (::mkdtemp(pattern.data()))
        m_path = QFile::decodeName(pattern);
}

PrivateFolder::~PrivateFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString PrivateFolder::FilePath(const QString& name) const
{
    return m_path.isEmpty() ? QString() : QDir(m_path).filePath(name);
}

bool PrivateFolder::WriteFile(const QString& name, const QByteArray& content) const
{
    if (m_path.isEmpty())
        return false;
    const QString path = FilePath(name);
    ::unlink(QFile::encodeName(path).constData());
    const int fd = OwnFile::CreateExclusive(path);
    if (fd < 0)
        return false;
    const char* data = content.constData();
    qsizetype left = content.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace Common::Trust
