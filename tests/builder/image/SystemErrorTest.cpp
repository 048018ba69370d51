#include "builder/image/SystemError.h"

#include "winapi/base/Errors.h"

#include <gtest/gtest.h>

TEST(SystemError, SystemTextKeptAsTheSystemGivesIt)
{
    const std::pair<DWORD, const char*> rows[] = {
        { ERROR_ACCESS_DENIED, "Access is denied.\r\n" },
        { ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n" },
        { ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.\r\n" },
        // A number without a text has an empty detail.
        { 54321, "" },
    };
    for (const auto& [error, text] : rows) {
        const ErrorStatus status = makeSystemError(error);
        EXPECT_EQ(status.code, 45);
        EXPECT_EQ(status.detail, text) << error;
    }
    EXPECT_EQ(makeSystemError(ERROR_ACCESS_DENIED).message(true), "System error encountered: Access is denied.\r\n");
    EXPECT_EQ(makeSystemError(54321).message(true), "System error encountered");
}
