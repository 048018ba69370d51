#include "winapi/dism/ImageMounts.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/wim/WimGapi.h"
#include "winapi/wim/WimUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace winapi::dism {

namespace {

// Guards the mount records of this process.
std::mutex mountsLock;

QString RecordPath(const QString& folder)
{
    const QByteArray key = QCryptographicHash::hash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return QDir(winapi::Machine::Current()->Folder(QStringLiteral("dism/mounts")))
        .filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

QJsonObject ReadRecord(const QString& folder)
{
    QFile file(RecordPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool WriteRecord(const QString& folder, const QJsonObject& record)
{
    const QString path = RecordPath(folder);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(record).toJson()) > 0;
}

// Every file and link below the folder with its size and change time, to tell later
// what a caller changed.
QJsonObject Manifest(const QString& folder)
{
    QJsonObject files;
    std::error_code error;
    const fs::path root = folder.toStdString();
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error || fs::is_directory(status))
            continue;
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0)
            continue;
        const QString relative = QString::fromStdString(fs::relative(it->path(), root, error).generic_string());
        files.insert(relative,
                     QJsonArray { QJsonValue(double(info.st_size)), QJsonValue(double(info.st_mtim.tv_sec)),
                                  QJsonValue(double(info.st_mtim.tv_nsec)) });
    }
    return files;
}

void Empty(const QString& folder)
{
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

struct MountWatch {
    const ImageMounts::Progress* progress;
    bool escaped = false;
};

DWORD WINAPI Watch(DWORD message, WPARAM wParam, LPARAM, PVOID userData)
{
    auto* watch = static_cast<MountWatch*>(userData);
    if (message == WIM_MSG_WARNING)
        watch->escaped = true;
    if (message == WIM_MSG_PROGRESS && *watch->progress)
        (*watch->progress)(UINT(wParam), 100);
    return WIM_MSG_SUCCESS;
}

} // namespace

DWORD ImageMounts::Mount(const QString& wimPath, const QString& folder, UINT index, bool readWrite,
                         const Progress& progress)
{
    std::lock_guard lock(mountsLock);
    if (!QFileInfo(folder).isDir())
        return ERROR_PATH_NOT_FOUND;
    if (!ReadRecord(folder).isEmpty())
        return ERROR_ALREADY_ASSIGNED;
    if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return ERROR_DIR_NOT_EMPTY;
    DWORD created = 0;
    const std::wstring wimWide = wimPath.toStdWString();
    HANDLE wim = WIMCreateFile(wimWide.c_str(), WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &created);
    if (!wim)
        return GetLastError();
    HANDLE image = WIMLoadImage(wim, index);
    if (!image) {
        const DWORD error = GetLastError();
        WIMCloseHandle(wim);
        return error;
    }
    MountWatch watch { &progress };
    WIMRegisterMessageCallback(wim, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Watch)), &watch);
    const std::wstring folderWide = folder.toStdWString();
    const BOOL applied = WIMApplyImage(image, folderWide.c_str(), 0);
    const DWORD error = applied ? ERROR_SUCCESS : GetLastError();
    WIMUnregisterMessageCallback(wim, nullptr);
    WIMCloseHandle(image);
    WIMCloseHandle(wim);
    // An image that reaches out of its folder is refused whole, not served without its
    // links.
    if (!applied || watch.escaped) {
        Empty(folder);
        return applied ? ERROR_BAD_FORMAT : error;
    }
    const QJsonObject record { { "wim", QFileInfo(wimPath).absoluteFilePath() },
                               { "folder", QFileInfo(folder).absoluteFilePath() },
                               { "index", int(index) },
                               { "readWrite", readWrite },
                               { "files", Manifest(folder) } };
    if (!WriteRecord(folder, record)) {
        Empty(folder);
        return ERROR_WRITE_FAULT;
    }
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                            QStringLiteral("mount %1 %2 %3").arg(wimPath).arg(index).arg(folder));
    return ERROR_SUCCESS;
}

DWORD ImageMounts::Unmount(const QString& folder, bool commit, const Progress& progress)
{
    std::lock_guard lock(mountsLock);
    const QJsonObject record = ReadRecord(folder);
    if (record.isEmpty())
        return ERROR_NOT_FOUND;
    if (commit) {
        if (!record.value("readWrite").toBool())
            return ERROR_WRITE_PROTECT;
        const QJsonObject before = record.value("files").toObject();
        const QJsonObject now = Manifest(folder);
        std::vector<std::string> changed;
        std::vector<std::string> removed;
        for (auto it = now.begin(); it != now.end(); ++it)
            if (before.value(it.key()) != it.value())
                changed.push_back(it.key().toStdString());
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!now.contains(it.key()))
                removed.push_back(it.key().toStdString());
        const DWORD error = winapi::wim::UpdateImage(record.value("wim").toString().toStdString(),
                                                     record.value("index").toInt(), folder.toStdString(), changed,
                                                     removed, [&progress](std::uint64_t done, std::uint64_t all) {
                                                         if (progress)
                                                             progress(UINT(done >> 10), UINT(all >> 10));
                                                     });
        if (error != ERROR_SUCCESS)
            return error;
    }
    Empty(folder);
    QFile::remove(RecordPath(folder));
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                            QStringLiteral("unmount %1 %2").arg(folder, commit ? "commit" : "discard"));
    return ERROR_SUCCESS;
}

bool ImageMounts::IsMounted(const QString& folder)
{
    std::lock_guard lock(mountsLock);
    return !ReadRecord(folder).isEmpty();
}

} // namespace winapi::dism

#endif
