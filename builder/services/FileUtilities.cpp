#include "builder/services/FileUtilities.h"

#include "builder/image/ProcessPrivilege.h"
#include "builder/image/SystemError.h"
#include "builder/services/RunFolders.h"
#include "common/Trust/OwnFile.h"

#ifndef _WIN32
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/files/CopyFile.h"
#include "winapi/files/FileAttributes.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/FileApi.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUuid>

#include <string>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderFiles, "builder.files")

constexpr DWORD CopyBlockSize = 256 * 1024;
const QString LongPrefix = QStringLiteral("\\\\?\\");
const QString LongUncPrefix = QStringLiteral("\\\\?\\UNC\\");
const QChar Backslash = QLatin1Char('\\');

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

// The Windows form of a native path when it lies in the machine's drives, for the
// messages and details that name it.
QString ShownPath(const QString& native)
{
    return winapi::PathMap::WindowsPath(native);
}

// Closes a handle on every path.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OwnedHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

bool SameFile(const QString& first, const QString& second)
{
    const QString a = QFileInfo(nativeFilePath(first)).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(nativeFilePath(second)).canonicalFilePath();
}

} // namespace

QString nativeFilePath(const QString& path)
{
    return winapi::PathMap::NativePath(path);
}

QString toLongPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(LongPrefix))
        return path;
    QString windows = path;
    if (!winapi::PathMap::IsDrivePath(path) && !winapi::PathMap::IsUncPath(QString(path).replace('/', Backslash))) {
        // A native path: absolute already, or made so against the current folder, which
        // takes its Windows form when it lies in one of the machine's drives.
        const QString absolute
            = QDir::cleanPath(QDir::current().absoluteFilePath(QString(path).replace(Backslash, '/')));
        windows = winapi::PathMap::WindowsPath(absolute);
        if (windows == absolute)
            return absolute;
    }
    windows.replace(QLatin1Char('/'), Backslash);
    if (windows.startsWith(QStringLiteral("\\\\")))
        return LongUncPrefix + windows.mid(2);
    return LongPrefix + windows;
}

ErrorStatus fileCopy(const QString& source, const QString& destination, bool overwrite, bool createFolder)
{
    const QFileInfo from(nativeFilePath(source));
    if (!from.exists()) {
        qCDebug(lcBuilderFiles) << "fileCopy - file does not exist: " << source;
        return ErrorStatus(ErrorStatus::FileMissing, source);
    }
    if (!from.isFile()) {
        qCDebug(lcBuilderFiles) << "fileCopy - file is not of type 'file': " << source;
        return ErrorStatus(ErrorStatus::NotAFile, source);
    }
    const QFileInfo to(nativeFilePath(destination));
    if (to.exists()) {
        if (!overwrite)
            return ErrorStatus();
        // Removing the destination first would remove the only copy.
        if (SameFile(source, destination)) {
            qCDebug(lcBuilderFiles) << "fileCopy - source and destination are the same file:" << source;
            return ErrorStatus(ErrorStatus::FileCopyFailed, source);
        }
        const ErrorStatus removed = fileRemove(destination);
        if (removed.code != ErrorStatus::Success) {
            qCDebug(lcBuilderFiles) << "fileCopy - failed to overwrite file:" << destination;
            return removed;
        }
    }
    if (createFolder) {
        const QString parent = to.absolutePath();
        if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
            qCDebug(lcBuilderFiles) << "fileCopy - failed to create destination directory: " << ShownPath(parent);
            return ErrorStatus(ErrorStatus::DirectoryCreateFailed, ShownPath(parent));
        }
    }
    if (!CopyFileW(Wide(toLongPath(source)).c_str(), Wide(toLongPath(destination)).c_str(), TRUE)) {
        qCDebug(lcBuilderFiles) << "fileCopy - failed to copy file from: " << source << " to: " << destination;
        return ErrorStatus(ErrorStatus::FileCopyFailed, source);
    }
    return ErrorStatus();
}

