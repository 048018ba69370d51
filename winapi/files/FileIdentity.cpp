#include "winapi/files/FileIdentity.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/ErrorMap.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace winapi::files {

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
    struct stat status {};
    if (::stat(file.native.toLocal8Bit().constData(), &status) != 0) {
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? MissingError(file.native) : storage::FromErrno(error));
        return false;
    }
    file.key = QDir::cleanPath(QFileInfo(file.native).absoluteFilePath());
    file.id = QStringLiteral("%1:%2").arg(qulonglong(status.st_dev)).arg(qulonglong(status.st_ino));
    file.mode = status.st_mode;
    return true;
}

} // namespace winapi::files

#endif
