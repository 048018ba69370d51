/*
 * Checks that FormatMessageA and FormatMessageW give the system text for an error code, first in a
 * buffer the call allocates and then in one the caller supplies. The last error is preset before a
 * call, so the tests can tell a success that leaves it alone from a failure that sets its own
 * code.
 */
#include "winapi/base/FormatMessage.h"

#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/WinapiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The calls pass no insert arguments, so inserts have to be ignored.
constexpr DWORD FromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
using WinapiTestSupport::Sentinel;

} // namespace

TEST(FormatMessage, SystemTextsInAnAllocatedBuffer)
{
    const std::pair<DWORD, const char*> rows[] = {
        { ERROR_CANCELLED, "The operation was canceled by the user.\r\n" },
        { ERROR_REQUEST_ABORTED, "The request was aborted.\r\n" },
        { ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n" },
        { ERROR_SUCCESS, "The operation completed successfully.\r\n" },
        // Codes the file calls return.
        { ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n" },
        { ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n" },
        { ERROR_FILE_EXISTS, "The file exists.\r\n" },
        // A Win32-facility HRESULT has its code's text.
        { 0x80070005u, "Access is denied.\r\n" },
    };
    for (const auto& [code, text] : rows) {
        char* buffer = nullptr;
        SetLastError(Sentinel);
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of the pointer to
        // fill, hence the cast; the caller then frees the result with LocalFree.
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FromSystem, nullptr, code, 0,
                                            reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        ASSERT_NE(buffer, nullptr) << code;
        EXPECT_EQ(std::string(buffer), text);
        // The returned length leaves out the terminator.
        EXPECT_EQ(length, std::string(text).size());
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_EQ(LocalFree(buffer), nullptr);

        wchar_t* wide = nullptr;
        ASSERT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FromSystem, nullptr, code, 0,
                                 reinterpret_cast<LPWSTR>(&wide), 0, nullptr),
                  length);
        // The texts are plain ASCII, so widening them char by char gives the expected wide text.
        EXPECT_EQ(std::wstring(wide), std::wstring(text, text + length));
        LocalFree(wide);
    }
}

TEST(FormatMessage, CallersBufferAndFailures)
{
    // The text has 26 characters, so a size of 27 succeeds and 26 fails with
    // ERROR_INSUFFICIENT_BUFFER.
    char buffer[64];
    const std::string text = "The request was aborted.\r\n";
    // Exactly the text and its terminator fit; one less does not.
    EXPECT_EQ(FormatMessageA(FromSystem, nullptr, ERROR_REQUEST_ABORTED, 0, buffer, DWORD(text.size() + 1), nullptr),
              text.size());
    EXPECT_EQ(std::string(buffer), text);
    SetLastError(Sentinel);
    EXPECT_EQ(FormatMessageA(FromSystem, nullptr, ERROR_REQUEST_ABORTED, 0, buffer, DWORD(text.size()), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    SetLastError(Sentinel);
    // A code without a system text.
    EXPECT_EQ(FormatMessageA(FromSystem, nullptr, 54321, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);

    SetLastError(Sentinel);
    // Texts from the caller's own string are refused, even with a valid buffer.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
