#include "winapi/files/CopyFile.h"

#ifndef _WIN32

#include "winapi/base/FailWithLastError.h"
#include "winapi/base/LastError.h"
#include "winapi/files/FileAttributes.h"
#include "winapi/files/FileIdentity.h"
#include "winapi/storage/ErrorMap.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t BlockSize = 256 * 1024;

// Closes a descriptor and removes the unfinished copy unless it was kept.
struct PendingCopy {
    int fd = -1;
    std::string path;
    bool keep = false;
    ~PendingCopy()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool CopyData(int from, int to)
{
    std::vector<char> block(BlockSize);
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, block.data() + done, std::size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

} // namespace

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    winapi::files::FileIdentity source;
    if (!winapi::files::Identify(existingFileName, source))
        return FALSE;
    if (S_ISDIR(source.mode))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    const QString target = winapi::files::NativeFilePath(newFileName);
    if (target.isEmpty())
        return FALSE;
    const std::string targetPath = target.toLocal8Bit().toStdString();

    struct statx existing {};
    if (::statx(AT_FDCWD, targetPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &existing) == 0) {
        if (S_ISDIR(existing.stx_mode))
            return FailWithLastError(ERROR_ACCESS_DENIED);
        const bool itself = winapi::files::IdOf(existing) == source.id;
        if (failIfExists)
            return FailWithLastError(ERROR_FILE_EXISTS);
        if (itself)
            return FailWithLastError(ERROR_SHARING_VIOLATION);
        const DWORD attributes = GetFileAttributesW(newFileName);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))
            return FailWithLastError(ERROR_ACCESS_DENIED);
    } else if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        return FailWithLastError(ERROR_PATH_NOT_FOUND);
    }

    OpenFile in;
    in.fd = ::open(source.native.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return FailWithLastError(winapi::storage::FromErrno(errno));
    struct stat sourceStatus {};
    if (::fstat(in.fd, &sourceStatus) != 0)
        return FailWithLastError(winapi::storage::FromErrno(errno));

    // Written beside the target and put in place when whole, so that no reader meets a
    // half-copied file under the target's name.
    PendingCopy out;
    std::string pending = QFileInfo(target).absolutePath().toLocal8Bit().toStdString() + "/.copy-XXXXXX";
    out.fd = ::mkostemp(pending.data(), O_CLOEXEC);
    if (out.fd < 0)
        return FailWithLastError(winapi::storage::FromErrno(errno));
    out.path = pending;
    if (!CopyData(in.fd, out.fd) || ::fchmod(out.fd, sourceStatus.st_mode & 07777) != 0)
        return FailWithLastError(winapi::storage::FromErrno(errno));
    const struct timespec times[2] = { sourceStatus.st_atim, sourceStatus.st_mtim };
    ::futimens(out.fd, times);
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return FailWithLastError(winapi::storage::FromErrno(errno));
    }
    out.fd = -1;
    if (failIfExists) {
        // link refuses an existing name, also one that appeared since the look above.
        if (::link(pending.c_str(), targetPath.c_str()) != 0)
            return FailWithLastError(errno == EEXIST ? ERROR_FILE_EXISTS : winapi::storage::FromErrno(errno));
    } else {
        if (::rename(pending.c_str(), targetPath.c_str()) != 0)
            return FailWithLastError(winapi::storage::FromErrno(errno));
        out.keep = true;
    }

    // Read-only came with the permissions; the kept attributes follow when there are any,
    // so that a plain copy writes no state.
    const DWORD attributes = GetFileAttributesW(existingFileName);
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE)))
        SetFileAttributesW(newFileName, attributes & ~FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

#endif
