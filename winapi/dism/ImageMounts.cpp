/*
 * Serves a WIM image as plain files in an ordinary folder and can write later edits back into the
 * WIM. Mount extracts the image, takes a manifest of the result and stores it in a JSON record;
 * Unmount compares a fresh manifest with the stored one and passes the differences to UpdateImage.
 * That record is what marks a folder as mounted, so the state outlives the process. The public
 * calls hold one mutex for their whole run, progress callbacks included, so a callback must not
 * call back into this class.
 */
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

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace winapi::dism {

namespace {

// Guards the mount records of this process.
std::mutex mountsLock;

// The record's name is the first 24 hex digits of a SHA-256 over the absolute, cleaned path, so
// "/mnt/a" and "/mnt/b/../a/" share one record. Symbolic links are not resolved: a folder reached
// through a link has a different key.
QString RecordPath(const QString& folder)
{
    const QByteArray key = QCryptographicHash::hash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(24);
    return QDir(winapi::Machine::Current()->Folder(QStringLiteral("dism/mounts")))
        .filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

// Text that is not a JSON object comes back as an empty object, which callers take as "not
// mounted". A record written by Mount is never empty.
QJsonObject ReadRecord(const QString& folder)
{
    return QJsonDocument::fromJson(winapi::Machine::ReadOwnFile(RecordPath(folder))).object();
}

bool WriteRecord(const QString& folder, const QJsonObject& record)
{
    const QString path = RecordPath(folder);
    // QFile creates no parent folders, so the open below would fail if this one did not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(record).toJson()) > 0;
}

// The path below root of one of its entries, as text: root is a prefix of every path its walk
// meets, so no lookup is needed.
QString BelowRoot(const fs::path& root, const fs::path& entry)
{
    // With root "/mnt/a", the entry "/mnt/a/Windows/x.inf" loses 6 characters and then its leading
    // slash, giving "Windows/x.inf". The loop makes the result the same whether or not root ends
    // in a slash.
    const std::string& rootText = root.native();
    std::string_view text = entry.native();
    text.remove_prefix(std::min(text.size(), rootText.size()));
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    return QString::fromStdString(std::string(text));
}

// Every file and link below the folder with its size and change time, to tell later
// what a caller changed. Empty where the folder could not be walked whole: a file the walk
// missed would count as removed.
std::optional<QJsonObject> Manifest(const QString& folder)
{
    QJsonObject files;
    std::error_code error;
    const fs::path root = folder.toStdString();
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // The walk's own entry types: a folder needs no look of its own.
        std::error_code kind;
        // is_directory follows links, so the link test must come first; a link to a folder is then
        // recorded as an entry of its own.
        if (!it->is_symlink(kind) && it->is_directory(kind))
            continue;
        struct stat info {};
        // lstat describes the link itself, so a link whose target is absent is still recorded.
        if (kind || lstat(it->path().c_str(), &info) != 0)
            return std::nullopt;
        // JSON numbers are doubles, exact only to 53 bits. Seconds and nanoseconds stay apart
        // because a joined value, around 1.7e18, would lose its last digits and blur a comparison.
        files.insert(BelowRoot(root, it->path()),
                     QJsonArray { QJsonValue(double(info.st_size)), QJsonValue(double(info.st_mtim.tv_sec)),
                                  QJsonValue(double(info.st_mtim.tv_nsec)) });
    }
    // A failed step also ends the loop, so this test tells a broken walk from a finished one.
    if (error)
        return std::nullopt;
    return files;
}

// How many threads remove a mounted tree's files: freeing a file's pages is most of an
// unmount's own time, and it goes on in parallel on the processors this process may use.
unsigned RemovalThreads(std::size_t files)
{
    // 31 files give 0 and are raised to one thread, 100 give 3, and 1000 give 31, cut to 4 or to
    // the processor count if lower. A failed affinity query counts as one processor. The inner
    // clamp keeps the upper bound at 1 or more, which std::clamp needs.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    constexpr std::size_t FilesPerThread = 32;
    return static_cast<unsigned>(std::clamp<std::size_t>(files / FilesPerThread, 1, std::clamp(processors, 1, 4)));
}

// Clears the folder but keeps the folder itself. Files go first, in parallel, then the folders
// from the deepest up; failures are not reported to the caller.
void Empty(const QString& folder)
{
    const fs::path root = folder.toStdString();
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code kind;
        if (!it->is_symlink(kind) && it->is_directory(kind))
            folders.push_back(it->path());
        else
            files.push_back(it->path());
    }
    // Each thread draws its next index from this counter, so no file is handled twice. The list is
    // complete before the threads start and is only read afterwards.
    std::atomic<std::size_t> next { 0 };
    const auto remove = [&files, &next] {
        for (std::size_t at = next++; at < files.size(); at = next++)
            ::unlink(files[at].c_str());
    };
    std::vector<std::thread> helpers;
    const unsigned threads = RemovalThreads(files.size());
    // Counting starts at 1 because the calling thread does a share of the work itself.
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(remove);
    remove();
    // The helpers must be done before the folders go, since rmdir fails on a folder that still
    // holds a file.
    for (std::thread& helper : helpers)
        helper.join();
    // A walk meets a folder before what it holds.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ::rmdir(it->c_str());
    // Whatever the walk could not reach goes the slow way.
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A link to a folder is removed as a file; recursing through it would delete what it
        // points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Lives on Mount's stack and borrows the caller's progress function, so it is valid only while the
// callback is registered.
struct MountWatch {
    const ImageMounts::Progress* progress;
    bool escaped = false;
};

// It answers success even to a warning, so the extraction runs on; Mount looks at escaped once it
// has finished.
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
    // Tested before emptiness, so that a mounted folder is reported as already assigned and not
    // merely as not empty.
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
        // Saved first, because closing the handle may replace the thread's last error.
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
    // This is the baseline for a later commit, so it is taken before the caller gets the folder.
    const std::optional<QJsonObject> files = Manifest(folder);
    if (!files) {
        Empty(folder);
        return ERROR_CANTREAD;
    }
    // The WIM's path is stored absolute so that an unmount from another working directory still
    // finds it. The readWrite flag does not protect the folder's files; it is consulted when a
    // commit is asked for.
    const QJsonObject record { { "wim", QFileInfo(wimPath).absoluteFilePath() },
                               { "folder", QFileInfo(folder).absoluteFilePath() },
                               { "index", int(index) },
                               { "readWrite", readWrite },
                               { "files", *files } };
    if (!WriteRecord(folder, record)) {
        Empty(folder);
        return ERROR_WRITE_FAULT;
    }
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                            QStringLiteral("mount %1 %2 %3").arg(wimPath).arg(index).arg(folder));
    return ERROR_SUCCESS;
}