ErrorStatus readNamedFile(const QString& path, qint64 maxBytes, QByteArray& content)
{
    const QString native = nativeFilePath(path);
    if (!QFileInfo::exists(native)) {
        qCDebug(lcBuilderFiles) << "readNamedFile - file does not exist:" << path;
        return ErrorStatus(ErrorStatus::FileMissing, path);
    }
    QString why;
    const int fd = Common::Trust::OwnFile::OpenNamedForRead(native, &why);
    if (fd < 0 || !Common::Trust::OwnFile::ReadSteeringFile(fd, maxBytes, content, &why)) {
        qCWarning(lcBuilderFiles).noquote() << "File" << path << "refused:" << why;
        content.clear();
        return ErrorStatus(ErrorStatus::FileReadFailed, QStringLiteral("%1 (%2)").arg(path, why));
    }
    return ErrorStatus();
}

ErrorStatus fileWrite(const QByteArray& bytes, const QString& destination, bool createFolder)
{
    const QString native = nativeFilePath(destination);
    if (createFolder) {
        const QString parent = QFileInfo(native).absolutePath();
        if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
            qCDebug(lcBuilderFiles) << "fileWrite - failed to create destination directory: " << ShownPath(parent);
            return ErrorStatus(ErrorStatus::DirectoryCreateFailed, ShownPath(parent));
        }
    }
    QSaveFile file(native);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcBuilderFiles) << "fileWrite - failed to write file:" << destination << file.errorString();
        return ErrorStatus(ErrorStatus::FileCopyFailed, destination);
    }
    return ErrorStatus();
}

ErrorStatus directoryCopy(const QString& source, const QString& destination, const QStringList& nameFilters)
{
    const QDir from(nativeFilePath(source));
    if (!from.exists()) {
        qCDebug(lcBuilderFiles) << "directoryCopy - directory does not exist:" << source;
        return ErrorStatus(ErrorStatus::DirectoryMissing, source);
    }
    for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QString subSource = source + Backslash + name;
        const QString subDestination = destination + Backslash + name;
        const ErrorStatus status = directoryCopy(subSource, subDestination, nameFilters);
        if (status.code != ErrorStatus::Success) {
            qCDebug(lcBuilderFiles) << "directoryCopy - failed to copy directory from" << subSource << "to"
                                    << subDestination;
            return status;
        }
    }
    // Without QDir::CaseSensitive the filters match in any letter case, as on Windows.
    QDir files(from);
    files.setNameFilters(nameFilters);
    for (const QString& name : files.entryList(QDir::Files, QDir::Unsorted)) {
        const ErrorStatus status = fileCopy(source + Backslash + name, destination + Backslash + name, true, true);
        if (status.code != ErrorStatus::Success)
            return status;
    }
    return ErrorStatus();
}

ErrorStatus fileCopyPrivileged(const QString& source, const QString& destination, bool overwrite)
{
    const QString longSource = toLongPath(source);
    const QString longDestination = toLongPath(destination);
    if (!overwrite && QFileInfo::exists(nativeFilePath(longDestination)))
        return ErrorStatus();
    if (!setProcessPrivilege(L"SeBackupPrivilege", true) || !setProcessPrivilege(L"SeRestorePrivilege", true)) {
        qCDebug(lcBuilderFiles) << "fileCopyPrivileged - failed to adjust process privileges";
        return ErrorStatus(ErrorStatus::FileCopyFailed, source);
    }
    // Creating the destination truncates it, which would empty the source.
    if (SameFile(longSource, longDestination)) {
        qCDebug(lcBuilderFiles) << "fileCopyPrivileged - source and destination are the same file:" << source;
        return ErrorStatus(ErrorStatus::FileCopyFailed, source);
    }
    OwnedHandle in;
    in.handle = CreateFileW(Wide(longSource).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (in.handle == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderFiles) << "fileCopyPrivileged - failed to open source:" << source << GetLastError();
        return ErrorStatus(ErrorStatus::FileMissing, source);
    }
    OwnedHandle out;
    out.handle = CreateFileW(Wide(longDestination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out.handle == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderFiles) << "fileCopyPrivileged - failed to create destination:" << destination
                                << GetLastError();
        return ErrorStatus(ErrorStatus::FileCopyFailed, source);
    }
    std::vector<char> block(CopyBlockSize);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.handle, block.data(), CopyBlockSize, &read, nullptr)) {
            qCDebug(lcBuilderFiles) << "fileCopyPrivileged - read failed:" << source << GetLastError();
            return ErrorStatus(ErrorStatus::FileCopyFailed, source);
        }
        if (read == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(out.handle, block.data(), read, &written, nullptr) || written != read) {
            qCDebug(lcBuilderFiles) << "fileCopyPrivileged - write failed:" << destination << GetLastError();
            return ErrorStatus(ErrorStatus::FileCopyFailed, source);
        }
    }
    return ErrorStatus();
}

