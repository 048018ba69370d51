/*
 * Carries out the WIM calls with wimlib. WIMCreateFile opens a file for reading, WIMLoadImage
 * lists one of its images into memory, and WIMApplyImage extracts that image while an Apply object
 * turns wimlib's progress into messages for the callbacks registered on the file. An image shares
 * ownership of its file, so the file's handle may be closed first. Calls that use the WIMStruct of
 * an open handle hold that file's lock. UpdateImage stands apart: it opens the file by path for
 * writing, and returns its error instead of setting the last error.
 */
#include "winapi/wim/WimGapi.h"

#ifndef _WIN32

#include "winapi/base/HandleObject.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"
#include "winapi/base/Utf8Text.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathText.h"
#include "winapi/wim/WimLinkGuard.h"
#include "winapi/wim/WimUpdate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <wimlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace winapi::wim {

namespace {

// The least time an apply takes, in milliseconds, read from the machine's description; absent or 0
// means no delay.
constexpr const char* WimApplyPaceKey = "wimApplyMs";
// Folders of an applied tree, relative to its target, that the link guard cannot list.
constexpr const char* WimUnreadableFoldersKey = "wimUnreadableFolders";

// UTF-8 for the host's wide text; the WIM API's paths are ASCII or UTF-8 names.
std::string Narrow(LPCWSTR text)
{
    std::string out;
    // One wide character is taken as one code point. Null text gives an empty string.
    for (; text && *text; ++text)
        AppendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

std::wstring Widen(std::string_view text)
{
    std::wstring out;
    // The loop has no step of its own: NextUtf8CodePoint moves the position past the bytes it
    // read.
    for (std::size_t at = 0; at < text.size();)
        out += static_cast<wchar_t>(NextUtf8CodePoint(text, at));
    return out;
}

// The caller picks the answer for causes not listed, so the same errno can end as a write fault in
// one place and a read error in another.
DWORD FromErrno(int error, DWORD otherwise)
{
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EIO:
        return ERROR_IO_DEVICE;
    default:
        return otherwise;
    }
}

// The Windows error for a wimlib failure, read right after the call so errno still holds
// the system call's cause.
DWORD FromWimlib(int code)
{
    const int error = errno;
    switch (code) {
    case WIMLIB_ERR_SUCCESS:
        return ERROR_SUCCESS;
    case WIMLIB_ERR_NOT_A_WIM_FILE:
    case WIMLIB_ERR_INVALID_HEADER:
    case WIMLIB_ERR_UNKNOWN_VERSION:
    case WIMLIB_ERR_IMAGE_COUNT:
    case WIMLIB_ERR_INVALID_CHUNK_SIZE:
    case WIMLIB_ERR_INVALID_COMPRESSION_TYPE:
    case WIMLIB_ERR_INVALID_PART_NUMBER:
    case WIMLIB_ERR_IS_SPLIT_WIM:
        return ERROR_BAD_FORMAT;
    case WIMLIB_ERR_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    // The result of Apply::Progress answering with an abort after a callback asked for it.
    case WIMLIB_ERR_ABORTED_BY_PROGRESS:
        return ERROR_REQUEST_ABORTED;
    case WIMLIB_ERR_INVALID_IMAGE:
        return ERROR_INVALID_PARAMETER;
    case WIMLIB_ERR_OPEN:
    case WIMLIB_ERR_OPENDIR:
    case WIMLIB_ERR_STAT:
        // A missing file is told apart here, because FromErrno would turn ENOENT into
        // ERROR_PATH_NOT_FOUND.
        return error == ENOENT ? ERROR_FILE_NOT_FOUND : FromErrno(error, ERROR_ACCESS_DENIED);
    case WIMLIB_ERR_MKDIR:
    case WIMLIB_ERR_LINK:
    case WIMLIB_ERR_WRITE:
    case WIMLIB_ERR_SET_ATTRIBUTES:
    case WIMLIB_ERR_SET_TIMESTAMPS:
    case WIMLIB_ERR_SET_SECURITY:
    case WIMLIB_ERR_SET_REPARSE_DATA:
        return FromErrno(error, ERROR_WRITE_FAULT);
    default:
        // A truncated, damaged or hostile file: what it holds cannot be read.
        return ERROR_FILE_CORRUPT;
    }
}

// Called before both places that open a WIM. The once flag lets several threads arrive together:
// one initializes and the others wait for it.
void InitializeWimlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        wimlib_global_init(0);
    });
}

