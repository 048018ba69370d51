#include "winapi/files/FileIdentity.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/ErrorMap.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace winapi::files {

QString IdOf(const struct statx& status)
{
    // An inode number is soon given to the next new file; its birth time tells them apart.
    const bool born = status.stx_mask & STATX_BTIME;
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(status.stx_dev_major)
        .arg(status.stx_dev_minor)
        .arg(qulonglong(status.stx_ino))
        .arg(born ? qlonglong(status.stx_btime.tv_sec) : 0)
        .arg(born ? status.stx_btime.tv_nsec : 0u);
}

QString NativeFilePath(LPCWSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(fileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return {};
    }
    const QString native = PathMap::NativePath(QString::fromWCharArray(fileName));
    if (native.isEmpty())
        SetLastError(ERROR_PATH_NOT_FOUND);
    return native;
}

DWORD MissingError(const QString& native)
{
    const QFileInfo parent(QFileInfo(native).absolutePath());
    return parent.isDir() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

bool Identify(LPCWSTR fileName, FileIdentity& file)
{
    file.native = NativeFilePath(fileName);
    if (file.native.isEmpty())
        return false;
    struct statx status {};
    if (::statx(AT_FDCWD, file.native.toLocal8Bit().constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? MissingError(file.native) : storage::FromErrno(error));
        return false;
    }
    file.key = QDir::cleanPath(QFileInfo(file.native).absoluteFilePath());
    file.id = IdOf(status);
    file.mode = status.stx_mode;
    return true;
}

} // namespace winapi::files

#endif