ErrorStatus fileRemove(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString native = nativeFilePath(path);
    const QFileInfo info(native);
    if (!info.exists())
        return ErrorStatus();
    if (!info.isWritable()) {
        QFile file(native);
        if (!file.setPermissions(file.permissions() | QFileDevice::WriteUser))
            qCDebug(lcBuilderFiles) << "fileRemove - unable to set file permissions for" << shown;
    }
    if (!QFile::remove(native)) {
        qCDebug(lcBuilderFiles) << "fileRemove - found but failed to remove file:" << shown;
        return ErrorStatus(ErrorStatus::FileRemoveFailed, shown);
    }
    return ErrorStatus();
}

ErrorStatus createDirectory(const QString& base, const QString& folder)
{
    const bool absolute = winapi::PathMap::IsDrivePath(folder) || winapi::PathMap::IsUncPath(folder)
        || winapi::PathMap::IsLongFilePath(folder) || QDir::isAbsolutePath(folder);
    const QString target = absolute ? nativeFilePath(folder)
                                    : QDir(nativeFilePath(base)).filePath(QString(folder).replace(Backslash, '/'));
    if (target.isEmpty() || !QDir().mkpath(target)) {
        qCDebug(lcBuilderFiles) << "Unable to create new directory" << folder << "at the destination" << base;
        return ErrorStatus(ErrorStatus::DirectoryCreateFailed, folder);
    }
    return ErrorStatus();
}

ErrorStatus clearFileAttributes(const QString& path, quint32 mask)
{
    const std::wstring longPath = Wide(toLongPath(path));
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        qCDebug(lcBuilderFiles) << "GetFileAttributesW failed" << path << error;
        return makeSystemError(error);
    }
    if (!SetFileAttributesW(longPath.c_str(), attributes & ~mask)) {
        const DWORD error = GetLastError();
        qCDebug(lcBuilderFiles) << "SetFileAttributesW failed" << path << error;
        return makeSystemError(error);
    }
    return ErrorStatus();
}

QString makeWorkingFolder()
{
    // The build's copies and its mounted image lie below this folder, in a temporary folder
    // that other users may write to: it is new (never one someone made first) and this
    // user's alone.
    QDir().mkpath(QDir::tempPath());
    QString folder;
    for (int attempt = 0; attempt < 8; ++attempt) {
        folder = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithBraces).toLower();
        // Fails when the name exists already.
        if (QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            // Marked as this run's, so that a later start removes it if this run is killed.
            RunFolders::hold(folder);
            break;
        }
    }
    return QDir::fromNativeSeparators(QDir(folder).absolutePath());
}

bool containsLargeFile(const QString& folder, quint64 limit, bool recursive)
{
    const QDir dir(nativeFilePath(folder));
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Unsorted)) {
        if (quint64(file.size()) > limit)
            return true;
    }
    if (!recursive)
        return false;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (containsLargeFile(folder + Backslash + name, limit, true))
            return true;
    }
    return false;
}

QString readTextFile(const QString& path)
{
    QFile file(nativeFilePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