// The user data is handed back unchanged with each message, so one function can serve several
// registrations.
struct Callback {
    WIMMessageCallback function;
    PVOID userData;
};

// Owns the WIMStruct and frees it when the last holder lets go: the handle table, a loaded image
// or a call still running.
class WimFile : public HandleObject {
public:
    explicit WimFile(WIMStruct* wim)
        : wim(wim)
    {
    }
    ~WimFile() override { wimlib_free(wim); }

    // Guards everything below: wimlib's WIMStruct is for one thread at a time.
    std::recursive_mutex wimLock;
    WIMStruct* wim;
    std::string temporaryFolder;
    // Called in order of registration; the first one to ask for an abort ends the round.
    std::vector<Callback> callbacks;
};

// One file of an image; its path (inside the image, '/' separated, without a leading '/') is
// kept in the image's text of all paths, which an image of many small files makes the larger
// part of what is held.
struct ImageFile {
    // An offset and not a pointer, because the shared text grows while the tree is read and may
    // move in memory.
    std::size_t pathAt = 0;
    std::uint32_t pathSize = 0;
    // Counted in UTF-8 bytes, not characters; Announce turns it into a position in the wide path.
    std::uint32_t nameAt = 0; // within the path
    DWORD attributes = 0;
    std::uint64_t size = 0;
    FILETIME created {};
    FILETIME written {};
    FILETIME accessed {};
};

// Filled by CollectFile while WIMLoadImage runs, and added to the handle table only once complete.
// Applying reads it without changing it.
class WimImage : public HandleObject {
public:
    std::string_view PathOf(const ImageFile& entry) const
    {
        // The view is made before substr so that no path is copied. It stays valid while the image
        // lives and its text is not changed.
        return std::string_view(paths).substr(entry.pathAt, entry.pathSize);
    }

    // Keeps the WIMStruct alive for a later apply even if the file's own handle is closed.
    std::shared_ptr<WimFile> file;
    // Counted from 1, as wimlib and the WIM calls do.
    int index = 1;
    std::vector<ImageFile> files; // every non-directory, in the image's tree order
    std::string paths;
    // Every link and junction the image holds (folders too), paths as above: all that the
    // link guard has to judge once the image is written.
    std::vector<std::string> links;
};

FILETIME ToFileTime(const wimlib_timespec& time, std::int32_t high)
{
    // 100 ns ticks since 1601-01-01.
    constexpr std::int64_t SecondsTo1970 = 11644473600;
    const std::int64_t seconds = (static_cast<std::int64_t>(high) << 32) | static_cast<std::uint32_t>(time.tv_sec);
    // Example: second 1 after 1970 with 500 ns gives (1 + 11644473600) x 10000000 + 5 =
    // 116444736010000005 ticks. Nanoseconds below a full 100 are dropped.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + SecondsTo1970) * 10000000u
        + static_cast<std::uint64_t>(time.tv_nsec / 100);
    return FILETIME { static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32) };
}

