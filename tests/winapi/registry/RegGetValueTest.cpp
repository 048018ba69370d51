/*
 * Checks RegGetValueA on stored strings and on the maker and model values that come from the
 * host's DMI files. The first test covers size reporting, exact and short buffers, and the error
 * codes, which must appear both as the return value and as the last error. The second changes the
 * machine description and the hive between reads to show which source wins.
 */
#include "support/TestMachine.h"

#include "winapi/base/LastError.h"
#include "winapi/registry/RegGetValue.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Placed in the last error before a call, so an error code found there afterwards must come from
// that call.
constexpr DWORD Sentinel = 0xdeadbeef;
constexpr const char* SystemInformation = "SYSTEM\\CurrentControlSet\\Control\\SystemInformation";
constexpr LSTATUS UnsupportedType = 1630;

// Creates the key if needed and stores the value with its NUL, hence strlen + 1: "Pro" takes 4
// bytes.
void SetString(const char* key, const char* name, const char* value, DWORD type = REG_SZ)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(opened, name, 0, type, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1)),
        ERROR_SUCCESS);
    RegCloseKey(opened);
}

} // namespace

TEST(RegGetValue, StringWithItsNulAndTheBufferBoundaries)
{
    TestMachine machine;
    SetString("SOFTWARE\\Quillmere", "Edition", "Pro");
    DWORD size = 0;
    DWORD type = REG_NONE;
    SetLastError(Sentinel);
    // With no buffer the call only reports type and size, and the size counts the NUL.
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere", "Edition", RRF_RT_REG_SZ, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    char buffer[8] = { 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x' };
    // One byte short: the call reports the needed 4 and leaves the buffer alone, as the 'x' still
    // in front shows.
    DWORD small = 3;
    EXPECT_EQ(
        RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere", "Edition", RRF_RT_REG_SZ, nullptr, buffer, &small),
        ERROR_MORE_DATA);
    EXPECT_EQ(small, 4u);
    EXPECT_EQ(buffer[0], 'x');
    DWORD exact = 4;
    EXPECT_EQ(
        RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere", "Edition", RRF_RT_REG_SZ, nullptr, buffer, &exact),
        ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "Pro");

    struct Row {
        const char* key;
        const char* value;
        DWORD flags;
        LSTATUS status;
    };
    SetString("SOFTWARE\\Quillmere", "Path", "%TEMP%", REG_EXPAND_SZ);
    // Flags of 0 permit no type at all, which is a bad parameter and not a type mismatch.
    for (const Row row : { Row { "SOFTWARE\\Quillmere", "Missing", RRF_RT_REG_SZ, ERROR_FILE_NOT_FOUND },
                           Row { "SOFTWARE\\NoSuchKey", "Edition", RRF_RT_REG_SZ, ERROR_FILE_NOT_FOUND },
                           Row { "SOFTWARE\\Quillmere", "Path", RRF_RT_REG_SZ, UnsupportedType },
                           Row { "SOFTWARE\\Quillmere", "Edition", RRF_RT_REG_DWORD, UnsupportedType },
                           Row { "SOFTWARE\\Quillmere", "Edition", 0, ERROR_INVALID_PARAMETER } }) {
        SCOPED_TRACE(row.value);
        // Set again for each row, because a call may overwrite the size.
        DWORD any = sizeof buffer;
        SetLastError(Sentinel);
        EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, row.key, row.value, row.flags, nullptr, buffer, &any), row.status);
        EXPECT_EQ(GetLastError(), DWORD(row.status));
    }
}

TEST(RegGetValue, MakerAndModelFromDmiUnlessTheHiveHasThem)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("host/sys/class/dmi/id/sys_vendor", "Acme Systems, Inc.\n"));
    ASSERT_TRUE(machine.WriteFile("host/sys/class/dmi/id/product_name", "Model 100\n"));
    machine.SetDescription(QJsonObject { { "hostRoot", machine.Path("host") } });
    // Success gives "text/size" and failure the bare status number, so one string comparison
    // covers both.
    auto read = [](const char* name) {
        char buffer[64] = {};
        DWORD size = sizeof buffer;
        const LSTATUS status
            = RegGetValueA(HKEY_LOCAL_MACHINE, SystemInformation, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
        return status == ERROR_SUCCESS ? std::string(buffer) + "/" + std::to_string(size) : std::to_string(status);
    };
    // 18 characters and the NUL make 19; the newline that ends the DMI file is not part of the
    // value.
    EXPECT_EQ(read("SystemManufacturer"), "Acme Systems, Inc./19");
    EXPECT_EQ(read("SystemProductName"), "Model 100/10");
    // No DMI file was written for this name, so the answer is 2, ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(read("SystemSKU"), "2");
    SetString(SystemInformation, "SystemProductName", "Model 200");
    EXPECT_EQ(read("SystemProductName"), "Model 200/10");
    // The vendor disappears along with the host files, so the earlier read did not store it in the
    // hive.
    machine.SetDescription(QJsonObject { { "hostRoot", machine.Path("nothing") } });
    EXPECT_EQ(read("SystemManufacturer"), "2");
}
