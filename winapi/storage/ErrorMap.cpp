#include "winapi/storage/ErrorMap.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"

#include <cerrno>

namespace winapi::storage {

DWORD FromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case EIO:
        return ERROR_IO_DEVICE;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EBUSY:
        return ERROR_BUSY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    case ENOTTY:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EFAULT:
        return ERROR_NOACCESS;
    case EAGAIN:
        return ERROR_NOT_READY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL FailWithErrno(int error)
{
    return Fail(FromErrno(error));
}

BOOL Fail(DWORD windowsError)
{
    SetLastError(windowsError);
    return FALSE;
}

DWORD FromIoStatus(emu::IoStatus status)
{
    switch (status) {
    case emu::IoStatus::Ok:
        return ERROR_SUCCESS;
    case emu::IoStatus::NotPresent:
        return ERROR_DEVICE_NOT_CONNECTED;
    case emu::IoStatus::OutOfRange:
        return ERROR_SECTOR_NOT_FOUND;
    case emu::IoStatus::MediumError:
        return ERROR_IO_DEVICE;
    case emu::IoStatus::AccessDenied:
        return ERROR_ACCESS_DENIED;
    case emu::IoStatus::NotReady:
        return ERROR_NOT_READY;
    case emu::IoStatus::Misaligned:
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_GEN_FAILURE;
}

DWORD FromTransport(emu::Transport transport)
{
    switch (transport) {
    case emu::Transport::Delivered:
        return ERROR_SUCCESS;
    case emu::Transport::NotPresent:
        return ERROR_DEVICE_NOT_CONNECTED;
    case emu::Transport::Refused:
        return ERROR_INVALID_FUNCTION;
    case emu::Transport::TimedOut:
        return ERROR_SEM_TIMEOUT;
    case emu::Transport::BadRequest:
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_GEN_FAILURE;
}

} // namespace winapi::storage

#endif