// wimlib calls this for each entry of the tree, with the image being filled as context. Returning
// 0 lets the walk go on; another value would end it.
int CollectFile(const wimlib_dir_entry* entry, void* user)
{
    auto* image = static_cast<WimImage*>(user);
    std::string_view path = entry->full_path ? entry->full_path : "";
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // Must come before folders are left out: a junction is a folder with a reparse point, and the
    // link guard has to know of it.
    if (entry->attributes & WIMLIB_FILE_ATTRIBUTE_REPARSE_POINT)
        image->links.emplace_back(path);
    if (entry->attributes & WIMLIB_FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    ImageFile file;
    file.pathAt = image->paths.size();
    file.pathSize = static_cast<std::uint32_t>(path.size());
    const std::string_view name = entry->filename ? entry->filename : "";
    // The name is the tail of the path: Windows/System32/a.dll has 22 bytes and a.dll has 5, so
    // the name starts at 17. A name longer than the path falls back to 0.
    file.nameAt = static_cast<std::uint32_t>(path.size() >= name.size() ? path.size() - name.size() : 0);
    image->paths += path;
    file.attributes = entry->attributes;
    // Links keep size 0. For other files this is the size after unpacking, not the space taken in
    // the WIM.
    if (!(entry->attributes & WIMLIB_FILE_ATTRIBUTE_REPARSE_POINT))
        file.size = entry->streams[0].resource.uncompressed_size;
    file.created = ToFileTime(entry->creation_time, entry->creation_time_high);
    file.written = ToFileTime(entry->last_write_time, entry->last_write_time_high);
    file.accessed = ToFileTime(entry->last_access_time, entry->last_access_time_high);
    image->files.push_back(file);
    return 0;
}

// One apply: forwards wimlib's progress to the registered callbacks as WIM messages.
class Apply {
public:
    // The clock starts here, so pacing and the estimate of time left both count from construction.
    // The object must not outlive the file and the image it refers to.
    Apply(WimFile& file, const WimImage& image, std::wstring target, std::chrono::milliseconds pace, bool announceFiles)
        : m_file(file)
        , m_image(image)
        , m_target(std::move(target))
        , m_start(std::chrono::steady_clock::now())
        , m_pace(pace)
        , m_announceFiles(announceFiles)
    {
        if (!m_target.empty() && m_target.back() != L'\\' && m_target.back() != L'/')
            m_target += L'\\';
    }

    // Static, as wimlib takes a plain function; the Apply comes back through the context pointer.
    // wimlib learns of a callback's abort from the status returned here, so extraction goes on
    // until its next progress report.
    static wimlib_progress_status Progress(wimlib_progress_msg message, wimlib_progress_info* info, void* context)
    {
        auto* apply = static_cast<Apply*>(context);
        switch (message) {
        case WIMLIB_PROGRESS_MSG_EXTRACT_IMAGE_BEGIN:
            // Also records 0 as the last percent, so the first stream report below one percent is
            // not sent as a second 0.
            apply->SendProgress(0, 0);
            break;
        case WIMLIB_PROGRESS_MSG_EXTRACT_STREAMS:
            apply->OnStreams(info->extract.completed_bytes, info->extract.total_bytes);
            break;
        default:
            break;
        }
        return apply->m_aborted ? WIMLIB_PROGRESS_STATUS_ABORT : WIMLIB_PROGRESS_STATUS_CONTINUE;
    }

    // After wimlib wrote everything: the files not yet announced, then 100 percent.
    void Finish()
    {
        // Sends the range if no stream report did so before, which keeps it ahead of the file
        // messages.
        StartCopy();
        Pace(1.0);
        Announce(m_image.files.size());
        SendProgress(100, 0);
    }

    // The converted path is a temporary that lives until the callbacks return, so a callback that
    // wants to keep it has to copy it.
    void Warn(const std::string& relativePath, DWORD error) { Send(WIM_MSG_WARNING, WindowsPath(relativePath), error); }
    void Tell(const std::wstring& text) { Send(WIM_MSG_TEXT, text, 0); }
    const std::wstring& Target() const { return m_target; }
    void Fail(DWORD error) { Send(WIM_MSG_ERROR, m_target, error); }
    bool Aborted() const { return m_aborted; }

private:
    // Example: 30 of 120 MB after 3000 ms is a share of 0.25. That gives 3000 x 0.75 / 0.25 = 9000
    // ms left and 25 percent, and of 200 files the first 50 have been announced. A total of 0
    // counts as complete.
    void OnStreams(std::uint64_t completed, std::uint64_t total)
    {
        StartCopy();
        const double share = total == 0 ? 1.0 : static_cast<double>(completed) / static_cast<double>(total);
        Pace(share);
        std::int64_t msLeft = 0;
        // With nothing completed the share is 0 and the estimate would divide by it; once
        // complete, the time left stays 0.
        if (completed > 0 && completed < total) {
            const auto elapsed
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                      .count();
            msLeft = static_cast<std::int64_t>(static_cast<double>(elapsed) * (1.0 - share) / share);
        }
        // The last 100 follows the last file. wimlib reports every few blocks; the callbacks
        // hear of each percent once.
        const DWORD percent = std::min<DWORD>(99, static_cast<DWORD>(share * 100.0));
        if (percent != m_lastPercent)
            SendProgress(percent, msLeft);
        // wimlib writes by stored blob, not by file, so files are announced in tree order
        // as their share of the bytes is reached.
        Announce(static_cast<std::size_t>(share * static_cast<double>(m_image.files.size())));
    }

    // A paced apply reaches each share of its bytes no sooner than that share of its time.
    void Pace(double share) const
    {
        if (m_pace.count() <= 0)
            return;
        // With a pace of 10000 ms, a share of 0.25 is due 2500 ms after the start. If that moment
        // has passed, the wait ends at once, so a slow extraction is not slowed further.
        const auto due = m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_pace * share);
        std::this_thread::sleep_until(due);
    }

    void StartCopy()
    {
        // Both OnStreams and Finish come through here; the flag keeps the range to one message per
        // apply.
        if (m_copying)
            return;
        m_copying = true;
        Send(WIM_MSG_SETRANGE, std::wstring(), static_cast<LPARAM>(m_image.files.size()));
    }

    void Announce(std::size_t upTo)
    {
        if (!m_announceFiles)
            return;
        // The count carries on from the last call, so no file is announced twice and a call that
        // brings no new share does nothing. The limit is checked against the list too, and an
        // abort inside Send ends the loop.
        for (; m_announced < upTo && m_announced < m_image.files.size() && !m_aborted; ++m_announced) {
            const ImageFile& file = m_image.files[m_announced];
            WIN32_FIND_DATAW data {};
            // Windows describes a file without attributes as FILE_ATTRIBUTE_NORMAL, not as 0.
            data.dwFileAttributes = file.attributes ? file.attributes : FILE_ATTRIBUTE_NORMAL;
            data.ftCreationTime = file.created;
            data.ftLastAccessTime = file.accessed;
            data.ftLastWriteTime = file.written;
            // The size is split into halves: 4294967301 bytes becomes high 1 and low 5.
            data.nFileSizeHigh = static_cast<DWORD>(file.size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(file.size);
            // One path text reused for every file: an announcement is made per file.
            const std::string_view path = m_image.PathOf(file);
            m_filePath.assign(m_target);
            // The target comes from the caller and may itself hold forward slashes.
            std::replace(m_filePath.begin(), m_filePath.end(), L'/', L'\\');
            std::size_t nameStart = std::wstring::npos;
            for (std::size_t at = 0; at < path.size();) {
                // Finds where the name starts in wide characters, since bytes and characters
                // differ outside ASCII: in é/a.txt the name starts at byte 3 but at character 2
                // after the target.
                if (at == file.nameAt)
                    nameStart = m_filePath.size();
                const char32_t c = NextUtf8CodePoint(path, at);
                m_filePath += c == U'/' ? L'\\' : static_cast<wchar_t>(c);
            }
            // An entry with an empty name never meets its offset inside the loop; starting at the
            // end gives an empty cFileName.
            if (nameStart == std::wstring::npos)
                nameStart = m_filePath.size();
            // One place is left for the terminating zero, which is already there because data was
            // zeroed. A longer name is cut here but stays whole in the path.
            const std::size_t nameSize = std::min<std::size_t>(m_filePath.size() - nameStart, MAX_PATH - 1);
            std::copy_n(m_filePath.begin() + static_cast<std::ptrdiff_t>(nameStart), nameSize, data.cFileName);
            // Both pointers are good only during the call: data is local to this turn and the path
            // text is overwritten for the next file.
            Send(WIM_MSG_FILEINFO, m_filePath, reinterpret_cast<LPARAM>(&data));
        }
    }

    void SendProgress(DWORD percent, std::int64_t msLeft)
    {
        // Remembered for OnStreams, which skips a percent equal to this one.
        m_lastPercent = percent;
        Send(static_cast<DWORD>(WIM_MSG_PROGRESS), static_cast<WPARAM>(percent), static_cast<LPARAM>(msLeft));
    }

    std::wstring WindowsPath(std::string_view relativePath) const
    {
        std::wstring path = m_target + Widen(relativePath);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }

    // For messages whose wParam is a text pointer. The text must stay alive until the callbacks
    // have returned, which holds because they run inside this call.
    void Send(DWORD message, const std::wstring& path, LPARAM lParam)
    {
        Send(message, reinterpret_cast<WPARAM>(path.c_str()), lParam);
    }

    void Send(DWORD message, WPARAM wParam, LPARAM lParam)
    {
        // After an abort nothing more goes out, including the later warnings of the link check.
        if (m_aborted)
            return;
        for (const Callback& callback : m_file.callbacks) {
            // Callbacks after the one that aborts do not receive this message.
            if (callback.function(message, wParam, lParam, callback.userData) == WIM_MSG_ABORT_IMAGE) {
                m_aborted = true;
                return;
            }
        }
    }

    WimFile& m_file;
    const WimImage& m_image;
    std::wstring m_target;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::milliseconds m_pace;
    bool m_announceFiles;
    std::wstring m_filePath;
    bool m_copying = false;
    bool m_aborted = false;
    std::size_t m_announced = 0;
    // A value no percent can have, so whichever percent comes first counts as new.
    DWORD m_lastPercent = static_cast<DWORD>(-1);
};

// A null path gives empty text, which callers treat as a path that was not found.
std::string NativeOf(LPCWSTR path)
{
    return path ? NativePathText(Narrow(path)) : std::string();
}

// The native path of an existing folder; empty, with ERROR_PATH_NOT_FOUND set, otherwise.
std::string NativeFolderOf(LPCWSTR path)
{
    std::error_code error;
    std::string native = NativeOf(path);
    if (native.empty() || !fs::is_directory(native, error)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    return native;
}

} // namespace

} // namespace winapi::wim

