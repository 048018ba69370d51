#include "common/Trust/OwnFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Common::Trust::OwnFile {

namespace {

// Closes fd and answers -1 unless it is a regular file of this user with one link.
int Checked(int fd)
{
    if (fd < 0)
        return -1;
    struct stat info {};
    // A second link may sit where this user cannot see it, a file another user reads.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OpenWith(const QString& path, int flags, mode_t mode = 0600)
{
    if (path.isEmpty())
        return -1;
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int OpenForAppend(const QString& path)
{
    const int fd = Checked(OpenWith(path, O_WRONLY | O_CREAT | O_APPEND));
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenForRead(const QString& path)
{
    return Checked(OpenWith(path, O_RDONLY));
}

int CreateExclusive(const QString& path)
{
    return Checked(OpenWith(path, O_WRONLY | O_CREAT | O_EXCL));
}

bool ReadAll(const QString& path, QByteArray& content)
{
    content.clear();
    const int fd = OpenForRead(path);
    if (fd < 0)
        return false;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        content.append(buffer, got);
    }
    ::close(fd);
    return ok;
}

QString PathBeside(const QString& path)
{
    const QFileInfo wanted(path);
    const QString suffix = wanted.completeSuffix();
    return wanted.dir().filePath(QStringLiteral("%1-%2%3")
                                     .arg(wanted.baseName())
                                     .arg(::getpid())
                                     .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

QString RefusalLine(const QString& refused, const QString& used)
{
    return QStringLiteral("%1 is not a regular file of this user (a link, another user's file or no file), so this "
                          "instance logs to %2.")
        .arg(refused, used);
}

bool IsTrustedFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace Common::Trust::OwnFile
