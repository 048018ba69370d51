#include "builder/services/RunFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcBuilderRunFolders, "builder.files.run")

struct HeldFolders {
    // Guards folders: working folders are made and removed on the build thread, the
    // runtime folder and an interruption's clean-up on the main thread.
    std::mutex foldersLock;
    // Each held folder's path and its locked mark.
    std::map<QString, int> folders;
    // The files written beside a destination, by their native paths.
    std::set<QByteArray> files;
};

HeldFolders& Held()
{
    // Never destroyed: an interruption's clean-up may come while statics are torn down.
    static HeldFolders* held = new HeldFolders;
    return *held;
}

QString KeyOf(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Removes the entry name of the folder dirFd with all below it; a link is removed, never
// followed. A folder this user may not write into is opened up first, as a copied
// read-only tree is.
bool RemoveAt(int dirFd, const char* name)
{
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        removed = RemoveAt(fd, entry->d_name) && removed;
    }
    ::closedir(dir);
    return (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

bool RemovePath(const QString& folder)
{
    const QFileInfo info(folder);
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return !info.exists();
    const bool removed = RemoveAt(parent, QFile::encodeName(info.fileName()).constData());
    ::close(parent);
    return removed;
}

} // namespace

namespace RunFolders {

bool hold(const QString& folder)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    // Made under a passing name and locked before it takes its own: no start ever finds the
    // mark unlocked while this run lives.
    const QByteArray passing = QByteArray(MarkName) + ".new";
    const int fd = ::openat(dirFd, passing.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::renameat(dirFd, passing.constData(), dirFd, MarkName) == 0;
    if (!held) {
        qCDebug(lcBuilderRunFolders) << "No mark could be made in" << folder << std::strerror(errno);
        if (fd >= 0) {
            ::unlinkat(dirFd, passing.constData(), 0);
            ::close(fd);
        }
    }
    ::close(dirFd);
    if (held) {
        HeldFolders& folders = Held();
        const std::lock_guard<std::mutex> guard(folders.foldersLock);
        folders.folders[KeyOf(folder)] = fd;
    }
    return held;
}

bool remove(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    // Removed while still locked, so that no other start takes it for a left one meanwhile.
    const bool removed = RemovePath(KeyOf(folder));
    HeldFolders& folders = Held();
    const std::lock_guard<std::mutex> guard(folders.foldersLock);
    const auto found = folders.folders.find(KeyOf(folder));
    if (found != folders.folders.end()) {
        ::close(found->second);
        folders.folders.erase(found);
    }
    return removed;
}

void holdFile(const QString& path)
{
    HeldFolders& held = Held();
    const std::lock_guard<std::mutex> guard(held.foldersLock);
    held.files.insert(QFile::encodeName(path));
}

void releaseFile(const QString& path)
{
    HeldFolders& held = Held();
    const std::lock_guard<std::mutex> guard(held.foldersLock);
    held.files.erase(QFile::encodeName(path));
}

void removeHeld()
{
    HeldFolders& folders = Held();
    const std::lock_guard<std::mutex> guard(folders.foldersLock);
    for (const QByteArray& file : folders.files) {
        if (::unlink(file.constData()) != 0 && errno != ENOENT)
            qCDebug(lcBuilderRunFolders) << "The run's file could not be removed:" << QFile::decodeName(file);
    }
    folders.files.clear();
    for (const auto& [folder, fd] : folders.folders) {
        if (!RemovePath(folder))
            qCDebug(lcBuilderRunFolders) << "The run's folder could not be removed wholly:" << folder;
        ::close(fd);
    }
    folders.folders.clear();
}

int removeLeft(const QString& parent)
{
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return 0;
    const int listFd = ::dup(parentFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(parentFd);
        return 0;
    }
    const uid_t user = ::geteuid();
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        struct stat info {};
        if (name[0] == '.' || ::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != user)
            continue;
        const int folderFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        const int mark = ::openat(folderFd, MarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ::close(folderFd);
        if (mark < 0)
            continue;
        struct stat markInfo {};
        // A mark this user's run made, and no run holds it: the folder is a killed run's.
        if (::fstat(mark, &markInfo) == 0 && S_ISREG(markInfo.st_mode) && markInfo.st_uid == user
            && ::flock(mark, LOCK_EX | LOCK_NB) == 0) {
            const QString path = QDir(parent).filePath(QFile::decodeName(name));
            if (RemoveAt(parentFd, name)) {
                ++count;
                qCDebug(lcBuilderRunFolders) << "Removed what an earlier run left:" << path;
            } else {
                qCDebug(lcBuilderRunFolders) << "What an earlier run left could not be removed wholly:" << path;
            }
        }
        ::close(mark);
    }
    ::closedir(dir);
    ::close(parentFd);
    return count;
}

} // namespace RunFolders