using winapi::HandleTable;
using winapi::wim::WimFile;
using winapi::wim::WimImage;

HANDLE WIMCreateFile(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition, DWORD, DWORD, PDWORD creationResult)
{
    // Reading an existing file is the one combination supported; creating or writing through this
    // call is refused before the path is looked at.
    if (desiredAccess != WIM_GENERIC_READ || creationDisposition != WIM_OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string native = winapi::wim::NativeOf(path);
    std::error_code error;
    // The folder is checked before the file, so that a missing folder and a missing file give
    // different errors.
    if (native.empty() || !fs::exists(fs::path(native).parent_path(), error)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const fs::file_status status = fs::status(native, error);
    if (!fs::exists(status)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!fs::is_regular_file(status)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Shorter than a WIM header: no WIM at all, not a damaged one.
    constexpr std::uintmax_t WimHeaderSize = 208;
    // If the size cannot be read, file_size returns the largest value, so the file passes this
    // test and wimlib reports what is wrong.
    if (fs::file_size(native, error) < WimHeaderSize) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    winapi::wim::InitializeWimlib();
    WIMStruct* wim = nullptr;
    const int code = wimlib_open_wim(native.c_str(), 0, &wim);
    if (code != WIMLIB_ERR_SUCCESS) {
        SetLastError(winapi::wim::FromWimlib(code));
        return nullptr;
    }
    if (creationResult)
        *creationResult = WIM_OPENED_EXISTING;
    // The new WimFile takes over the WIMStruct, so nothing here has to free it from now on.
    return HandleTable::Add(std::make_shared<WimFile>(wim));
}

BOOL WIMCloseHandle(HANDLE handle)
{
    const auto object = HandleTable::Lookup(handle);
    // Handles of other kinds share the table; this check keeps them from being closed through the
    // WIM call.
    if (!std::dynamic_pointer_cast<WimFile>(object) && !std::dynamic_pointer_cast<WimImage>(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Takes away the handle, not necessarily the object: a loaded image or a running apply still
    // holds its file.
    HandleTable::Remove(handle);
    return TRUE;
}

BOOL WIMSetTemporaryPath(HANDLE wim, LPCWSTR path)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::string native = winapi::wim::NativeFolderOf(path);
    // NativeFolderOf has already set the last error.
    if (native.empty())
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    file->temporaryFolder = native;
    return TRUE;
}

DWORD WIMGetImageCount(HANDLE wim)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        // A file without images also gives 0, but then the last error is left untouched.
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    wimlib_wim_info info {};
    wimlib_get_wim_info(file->wim, &info);
    return info.image_count;
}

HANDLE WIMLoadImage(HANDLE wim, DWORD imageIndex)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    wimlib_wim_info info {};
    wimlib_get_wim_info(file->wim, &info);
    // With three images, 1 to 3 are accepted. The test also comes before the index is turned into
    // an int.
    if (imageIndex < 1 || imageIndex > info.image_count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto image = std::make_shared<WimImage>();
    image->file = file;
    image->index = static_cast<int>(imageIndex);
    // The empty path starts the walk at the image's root. If the walk fails, the partly filled
    // image is dropped without having had a handle.
    const int code = wimlib_iterate_dir_tree(file->wim, image->index, "", WIMLIB_ITERATE_DIR_TREE_FLAG_RECURSIVE,
                                             &winapi::wim::CollectFile, image.get());
    if (code != WIMLIB_ERR_SUCCESS) {
        SetLastError(winapi::wim::FromWimlib(code));
        return nullptr;
    }
    return HandleTable::Add(image);
}

DWORD WIMRegisterMessageCallback(HANDLE wim, FARPROC callback, PVOID userData)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file || !callback) {
        // A bad handle is reported ahead of a missing callback when both are wrong.
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return INVALID_CALLBACK_VALUE;
    }
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    // The caller's pointer must really be a WIMMessageCallback: it is called with four arguments,
    // whatever type it was passed as.
    file->callbacks.push_back(
        { reinterpret_cast<WIMMessageCallback>(reinterpret_cast<void (*)()>(callback)), userData });
    // The position in the list at this moment: 0 for the first registration, 1 for the second.
    return static_cast<DWORD>(file->callbacks.size() - 1);
}

BOOL WIMUnregisterMessageCallback(HANDLE wim, FARPROC callback)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    const auto function = reinterpret_cast<WIMMessageCallback>(reinterpret_cast<void (*)()>(callback));
    // A null callback clears the whole list. Otherwise each registration of the function goes,
    // whatever its user data, and finding none still counts as success.
    std::erase_if(file->callbacks, [&](const winapi::wim::Callback& entry) {
        return !callback || entry.function == function;
    });
    return TRUE;
}

