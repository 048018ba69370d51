#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace TrustTestSupport {

// The permission bits of the path itself (a link is not followed), 0 when it is not there.
inline mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace TrustTestSupport
