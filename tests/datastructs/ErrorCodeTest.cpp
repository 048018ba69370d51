/*
 * Fixes the number and the text of the error codes 0 to 22 and checks that other values give an
 * empty text.
 */
#include "datastructs/ErrorCode.h"

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::ErrorCodeToString;

TEST(ErrorCodeTest, EveryCodeHasItsText)
{
    struct Case {
        ErrorCode code;
        std::int32_t value;
        const char* text;
    };
    // Number and text are checked together because the number is also used alone: the
    // ActionDetails message writes Error as 9 for DeviceError. Renumbering a code would change the
    // meaning of such messages even if its text stayed right. A new code needs a row here.
    const Case cases[] = {
        { ErrorCode::Success, 0, "Success" },
        { ErrorCode::Unknown, 1, "Unknown" },
        { ErrorCode::Canceled, 2, "Canceled by user" },
        { ErrorCode::OutOfMemory, 3, "Out of memory" },
        { ErrorCode::InvalidParameter, 4, "Invalid parameter" },
        { ErrorCode::InvalidPassword, 5, "Invalid password" },
        { ErrorCode::NotSupported, 6, "Not supported" },
        { ErrorCode::InvalidBuffer, 7, "Invalid buffer" },
        { ErrorCode::CommandAborted, 8, "Command was aborted" },
        { ErrorCode::DeviceError, 9, "Device reported error" },
        { ErrorCode::AccessDenied, 10, "Access is denied" },
        { ErrorCode::BufferTooSmall, 11, "Buffer too small" },
        { ErrorCode::FileNotFound, 12, "File not found" },
        { ErrorCode::AuthorizationFailed, 13, "Authorization failed" },
        { ErrorCode::InvalidRange, 14, "Invalid range specified" },
        { ErrorCode::DeviceNotReady, 15, "Device not ready" },
        { ErrorCode::CanceledByOption, 16, "Canceled by user via option" },
        { ErrorCode::VerificationError, 17, "Data verification error" },
        { ErrorCode::DeviceMissing, 18, "Device is missing" },
        { ErrorCode::Timeout, 19, "Operation timed out" },
        { ErrorCode::Interrupted, 20, "Operation interrupted" },
        { ErrorCode::ReportingError, 21, "Error encountered during reporting attempt" },
        { ErrorCode::Pending, 22, "Pending" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Common::DataStructs::ToInt(c.code), c.value);
        EXPECT_EQ(ErrorCodeToString(c.code), c.text) << c.value;
    }
}

TEST(ErrorCodeTest, ValuesOutsideTheTableGiveEmptyText)
{
    // -1 and 23 are the direct neighbours of the range 0 to 22. The two 32-bit extremes would
    // expose a lookup that indexes a table without checking both ends. Code 23 must leave this
    // list once it gets a meaning.
    for (std::int32_t value : { -1, 23, 1000, INT32_MIN, INT32_MAX }) {
        EXPECT_EQ(ErrorCodeToString(static_cast<ErrorCode>(value)), "") << value;
    }
}
