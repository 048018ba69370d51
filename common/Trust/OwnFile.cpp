#include "common/Trust/OwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Common::Trust::OwnFile {

namespace {

enum class Result { Opened, Held, Refused };

void Discard(int& fd)
{
    ::close(fd);
    fd = -1;
}

// Opens without following a link or waiting on a FIFO; -1 with errno set otherwise.
int OpenWith(const QString& path, int flags, mode_t mode = 0600)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Why an open descriptor is not this user's own file; empty when it is. narrowMode makes
// a file others may read the user's alone.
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
    // Read as it is, it would say what another user wrote into it.
    if (!narrowMode && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("may be written by other users");
    return {};
}

// Closes fd and answers -1 unless it is this user's own file; a kept one blocks again,
// as a regular file's reads and writes always do.
int Checked(int fd, bool narrowMode, QString* why = nullptr)
{
    if (fd < 0)
        return -1;
    const QString refusal = Refusal(fd, narrowMode);
    if (!refusal.isEmpty()) {
        if (why)
            *why = refusal;
        Discard(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

Result Open(const QString& path, Mode mode, int& fd)
{
    fd = OpenForAppend(path);
    if (fd < 0)
        return Result::Refused;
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

} // namespace

int OpenForAppend(const QString& path)
{
    return Checked(OpenWith(path, O_WRONLY | O_CREAT | O_APPEND), true);
}

int OpenForRead(const QString& path, QString* why)
{
    const int fd = OpenWith(path, O_RDONLY);
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP ? QStringLiteral("is a link") : QString::fromLocal8Bit(::strerror(errno));
        return -1;
    }
    return Checked(fd, false, why);
}

int OpenForReadInOwnFolder(const QString& path, QString* why)
{
    QString refusal;
    if (!IsTrustedFolder(QFileInfo(path).absolutePath(), &refusal)) {
        if (why)
            *why = QStringLiteral("its folder ") + refusal;
        return -1;
    }
    const int fd = OpenWith(path, O_RDONLY);
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP
                ? QStringLiteral("the file is a link")
                : QStringLiteral("the file cannot be opened (%1)").arg(QString::fromLocal8Bit(::strerror(errno)));
        return -1;
    }
    const int checked = Checked(fd, false, &refusal);
    if (checked < 0 && why)
        *why = QStringLiteral("the file ") + refusal;
    return checked;
}

int OpenNamedForRead(const QString& path, QString* why)
{
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("no file is named");
        return -1;
    }
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("the file cannot be opened (%1)").arg(QString::fromLocal8Bit(::strerror(errno)));
        return -1;
    }
    struct stat info {};
    QString refusal;
    if (::fstat(fd, &info) != 0)
        refusal = QStringLiteral("cannot be examined");
    else if (!S_ISREG(info.st_mode))
        refusal = QStringLiteral("is not a regular file");
    else if (info.st_uid != ::geteuid())
        refusal = QStringLiteral("belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refusal = QStringLiteral("may be written by other users");
    if (!refusal.isEmpty()) {
        if (why)
            *why = QStringLiteral("the file ") + refusal;
        Discard(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadSteeringFile(int fd, qint64 maxBytes, QByteArray& content, QString* why)
{
    if (fd < 0) {
        content.clear();
        if (why)
            *why = QStringLiteral("the file is not open");
        return false;
    }
    if (!ReadBounded(fd, maxBytes, content)) {
        if (why)
            *why = QStringLiteral("the file cannot be read to its end");
        content.clear();
        return false;
    }
    if (content.size() > maxBytes) {
        if (why)
            *why = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
        content.clear();
        return false;
    }
    return true;
}

bool ReadBounded(int fd, qint64 maxBytes, QByteArray& content)
{
    content.clear();
    char buffer[64 * 1024];
    bool ok = true;
    while (content.size() <= maxBytes) {
        const qint64 room = maxBytes + 1 - content.size();
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(std::min<qint64>(room, sizeof buffer)));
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

bool ReadNamedFile(const std::string& path, std::int64_t maxBytes, std::string& content, std::string& why)
{
    content.clear();
    QString refusal;
    QByteArray bytes;
    const int fd = OpenNamedForRead(QString::fromStdString(path), &refusal);
    if (fd < 0 || !ReadSteeringFile(fd, maxBytes, bytes, &refusal)) {
        why = refusal.toStdString();
        return false;
    }
    content = bytes.toStdString();
    return true;
}

int CreateExclusive(const QString& path)
{
    return Checked(OpenWith(path, O_WRONLY | O_CREAT | O_EXCL), false);
}

bool ReadAll(const QString& path, QByteArray& content)
{
    content.clear();
    const int fd = OpenForRead(path);
    if (fd < 0)
        return false;
    // No bound a file could reach: the whole file.
    return ReadBounded(fd, std::numeric_limits<qint64>::max() - 1, content);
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

Opened CreateBeside(const QString& path)
{
    Opened opened;
    const QFileInfo wanted(path);
    const QString suffix = wanted.completeSuffix();
    const QString dotted = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QByteArray name = QFile::encodeName(wanted.dir().filePath(wanted.baseName() + QLatin1String("-XXXXXX") + dotted));
    // Created exclusively under a name chosen here at random: a link, a FIFO or another
    // user's file can only be where a name was guessed.
    int fd = -1;
    do
        fd = ::mkostemps(name.data(), static_cast<int>(QFile::encodeName(dotted).size()), O_APPEND | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.note = QString::fromLocal8Bit(::strerror(errno));
        return opened;
    }
    QString why;
    fd = Checked(fd, true, &why);
    if (fd < 0) {
        opened.note = why;
        return opened;
    }
    opened.fd = fd;
    opened.path = QFile::decodeName(name);
    return opened;
}

QString RefusalLine(const QString& refused, const QString& used)
{
    return QStringLiteral("%1 is not a regular file of this user (a link, another user's file or no file), so this "
                          "instance logs to %2.")
        .arg(refused, used);
}

Opened OpenOrBeside(const QString& path, Mode mode)
{
    int fd = -1;
    const Result result = Open(path, mode, fd);
    if (result == Result::Opened)
        return { fd, path, {} };
    Opened beside = CreateBeside(path);
    if (beside.fd < 0) {
        beside.note = QStringLiteral("%1 %2, and no file could be made beside it (%3), so this instance keeps no log.")
                          .arg(path,
                               result == Result::Held ? QStringLiteral("is being written by another running instance")
                                                      : QStringLiteral("is not a regular file of this user"),
                               beside.note);
        return beside;
    }
    beside.note = result == Result::Held
        ? QStringLiteral("%1 is being written by another running instance, so this one logs to %2.")
              .arg(path, beside.path)
        : RefusalLine(path, beside.path);
    WriteAll(beside.fd, beside.note.toUtf8() + '\n');
    return beside;
}

bool IsTrustedFolder(const QString& path, QString* why)
{
    struct stat info {};
    QString refusal;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        refusal = QStringLiteral("cannot be examined");
    else if (!S_ISDIR(info.st_mode))
        refusal = QStringLiteral("is not a folder");
    else if (info.st_uid != ::geteuid())
        refusal = QStringLiteral("belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refusal = QStringLiteral("may be written by other users");
    if (why)
        *why = refusal;
    return refusal.isEmpty();
}

} // namespace Common::Trust::OwnFile
