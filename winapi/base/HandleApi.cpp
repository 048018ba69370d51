#include "winapi/base/HandleApi.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"

#include <sys/syscall.h>
#include <unistd.h>

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

BOOL CloseHandle(HANDLE handle)
{
    if (winapi::HandleTable::IsPseudoHandle(handle))
        return TRUE;
    auto object = winapi::HandleTable::Remove(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The object may still be in use by another thread's lookup; it ends when that lets go.
    return object->Close();
}

#endif