// The order matters: extract, check the links, then report. The link check runs after a failed or
// aborted extraction as well, and completion is announced only after it.
BOOL WIMApplyImage(HANDLE imageHandle, LPCWSTR path, DWORD flags)
{
    const auto image = HandleTable::Get<WimImage>(imageHandle);
    if (!image) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::string native = winapi::wim::NativeFolderOf(path);
    if (native.empty())
        return FALSE;
    WimFile& file = *image->file;
    // Held for the whole apply, callbacks included. The lock is recursive, so a callback can ask
    // for the image count on the same thread without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(file.wimLock);
    // Kept between 0 and ten minutes: 900000 becomes 600000, and a missing or negative value means
    // no pacing.
    const auto pace = std::chrono::milliseconds(std::clamp<qint64>(
        winapi::Machine::Current()->Description().value(QLatin1String(winapi::wim::WimApplyPaceKey)).toInteger(), 0,
        600000));
    winapi::wim::Apply apply(file, *image, path, pace, (flags & WIM_FLAG_FILEINFO) != 0);
    // wimlib keeps the address of the local apply object, so it must be unregistered before this
    // function returns.
    wimlib_register_progress_function(file.wim, &winapi::wim::Apply::Progress, &apply);
    // Explicit either way: wimlib's own default follows the WIM header, Windows' does not.
    const int extractFlags = (flags & WIM_FLAG_NO_RP_FIX) ? WIMLIB_EXTRACT_FLAG_NORPFIX : WIMLIB_EXTRACT_FLAG_RPFIX;
    const int code = wimlib_extract_image(file.wim, image->index, native.c_str(), extractFlags);
    // Translated before the next calls, which could change errno.
    const DWORD failure = winapi::wim::FromWimlib(code);
    // The WIMStruct lives on in the file; without this a later operation on it would report to an
    // object that is gone.
    wimlib_register_progress_function(file.wim, nullptr, nullptr);
    // Whatever was written, no link that leads out of the folder stays behind; where the
    // guard could not look or clear, the caller hears of each place and of the whole.
    std::vector<std::string> unreadable;
    for (const QJsonValue folder :
         winapi::Machine::Current()->Description().value(QLatin1String(winapi::wim::WimUnreadableFoldersKey)).toArray())
        unreadable.push_back(folder.toString().toStdString());
    const winapi::wim::LinkCheck check = winapi::wim::RemoveEscapingLinks(native, image->links, unreadable);
    // A removed link is a warning and does not by itself make the apply fail.
    for (const std::string& removed : check.removed)
        apply.Warn(removed, ERROR_ACCESS_DENIED);
    for (const winapi::wim::LinkCheck::Failure& failure : check.failed)
        apply.Warn(failure.path, winapi::wim::FromErrno(failure.error, ERROR_CANTREAD));
    if (!check.failed.empty())
        apply.Tell(L"Not every link in " + apply.Target() + L" could be checked: links leading out of it may remain ("
                   + std::to_wstring(check.failed.size()) + L" not read or not removed)");
    if (code != WIMLIB_ERR_SUCCESS) {
        // A caller who aborted gets no error message, just ERROR_REQUEST_ABORTED as the last
        // error.
        if (!apply.Aborted())
            apply.Fail(failure);
        SetLastError(apply.Aborted() ? ERROR_REQUEST_ABORTED : failure);
        return FALSE;
    }
    // Comes after the link warnings, so 100 percent is not reported while links are still being
    // checked.
    apply.Finish();
    return TRUE;
}