// A read-only mount can still be discarded; asking to commit it fails and leaves both folder and
// record in place.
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
        const std::optional<QJsonObject> walked = Manifest(folder);
        if (!walked)
            return ERROR_CANTREAD;
        const QJsonObject& now = *walked;
        std::vector<std::string> changed;
        std::vector<std::string> removed;
        // A new file has no earlier value and so differs as well. An entry that went from [120,
        // 1700000000, 5] to [120, 1700000000, 9] counts as changed by its nanoseconds alone.
        for (auto it = now.begin(); it != now.end(); ++it)
            if (before.value(it.key()) != it.value())
                changed.push_back(it.key().toStdString());
        // A renamed file shows up twice: its old name here, its new one among the changed.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!now.contains(it.key()))
                removed.push_back(it.key().toStdString());
        const DWORD error = winapi::wim::UpdateImage(record.value("wim").toString().toStdString(),
                                                     record.value("index").toInt(), folder.toStdString(), changed,
                                                     removed, [&progress](std::uint64_t done, std::uint64_t all) {
                                                         // Dividing by 1024 lets large 64-bit counts fit a
                                                         // UINT while keeping their ratio: 5368709120 becomes
                                                         // 5242880. The total is therefore not 100, as it is
                                                         // when mounting.
                                                         if (progress)
                                                             progress(UINT(done >> 10), UINT(all >> 10));
                                                     });
        if (error != ERROR_SUCCESS)
            return error;
    }
    Empty(folder);
    // The record goes after the contents: if the process ends in between, the folder still counts
    // as mounted and a discarding unmount can finish the job.
    QFile::remove(RecordPath(folder));
    winapi::Machine::Current()->AppendEvent(QStringLiteral("dism"),
                                            QStringLiteral("unmount %1 %2").arg(folder, commit ? "commit" : "discard"));
    return ERROR_SUCCESS;
}

// Waits for a running mount or unmount, so it does not report a half-done state.
bool ImageMounts::IsMounted(const QString& folder)
{
    std::lock_guard lock(mountsLock);
    return !ReadRecord(folder).isEmpty();
}

} // namespace winapi::dism

#endif
