#include "builder/image/SystemError.h"

#ifndef _WIN32
#include "winapi/base/FormatMessage.h"
#include "winapi/base/MemoryApi.h"
#endif

ErrorStatus makeSystemError(DWORD error)
{
    LPWSTR buffer = nullptr;
    // Language 0: the user's default language, as the system chooses it.
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, qsizetype(length));
    if (buffer)
        LocalFree(buffer);
    return ErrorStatus(ErrorStatus::SystemError, text);
}
