/*
 * Checks how a numeric system error becomes a Result of code, message and detail. A table pins the
 * code and the complete message for the listed errors, and further cases cover error 0, a default
 * Result and the bare system text. The message joins a family text with the system's own text,
 * which arrives without its line end, so a change in either one shows up in the table.
 */
#include "reimaging/Result.h"

#include <gtest/gtest.h>

#include <string>

using tov::imaging::Result;
using tov::imaging::result_from_system_error;
namespace Code = tov::imaging::ResultCode;

TEST(ImagingResult, SystemErrorsMapToTheirFamilies)
{
    // Rows with the same code may differ in family text: 21 and 32 both give DeviceBusy, yet one
    // message starts with "Device is not ready" and the other with "Device or file is busy". That
    // is why the rows hold whole messages and not just codes.
    struct Row {
        std::uint32_t systemError;
        std::int32_t code;
        const char* message;
    };
    const Row rows[] = {
        { 2, Code::FileNotFound, "File not found: The system cannot find the file specified." },
        { 3, Code::PathNotFound, "Path not found: The system cannot find the path specified." },
        { 5, Code::AccessDenied, "Access denied: Access is denied." },
        { 8, Code::OutOfMemory,
          "Insufficient memory: Not enough memory resources are available to process this command." },
        { 14, Code::OutOfMemory,
          "Insufficient memory: Not enough memory resources are available to complete this operation." },
        { 19, Code::DiskReadOnly, "Disk is write protected: The media is write protected." },
        { 21, Code::DeviceBusy, "Device is not ready: The device is not ready." },
        { 32, Code::DeviceBusy,
          "Device or file is busy: The process cannot access the file because it is being used by another process." },
        { 170, Code::DeviceBusy, "Device or file is busy: The requested resource is in use." },
        { 39, Code::InsufficientSpace, "Insufficient disk space: The disk is full." },
        { 112, Code::InsufficientSpace, "Insufficient disk space: There is not enough space on the disk." },
        { 53, Code::NetworkError, "Network error: The network path was not found." },
        { 87, Code::InvalidParameter, "Invalid parameter: The parameter is incorrect." },
        { 995, Code::OperationCancelled,
          "Operation was cancelled: The I/O operation has been aborted because of "
          "either a thread exit or an application request." },
        { 1223, Code::OperationCancelled, "Operation was cancelled: The operation was canceled by the user." },
        { 1314, Code::InsufficientPrivileges,
          "Insufficient privileges: A required privilege is not held by the client." },
        { 1460, Code::OperationTimedOut,
          "Operation timed out: This operation returned because the timeout period expired." },
        // Not a family of its own: the cause is in the text.
        { 1235, Code::SystemError, "System error: The request was aborted." },
        { 11, Code::SystemError, "System error: An attempt was made to load a program with an incorrect format." },
        // A code the system has no text for keeps its family's text alone.
        { 54321, Code::SystemError, "System error" },
    };
    for (const Row& row : rows) {
        const Result result = result_from_system_error(row.systemError, "the step");
        // The detail comes back exactly as it was passed in, whatever the family. The streamed
        // number names the failing row, since all rows share this line.
        EXPECT_EQ(result, (Result { row.code, row.message, "the step" })) << row.systemError;
    }
}

TEST(ImagingResult, AFailureWithoutACauseIsNoSuccess)
{
    // A failing call that left last error 0 must not read as success.
    EXPECT_EQ(result_from_system_error(0, "Failed to apply WIM image"),
              (Result { Code::SystemError, "System error", "Failed to apply WIM image" }));
    // A default Result is the success value: ok() holds and the message is empty.
    EXPECT_TRUE(Result {}.ok());
    EXPECT_EQ(Result {}.message, "");
}

TEST(ImagingResult, SystemTextsAreTrimmedOfTheirLineEnd)
{
    EXPECT_EQ(tov::imaging::system_error_text(1223), "The operation was canceled by the user.");
    // A code without a system text gives an empty string, in line with row 54321 above, whose
    // message ends without a colon.
    EXPECT_EQ(tov::imaging::system_error_text(54321), "");
}
