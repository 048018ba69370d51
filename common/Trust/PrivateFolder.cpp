#include "common/Trust/PrivateFolder.h"

#include "common/Trust/OwnFile.h"

#include <QDir>
#include <QFile>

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
    const bool ok = OwnFile::WriteAll(fd, content);
    return ::close(fd) == 0 && ok;
}

} // namespace Common::Trust
