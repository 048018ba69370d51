#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace winapi::files {

// One existing file or folder as the file calls see it.
struct FileIdentity {
    QString native;
    // The absolute native path, the key of its entry in the machine's state.
    QString key;
    // Device, inode and birth time: an entry written for an earlier file at the same path
    // is not this one's.
    QString id;
    mode_t mode = 0;
};

// The native path of a Windows or native path; empty, with the last error set
// (ERROR_INVALID_PARAMETER, ERROR_PATH_NOT_FOUND), when it names no file of the machine.
QString NativeFilePath(LPCWSTR fileName);
// The identity statx gives a file.
QString IdOf(const struct statx& status);
// Maps and looks at the path; false with the last error set (ERROR_FILE_NOT_FOUND, or
// ERROR_PATH_NOT_FOUND when a folder on the way is missing).
bool Identify(LPCWSTR fileName, FileIdentity& file);
// The last error for a failed look at native: a missing folder on the way or the file itself.
DWORD MissingError(const QString& native);

} // namespace winapi::files

#endif
