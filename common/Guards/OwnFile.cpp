#include "common/Guards/OwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Common::Utils::OwnFile {

namespace {

// Why an open descriptor is not this user's own file; empty when it is.
QString Refusal(int fd, bool narrowMode)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("cannot be examined");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    // A second name may lie where its owner reads it, whatever this name's mode says.
    if (info.st_nlink != 1)
        return QStringLiteral("has more than one link");
    if ((info.st_mode & 077) != 0 && narrowMode && ::fchmod(fd, 0600) != 0)
        return QStringLiteral("cannot be made private");
    return {};
}

void Discard(int& fd)
{
    ::close(fd);
    fd = -1;
}

} // namespace

Result Open(const QString& path, Mode mode, int& fd)
{
    fd = ::open(QFile::encodeName(path).constData(),
                O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Refused;
    if (!Refusal(fd, true).isEmpty()) {
        Discard(fd);
        return Result::Refused;
    }
    if (mode == Mode::Append)
        return Result::Opened;
    // The lock before anything is emptied: another instance may be writing it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Discard(fd);
        return Result::Held;
    }
    if (::ftruncate(fd, 0) != 0) {
        Discard(fd);
        return Result::Refused;
    }
    return Result::Opened;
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

Opened OpenOrBeside(const QString& path, Mode mode)
{
    Opened opened;
    int fd = -1;
    const Result result = Open(path, mode, fd);
    if (result == Result::Opened) {
        opened.fd = fd;
        opened.path = path;
        return opened;
    }
    const QString own = PathBeside(path);
    if (Open(own, mode, fd) != Result::Opened)
        return opened;
    opened.fd = fd;
    opened.path = own;
    const QString why = result == Result::Held
        ? QStringLiteral("%1 is being written by another running instance, so this one logs to %2.")
        : QStringLiteral("%1 is not a regular file of this user (a link, another user's file or no file), so this "
                         "instance logs to %2.");
    WriteAll(fd, why.arg(path, own).toUtf8() + '\n');
    return opened;
}

int OpenForReading(const QString& path, QString* why)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP ? QStringLiteral("is a link") : QString::fromLocal8Bit(::strerror(errno));
        return -1;
    }
    const QString refusal = Refusal(fd, false);
    if (!refusal.isEmpty()) {
        if (why)
            *why = refusal;
        Discard(fd);
        return -1;
    }
    // Reads wait for data again, as a regular file's always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace Common::Utils::OwnFile
