/*
 * Reads UEFI variables through the Win32 firmware calls and checks the byte count and the last
 * error for each outcome. On a UEFI machine the calls need the system environment privilege, which
 * EnableEnvironment turns on in the process token. A BIOS machine answers with one fixed error,
 * whether or not the privilege is on.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/firmware/Firmware.h"
#include "winapi/security/Security.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

// Windows privileges are adjusted by LUID, so the name is looked up first and the result goes into
// the single entry that TOKEN_PRIVILEGES has room for. A failed ASSERT leaves just this helper;
// the calling test goes on.
void EnableEnvironment()
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, SE_SYSTEM_ENVIRONMENT_NAME, &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    CloseHandle(token);
}

constexpr const wchar_t* global = L"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";

} // namespace

TEST(Firmware, ReadsVariablesWithWindowsErrors)
{
    TestMachine machine;
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first 0x01.
    machine.AddFirmwareVariable("BootOrder", "8be4df61-93ca-11d2-aa0d-00e098032b8c", QByteArray("\x01\x00\x02\x00", 4));
    BYTE buffer[8] {};

    // This call has to come before EnableEnvironment, since the privilege stays on for the calls
    // after it.
    EXPECT_EQ(GetFirmwareEnvironmentVariableW(L"BootOrder", global, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    EnableEnvironment();

    struct Case {
        const wchar_t* name;
        const wchar_t* guid;
        DWORD size;
        DWORD read;
        DWORD error;
    };
    // The GUID is accepted with or without braces and in either case. A buffer of 4 just fits the
    // value, while 3 reads nothing and does not return a part. The empty name gets ERROR_NOACCESS
    // here but ERROR_INVALID_FUNCTION on BIOS, which is how callers tell the two firmware types
    // apart. A name that looks like a path must not reach a file.
    const Case cases[] = {
        { L"BootOrder", global, 8, 4, ERROR_SUCCESS },
        { L"BootOrder", L"8be4df61-93ca-11d2-aa0d-00e098032b8c", 4, 4, ERROR_SUCCESS },
        { L"BootOrder", global, 3, 0, ERROR_INSUFFICIENT_BUFFER },
        { L"Missing", global, 8, 0, ERROR_ENVVAR_NOT_FOUND },
        { L"", L"{00000000-0000-0000-0000-000000000000}", 0, 0, ERROR_NOACCESS },
        { L"../machine.json", global, 8, 0, ERROR_NOACCESS },
        { L"BootOrder", L"not a guid", 8, 0, ERROR_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        // Success has to overwrite this value with ERROR_SUCCESS; it does not leave the last error
        // alone.
        SetLastError(0xDEAD);
        EXPECT_EQ(GetFirmwareEnvironmentVariableW(c.name, c.guid, buffer, c.size), c.read)
            << QString::fromWCharArray(c.name).toStdString();
        EXPECT_EQ(GetLastError(), c.error) << QString::fromWCharArray(c.name).toStdString();
    }
    // The third byte of 01 00 02 00, still in place after the failing rows.
    EXPECT_EQ(buffer[2], 2);
    EXPECT_EQ(GetFirmwareEnvironmentVariableA("BootOrder", "{8be4df61-93ca-11d2-aa0d-00e098032b8c}", buffer, 8), 4u);
}

TEST(Firmware, LegacyBiosAnswersInvalidFunction)
{
    TestMachine machine(QJsonObject { { "firmware", "bios" } });
    EnableEnvironment();
    EXPECT_EQ(GetFirmwareEnvironmentVariableW(L"", L"{00000000-0000-0000-0000-000000000000}", nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

// The firmware type is told without the privilege, as callers that only ask it rely on.
TEST(Firmware, LegacyBiosAnswersBeforeThePrivilegeIsChecked)
{
    // EnableEnvironment is left out on purpose: a privilege check made first would answer
    // ERROR_PRIVILEGE_NOT_HELD, as it does on the UEFI machine.
    TestMachine machine(QJsonObject { { "firmware", "bios" } });
    EXPECT_EQ(GetFirmwareEnvironmentVariableW(L"", L"{00000000-0000-0000-0000-000000000000}", nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}
