#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"
#include "winapi/storage/StorageErrors.h"

#include "emulator/core/Commands.h"

namespace winapi::storage {

// The Windows error a Linux errno stands for (EIO 1117, ENODEV 1167, EACCES 5, ETIMEDOUT 121, ...).
DWORD FromErrno(int error);
// Sets the last error from errno and returns FALSE, for one-line failure returns.
BOOL FailWithErrno(int error);
BOOL Fail(DWORD windowsError);

// What a drive model's outcome means to a Windows caller.
// Unreadable or unwritable sectors answer ERROR_IO_DEVICE, as a failing transfer does.
DWORD FromIoStatus(emu::IoStatus status);
DWORD FromTransport(emu::Transport transport);

} // namespace winapi::storage

#endif