BOOL WIMGetImageInformation(HANDLE wim, PVOID* imageInfo, PDWORD imageInfoSize)
{
    const auto file = HandleTable::Get<WimFile>(wim);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!imageInfo || !imageInfoSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(file->wimLock);
    void* xml = nullptr;
    std::size_t size = 0;
    const int code = wimlib_get_xml_data(file->wim, &xml, &size);
    if (code != WIMLIB_ERR_SUCCESS) {
        SetLastError(winapi::wim::FromWimlib(code));
        return FALSE;
    }
    // The caller receives this block and releases it with LocalFree, so the XML is copied out of
    // the memory wimlib allocated. The size is in bytes, not characters.
    void* block = LocalAlloc(LMEM_FIXED, size);
    if (!block) {
        // wimlib's copy has to be freed on this path too.
        std::free(xml);
        return FALSE;
    }
    std::memcpy(block, xml, size);
    std::free(xml);
    *imageInfo = block;
    *imageInfoSize = static_cast<DWORD>(size);
    return TRUE;
}

namespace {

// Carries the caller's function through wimlib's untyped context pointer. It points to that
// function without owning it.
struct UpdateProgress {
    const std::function<void(std::uint64_t, std::uint64_t)>* report;
};

// An empty function is skipped, and messages other than write progress are ignored. The status is
// to continue in each case, so the receiver can watch the write but not stop it.
wimlib_progress_status ReportWrite(wimlib_progress_msg message, wimlib_progress_info* info, void* context)
{
    const auto* progress = static_cast<UpdateProgress*>(context);
    if (message == WIMLIB_PROGRESS_MSG_WRITE_STREAMS && progress->report && *progress->report)
        (*progress->report)(info->write_streams.completed_bytes, info->write_streams.total_bytes);
    return WIMLIB_PROGRESS_STATUS_CONTINUE;
}

} // namespace

