/*
 * Turns a Windows error number into the library's own result. A fixed table groups related system
 * errors under one short text and code; the lookup starts from the general system error, lets a
 * matching family replace it, and then appends the system's own wording when there is any. The
 * number arrives as a plain argument, so a caller has to fetch it before another call can
 * overwrite the last error.
 */
#include "reimaging/Result.h"

#include "reimaging/Text.h"

#include <array>
#include <initializer_list>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/FormatMessage.h"
#include "winapi/base/MemoryApi.h"
#endif

namespace tov::imaging {

namespace {

struct SystemErrorFamily {
    // An initializer_list does not own its numbers. They stay alive here because the table is a
    // static built in place.
    std::initializer_list<std::uint32_t> systemErrors;
    std::string_view text;
    std::int32_t code;
};

const std::array<SystemErrorFamily, 13>& Families()
{
    static const std::array<SystemErrorFamily, 13> families { {
        { { 2 }, "File not found", ResultCode::FileNotFound },
        { { 3 }, "Path not found", ResultCode::PathNotFound },
        { { 5 }, "Access denied", ResultCode::AccessDenied },
        { { 8, 14 }, "Insufficient memory", ResultCode::OutOfMemory },
        { { 19 }, "Disk is write protected", ResultCode::DiskReadOnly },
        { { 21 }, "Device is not ready", ResultCode::DeviceBusy },
        { { 32, 170 }, "Device or file is busy", ResultCode::DeviceBusy },
        { { 39, 112, 1632 }, "Insufficient disk space", ResultCode::InsufficientSpace },
        { { 53, 54, 64, 1231 }, "Network error", ResultCode::NetworkError },
        { { 87 }, "Invalid parameter", ResultCode::InvalidParameter },
        { { 995, 1223 }, "Operation was cancelled", ResultCode::OperationCancelled },
        { { 1314 }, "Insufficient privileges", ResultCode::InsufficientPrivileges },
        { { 1460 }, "Operation timed out", ResultCode::OperationTimedOut },
    } };
    return families;
}

constexpr std::string_view OtherSystemError = "System error";

} // namespace

std::string system_error_text(std::uint32_t systemError)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS is needed because no
    // arguments are passed for placeholders such as %1.
    const DWORD length
        = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, systemError, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text.assign(buffer, length);
    }
    if (buffer) {
        // The system's buffer must go back through LocalFree, after the text has been copied out.
        LocalFree(buffer);
    }
    return trim_whitespace(text);
}

Result result_from_system_error(std::uint32_t systemError, const std::string& detail)
{
    // A call that failed without leaving a cause is still a failure.
    if (systemError == 0) {
        return { ResultCode::SystemError, std::string(OtherSystemError), detail };
    }
    std::string_view text = OtherSystemError;
    std::int32_t code = ResultCode::SystemError;
    // Each number stands in one family only, so the order of the rows does not matter. Error 112,
    // for example, ends as code 4002 with "Insufficient disk space: " before the system's text.
    for (const SystemErrorFamily& family : Families()) {
        for (const std::uint32_t member : family.systemErrors) {
            if (member == systemError) {
                text = family.text;
                code = family.code;
            }
        }
    }
    const std::string systemText = system_error_text(systemError);
    if (systemText.empty()) {
        return { code, std::string(text), detail };
    }
    return { code, trim_whitespace(std::string(text) + ": " + systemText), detail };
}

} // namespace tov::imaging