// Collects additions and deletions into one list, applies them to the image in memory, then writes
// the WIM back. The file on disk is changed by the last step, so a failed update leaves it as it
// was.
DWORD winapi::wim::UpdateImage(const std::string& wimPath, int index, const std::string& folder,
                               const std::vector<std::string>& changed, const std::vector<std::string>& removed,
                               const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    InitializeWimlib();
    WIMStruct* wim = nullptr;
    int code = wimlib_open_wim(wimPath.c_str(), WIMLIB_OPEN_FLAG_WRITE_ACCESS, &wim);
    if (code != WIMLIB_ERR_SUCCESS)
        return FromWimlib(code);
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    // The commands will hold raw pointers into these strings. Both lists are therefore filled
    // completely before the first command is made: a list that grew later could move its strings
    // and leave the pointers dangling.
    sources.reserve(changed.size());
    targets.reserve(changed.size() + removed.size());
    std::vector<wimlib_update_command> commands;
    for (const std::string& path : changed) {
        // The folder is the source's root and the path is the same in the image: /work and a/b.txt
        // give the source /work/a/b.txt and the target a/b.txt.
        sources.push_back(folder + '/' + path);
        targets.push_back(path);
    }
    for (const std::string& path : removed)
        targets.push_back(path);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        wimlib_update_command command {};
        command.op = WIMLIB_UPDATE_OP_ADD;
        command.add.fs_source_path = sources[i].data();
        command.add.wim_target_path = targets[i].data();
        command.add.add_flags = 0;
        commands.push_back(command);
    }
    // Removed paths follow the changed ones in targets: with two changed and one removed, 0 and 1
    // are additions and 2 is the deletion.
    for (std::size_t i = changed.size(); i < targets.size(); ++i) {
        wimlib_update_command command {};
        command.op = WIMLIB_UPDATE_OP_DELETE;
        command.delete_.wim_path = targets[i].data();
        // With this flag a path that the image does not hold is not an error.
        command.delete_.delete_flags = WIMLIB_DELETE_FLAG_FORCE;
        commands.push_back(command);
    }
    // With nothing to change the update is skipped, but the write below still takes place.
    if (!commands.empty())
        code = wimlib_update_image(wim, index, commands.data(), commands.size(), 0);
    if (code == WIMLIB_ERR_SUCCESS) {
        UpdateProgress context { &progress };
        // Registered after the update, so the caller hears of the writing alone.
        wimlib_register_progress_function(wim, &ReportWrite, &context);
        code = wimlib_overwrite(wim, 0, 0);
        // The context is local to this block and must not stay registered beyond it.
        wimlib_register_progress_function(wim, nullptr, nullptr);
    }
    wimlib_free(wim);
    return FromWimlib(code);
}

#endif
